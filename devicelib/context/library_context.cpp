#include "devicelib/context/library_context.h"

#include <memory>

namespace {

// Never destroyed, so that a call that comes late at process exit still finds a valid
// mutex; the context itself is torn down by UnloadLibraryContext.
struct ContextHolder {
  std::mutex mutex;
  std::unique_ptr<LIBRARY_CONTEXT> context;
};

ContextHolder& Holder() {
  static ContextHolder* holder = new ContextHolder;
  return *holder;
}

// Runs when the shared library is unloaded (or the program that links it exits).
__attribute__((destructor)) void UnloadLibraryContext() { ShutdownLibraryContext(); }

}  // namespace

LIBRARY_CONTEXT::LIBRARY_CONTEXT() {
  SetDefaultLibraryOptions(options, app.DefaultTempScale());
  app.InitInstance(*this);
}

LIBRARY_CONTEXT::~LIBRARY_CONTEXT() { app.ExitInstance(); }

LIBRARY_CONTEXT& GetLibraryContext() {
  ContextHolder& holder = Holder();
  std::lock_guard<std::mutex> lock(holder.mutex);
  if (!holder.context) holder.context = std::make_unique<LIBRARY_CONTEXT>();
  return *holder.context;
}

void ShutdownLibraryContext() {
  ContextHolder& holder = Holder();
  std::unique_ptr<LIBRARY_CONTEXT> context;
  {
    std::lock_guard<std::mutex> lock(holder.mutex);
    context = std::move(holder.context);
  }
}

LIBRARY_OPTIONS GetLibraryOptions() {
  LIBRARY_CONTEXT& context = GetLibraryContext();
  std::lock_guard<std::mutex> lock(context.optionsMutex);
  return context.options;
}

int ChangeLibraryOptions(const std::function<void(LIBRARY_OPTIONS&)>& change) {
  LIBRARY_CONTEXT& context = GetLibraryContext();
  std::lock_guard<std::mutex> lock(context.optionsMutex);
  change(context.options);
  return SaveLibraryOptions(context.options);
}

uint16_t GetDefaultLanguage() { return GetLibraryContext().app.DefaultLanguage(); }
