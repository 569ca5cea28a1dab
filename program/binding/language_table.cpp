/*
 * Two constant tables tie locale names to 16-bit language ids and language ids to the library that
 * serves them. A locale name such as "fr_CH" is cleaned up and matched to 0x100C, and that id's
 * row then gives library 0x000C. Both lookups are linear searches over data fixed at compile time,
 * so there is no set-up step and no order of calls to keep.
 */
#include "program/binding/language_table.h"

#include <QLocale>

namespace {

// These are library ids, the third column of kRows. Several languages share one, and looking one
// up again gives the same id: 0x0809 has a row naming itself, while 0x000C has no row and comes
// back unchanged.
constexpr uint16_t kEnglish = 0x0809;
constexpr uint16_t kEnglishUs = 0x0409;
constexpr uint16_t kFrench = 0x000C;
constexpr uint16_t kGerman = 0x0007;
constexpr uint16_t kItalian = 0x0410;
constexpr uint16_t kPolish = 0x0415;
constexpr uint16_t kSpanish = 0x040A;

// The row count must match kLanguageRowCount. Too many rows do not compile, but too few would
// leave zero-filled rows at the end, and FindLanguageRow(0) would then find one instead of
// returning null.
constexpr std::array<LanguageRow, kLanguageRowCount> kRows = {{
    {0x0809, 10012, kEnglish},   {0x0409, 10011, kEnglishUs}, {0x0C09, 10013, kEnglish},
    {0x1009, 10014, kEnglishUs}, {0x1409, 10015, kEnglish},   {0x1809, 10016, kEnglish},
    {0x1C09, 10017, kEnglish},   {0x2009, 10018, kEnglish},   {0x2409, 10019, kEnglish},
    {0x2809, 10020, kEnglish},   {0x2C09, 10021, kEnglish},   {0x3009, 10022, kEnglish},
    {0x3409, 10023, kEnglish},   {0x040C, 10031, kFrench},    {0x080C, 10032, kFrench},
    {0x0C0C, 10033, kFrench},    {0x100C, 10034, kFrench},    {0x140C, 10035, kFrench},
    {0x180C, 10036, kFrench},    {0x0407, 10040, kGerman},    {0x0807, 10041, kGerman},
    {0x0C07, 10042, kGerman},    {0x1007, 10043, kGerman},    {0x1407, 10044, kGerman},
    {0x0410, 10055, kItalian},   {0x0810, 10056, kItalian},   {0x0415, 10059, kPolish},
    {0x040A, 10071, kSpanish},   {0x080A, 10072, kSpanish},   {0x0C0A, 10073, kSpanish},
    {0x100A, 10074, kSpanish},   {0x140A, 10075, kSpanish},   {0x180A, 10076, kSpanish},
    {0x1C0A, 10077, kSpanish},   {0x200A, 10078, kSpanish},   {0x240A, 10079, kSpanish},
    {0x280A, 10080, kSpanish},   {0x2C0A, 10081, kSpanish},   {0x300A, 10082, kSpanish},
    {0x340A, 10083, kSpanish},   {0x380A, 10084, kSpanish},   {0x3C0A, 10085, kSpanish},
    {0x400A, 10086, kSpanish},   {0x440A, 10087, kSpanish},   {0x480A, 10088, kSpanish},
    {0x4C0A, 10089, kSpanish},   {0x440A, 10087, kSpanish},   {0x500A, 10090, kSpanish},
}};

// The POSIX locale names of the rows (the Caribbean row has none).
struct LocaleName {
  const char* name;
  uint16_t languageId;
};
// es_ES leads to 0x0C0A, so a locale name never yields the other Spanish row, 0x040A.
constexpr LocaleName kLocaleNames[] = {
    {"en_GB", 0x0809}, {"en_US", 0x0409}, {"en_AU", 0x0C09}, {"en_CA", 0x1009},
    {"en_NZ", 0x1409}, {"en_IE", 0x1809}, {"en_ZA", 0x1C09}, {"en_JM", 0x2009},
    {"en_BZ", 0x2809}, {"en_TT", 0x2C09}, {"en_ZW", 0x3009}, {"en_PH", 0x3409},
    {"fr_FR", 0x040C}, {"fr_BE", 0x080C}, {"fr_CA", 0x0C0C}, {"fr_CH", 0x100C},
    {"fr_LU", 0x140C}, {"fr_MC", 0x180C}, {"de_DE", 0x0407}, {"de_CH", 0x0807},
    {"de_AT", 0x0C07}, {"de_LU", 0x1007}, {"de_LI", 0x1407}, {"it_IT", 0x0410},
    {"it_CH", 0x0810}, {"pl_PL", 0x0415}, {"es_ES", 0x0C0A}, {"es_MX", 0x080A},
    {"es_GT", 0x100A}, {"es_CR", 0x140A}, {"es_PA", 0x180A}, {"es_DO", 0x1C0A},
    {"es_VE", 0x200A}, {"es_CO", 0x240A}, {"es_PE", 0x280A}, {"es_AR", 0x2C0A},
    {"es_EC", 0x300A}, {"es_CL", 0x340A}, {"es_UY", 0x380A}, {"es_PY", 0x3C0A},
    {"es_BO", 0x400A}, {"es_SV", 0x440A}, {"es_HN", 0x480A}, {"es_NI", 0x4C0A},
    {"es_PR", 0x500A},
};

}  // namespace

const std::array<LanguageRow, kLanguageRowCount>& LanguageTable() { return kRows; }

// The pointer refers to the constant table, so it stays valid and must not be freed.
const LanguageRow* FindLanguageRow(uint16_t languageId) {
  for (const LanguageRow& row : kRows) {
    if (row.languageId == languageId) return &row;
  }
  return nullptr;
}

uint16_t LibraryLanguageOf(uint16_t languageId) {
  const LanguageRow* row = FindLanguageRow(languageId);
  return row != nullptr && row->libraryId != 0 ? row->libraryId : languageId;
}

uint16_t LanguageIdOfLocale(const QString& localeName) {
  // Encoding and modifier are cut off and a hyphen becomes an underscore: "de-CH.UTF-8@euro" is
  // compared as "de_CH". A bare language such as "de" matches nothing and gives 0.
  QString name = localeName.section('.', 0, 0).section('@', 0, 0).replace('-', '_');
  for (const LocaleName& entry : kLocaleNames) {
    if (name.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0) return entry.languageId;
  }
  return 0;
}

uint16_t UserDefaultLanguageId() { return LanguageIdOfLocale(QLocale::system().name()); }
