#include "program/binding/app_services.h"

#include <atomic>

namespace {
std::atomic<CAppServices*> g_services{nullptr};
}

CAppServices* GetAppServices() { return g_services.load(std::memory_order_acquire); }

void SetAppServices(CAppServices* services) { g_services.store(services, std::memory_order_release); }
