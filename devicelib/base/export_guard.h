// No exception crosses the C interface: an export runs its body through GuardExport,
// which turns an escaping exception into the export's failure result with a code in
// the thread's last-error value.
#pragma once

#include <new>

#include "devicelib/base/error_reporting.h"
#include "vmapi.h"

template <typename Result, typename Body>
Result GuardExport(Result failure, Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    SetThreadLastError(VMAPI_ERR_OUT_OF_MEMORY);
  } catch (...) {
    SetThreadLastError(VMAPI_ERR_GENERAL);
  }
  return failure;
}

template <typename Body>
void GuardExport(Body&& body) noexcept {
  try {
    body();
  } catch (const std::bad_alloc&) {
    SetThreadLastError(VMAPI_ERR_OUT_OF_MEMORY);
  } catch (...) {
    SetThreadLastError(VMAPI_ERR_GENERAL);
  }
}
