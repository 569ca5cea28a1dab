// The process-wide state of the library, made on first use and torn down when the
// library is unloaded (or by ShutdownLibraryContext).
//
// Start-up runs in this order: the application object (the user's locale), the
// built-in options, the empty comm profile table and interface list, then the
// application's InitInstance (default report language, options and comm profiles from
// the store, the interface file name). Shut-down runs ExitInstance and destroys the
// members in reverse order.
//
// The library-wide error context text stays with the error reporting
// (SetGlobalErrorContext / CopyGlobalErrorContext in error_reporting.h); it is not
// kept a second time here.
#pragma once

#include <functional>
#include <mutex>

#include "devicelib/context/comm_profile_table.h"
#include "devicelib/context/interface_registry.h"
#include "devicelib/context/library_app.h"
#include "devicelib/context/library_options.h"
#include "devicelib/context/user_forwarding.h"

struct LIBRARY_CONTEXT {
  LIBRARY_CONTEXT();
  ~LIBRARY_CONTEXT();
  LIBRARY_CONTEXT(const LIBRARY_CONTEXT&) = delete;
  LIBRARY_CONTEXT& operator=(const LIBRARY_CONTEXT&) = delete;

  CLibraryApp app;
  // The user-database binding: its module and entry points, the stored database path
  // with its no-path flag, the logged-on users and the user policy. Made after the
  // application object and before the options, and freed after them.
  CUserDbForwarding userDb;
  mutable std::mutex optionsMutex;  // guards options
  LIBRARY_OPTIONS options;
  CCommProfileTable profiles;
  CInterfaceList interfaces;
};

// The context, made and started on first use. Code that runs during start-up works on
// the context it is handed and never calls this.
LIBRARY_CONTEXT& GetLibraryContext();

// Tears the context down; the next GetLibraryContext starts a new one, which reads the
// store again. Runs when the library is unloaded; tests use it to restart the library.
// No other thread may be using the context.
void ShutdownLibraryContext();

// A copy of the options in force.
LIBRARY_OPTIONS GetLibraryOptions();

// Runs `change` on the options under their lock, then saves them; returns
// SaveLibraryOptions' result. The change stays in force even when the save fails.
int ChangeLibraryOptions(const std::function<void(LIBRARY_OPTIONS&)>& change);

// The default report language of the library (the user's locale's, else English).
uint16_t GetDefaultLanguage();
