/*
 * Keeps the program-wide links between layers: the registered application object, which is not
 * owned here, and the document classes and options sheet handed to it.
 */
#include "program/binding/app_services.h"

#include <atomic>
#include <string>

#include "platform/named_mutex.h"

namespace {
std::atomic<CAppServices*> g_services{nullptr};

CDocumentClasses& InstalledDocumentClasses() {
  // Built on first use, so it is ready however early a caller comes.
  static CDocumentClasses classes;
  return classes;
}

std::function<void()>& InstalledOptionsSheet() {
  static std::function<void()> show;
  return show;
}
}  // namespace

// Pairs with the release store in SetAppServices, so a thread that sees the pointer also sees what
// was written before registration.
CAppServices* GetAppServices() { return g_services.load(std::memory_order_acquire); }

std::unique_ptr<plat::NamedMutex> MakeInstanceLock() {
  if (CAppServices* app = GetAppServices()) {
    if (auto lock = app->CreateInstanceMutex()) return lock;
  }
  static std::atomic<unsigned> counter{0};
  for (;;) {
    auto lock = std::make_unique<plat::NamedMutex>("Velmora lock " + std::to_string(++counter));
    // A name already in use is given up and the next number tried.
    if (!lock->AlreadyExisted()) return lock;
  }
}

void SetAppServices(CAppServices* services) { g_services.store(services, std::memory_order_release); }

void SetDocumentClasses(CDocumentClasses classes) { InstalledDocumentClasses() = std::move(classes); }

const CDocumentClasses& GetDocumentClasses() { return InstalledDocumentClasses(); }

void SetOptionsSheet(std::function<void()> show) { InstalledOptionsSheet() = std::move(show); }

const std::function<void()>& GetOptionsSheet() { return InstalledOptionsSheet(); }
