// A flag set for a scope, and put back as it was when the scope ends.
#pragma once

class ScopedFlag {
 public:
  explicit ScopedFlag(bool& flag, bool on = true) : flag_(flag), old_(flag) { flag_ = flag_ || on; }
  ~ScopedFlag() { flag_ = old_; }
  ScopedFlag(const ScopedFlag&) = delete;
  ScopedFlag& operator=(const ScopedFlag&) = delete;

 private:
  bool& flag_;
  bool old_;
};
