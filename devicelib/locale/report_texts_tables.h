// The report text tables as written, in UTF-8, one per language, each indexed by text
// id - 1. A null entry has no translation of its own and takes the English text. The
// delivered texts (report_texts.h) are these, converted into each language's code page.
#pragma once

#include <cstdint>

#include "devicelib/locale/report_texts.h"

struct ReportTextSource {
  uint16_t language;  // primary language id
  unsigned codePage;  // code page the texts are delivered in
  const char* const* texts;  // kReportTextCount entries
};

const char* const* ReportTextsEnglish();
const char* const* ReportTextsGerman();
const char* const* ReportTextsSpanish();
const char* const* ReportTextsFrench();
const char* const* ReportTextsItalian();
const char* const* ReportTextsDutch();
const char* const* ReportTextsCzech();
const char* const* ReportTextsPolish();
const char* const* ReportTextsJapanese();

// The nine tables, English first.
inline constexpr int kReportTextTableCount = 9;
const ReportTextSource* ReportTextSources();
