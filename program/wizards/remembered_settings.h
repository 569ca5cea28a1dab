// A wizard's remembered choices: one record for the program, read from the registry when
// first asked for, and dropped by Forget so that the next use reads it again (tests, a
// change of the settings folder).
#pragma once

#include <memory>

template <typename R>
class CRememberedSettings {
 public:
  using Loader = void (*)(R&);
  constexpr explicit CRememberedSettings(Loader load) : load_(load) {}

  R& Get() {
    if (!record_) {
      record_ = std::make_unique<R>();
      load_(*record_);
    }
    return *record_;
  }
  void Forget() { record_.reset(); }

 private:
  Loader load_;
  std::unique_ptr<R> record_;
};
