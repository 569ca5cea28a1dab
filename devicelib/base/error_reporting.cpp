/*
 * Routes an error to the connection's record, or to process-level storage when there is no usable
 * connection. The code is kept per thread and needs no lock; the context text is shared and
 * guarded by g_contextMutex.
 */
#include "devicelib/base/error_reporting.h"

#include <mutex>

#include "devicelib/base/connection.h"
#include "devicelib/base/error_record.h"

namespace {

thread_local int32_t t_lastError = 0;

std::mutex g_contextMutex;
char g_context[kContextTextSize] = {};

}  // namespace

void SetThreadLastError(int32_t code) { t_lastError = code; }

int32_t GetThreadLastError() { return t_lastError; }

void SetGlobalErrorContext(const char* context) {
  std::lock_guard<std::mutex> lock(g_contextMutex);
  StoreContextText(g_context, context);
}

void CopyGlobalErrorContext(char* buffer, uint32_t size) {
  std::lock_guard<std::mutex> lock(g_contextMutex);
  CopyContextText(buffer, size, g_context);
}

void SetError(CConnection* connection, int32_t code, uint32_t extended, const char* context) {
  // Checked before the pointer is used, since it may be null or already destroyed. An error stored
  // in a live connection leaves the thread's value unchanged.
  if (IsBadConnection(connection)) {
    SetThreadLastError(code);
    SetGlobalErrorContext(context);
    return;
  }
  connection->Error().Set(code, extended, context);
}
