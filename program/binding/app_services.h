// What the layers below the application object ask of it. The application object
// registers itself while it lives; without one (a lower layer on its own, as its tests
// run it) every question gets the neutral answer.
#pragma once

class CAppServices {
 public:
  virtual ~CAppServices() = default;
  // Has a user been logged on by the program (not only by the library's own rules)?
  virtual bool IsUserActive() const = 0;
  // Logs the user off after the idle time, as the idle timer does.
  virtual void AutoLogOff() = 0;
};

// The registered application, or null.
CAppServices* GetAppServices();
// Registers `services` (null: none); the caller keeps it alive while registered.
void SetAppServices(CAppServices* services);
