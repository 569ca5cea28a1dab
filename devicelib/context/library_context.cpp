#include "devicelib/context/library_context.h"

#include <memory>
#include <mutex>
#include <type_traits>

namespace {

// Trivially destroyed (a mutex and a plain pointer), so that a call that comes late at
// process exit still finds a valid mutex, and nothing of it is left on the heap when the
// library is unloaded; the context itself is torn down by UnloadLibraryContext.
struct ContextHolder {
  std::mutex mutex;
  LIBRARY_CONTEXT* context = nullptr;
};
static_assert(std::is_trivially_destructible_v<ContextHolder>);

ContextHolder& Holder() {
  static ContextHolder holder;
  return holder;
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
  if (holder.context == nullptr) holder.context = new LIBRARY_CONTEXT;
  return *holder.context;
}

void ShutdownLibraryContext() {
  ContextHolder& holder = Holder();
  std::unique_ptr<LIBRARY_CONTEXT> context;
  {
    std::lock_guard<std::mutex> lock(holder.mutex);
    context.reset(holder.context);
    holder.context = nullptr;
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
