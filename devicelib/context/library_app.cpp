/*
 * Runs the library's start-up and shutdown steps over the context that holds it, with the locale
 * read at construction deciding the report language.
 */
#include "devicelib/context/library_app.h"

#include "devicelib/locale/language_ids.h"
#include "devicelib/context/library_context.h"
#include "devicelib/locale/default_temp_scale.h"
#include "devicelib/locale/report_texts.h"

CLibraryApp::CLibraryApp()
    : localeName_(UserLocaleName()), defaultLanguage_(kReportLanguageEnglish) {}

uint16_t CLibraryApp::DefaultTempScale() const { return GetDefaultTempScale(localeName_); }

void CLibraryApp::InitInstance(LIBRARY_CONTEXT& context) {
  startCount_ = 0;
  const plat::LANGID language = PrimaryLanguageOfLocale(localeName_);
  defaultLanguage_ = IsSupportedLanguage(language) ? language : kReportLanguageEnglish;
  SetDefaultReportLanguage(defaultLanguage_);
  LoadLibraryOptions(*this, context.options);
  // Called on the context passed in: GetLibraryContext holds its mutex during this construction,
  // so calling it from here would lock that mutex twice.
  context.profiles.LoadCommProfiles();
  context.interfaces.BuildFileName();
  ++startCount_;
}

void CLibraryApp::ExitInstance() {
  --startCount_;
  SetDefaultReportLanguage(kReportLanguageEnglish);
}
