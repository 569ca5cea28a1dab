// The library's application object: the user's locale, the default report language
// taken from it, and the start counter. It runs the library's start-up over the
// library context that holds it.
#pragma once

#include <cstdint>
#include <string>

#include "devicelib/base/lib_object.h"

struct LIBRARY_CONTEXT;

class CLibraryApp : public CLibObject {
 public:
  // Reads the user's locale; the default report language is English until InitInstance.
  CLibraryApp();

  // Sets the default report language from the locale (English for a language without
  // report texts), loads the options and the comm profiles and builds the interface
  // file name.
  void InitInstance(LIBRARY_CONTEXT& context);
  // Counts the start down and hands the report texts back their English default.
  void ExitInstance();

  uint16_t DefaultLanguage() const { return defaultLanguage_; }
  // The temperature scale of the user's locale (1 Celsius, 2 Fahrenheit).
  uint16_t DefaultTempScale() const;
  const std::string& LocaleName() const { return localeName_; }
  int StartCount() const { return startCount_; }

 private:
  std::string localeName_;
  uint16_t defaultLanguage_;
  int startCount_ = 0;
};
