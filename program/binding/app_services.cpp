#include "program/binding/app_services.h"

#include <atomic>

namespace {
std::atomic<CAppServices*> g_services{nullptr};

CDocumentClasses& InstalledDocumentClasses() {
  static CDocumentClasses classes;
  return classes;
}

std::function<void()>& InstalledOptionsSheet() {
  static std::function<void()> show;
  return show;
}
}  // namespace

CAppServices* GetAppServices() { return g_services.load(std::memory_order_acquire); }

void SetAppServices(CAppServices* services) { g_services.store(services, std::memory_order_release); }

void SetDocumentClasses(CDocumentClasses classes) { InstalledDocumentClasses() = std::move(classes); }

const CDocumentClasses& GetDocumentClasses() { return InstalledDocumentClasses(); }

void SetOptionsSheet(std::function<void()> show) { InstalledOptionsSheet() = std::move(show); }

const std::function<void()>& GetOptionsSheet() { return InstalledOptionsSheet(); }
