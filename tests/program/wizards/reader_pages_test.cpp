// The reader and base-station configuration pages on records of the test's own, written
// byte by byte at the places the records give their fields: what the pages show, and the
// bytes they leave behind when the user moves on, over one device and several at once.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "program/controls/list_ctrl.h"
#include "program/controls/mask_edit.h"
#include "program/wizards/device_password_dialogs.h"
#include "program/wizards/reader_program_again.h"
#include "program/document/logger.h"
#include "tests/program/document/document_test_support.h"
#include "tests/program/wizards/reader_test_wizard.h"

namespace {

// A record's bytes, written at offsets (little-endian).
struct Bytes {
  // Starts as zeros, so whatever a test does not set reads as 0 and texts end in a zero byte.
  std::vector<uint8_t> b;
  explicit Bytes(size_t n) : b(n, 0) {}
  // Copying bytes lets a number stand at an offset its type is not aligned to, such as the double
  // at 52. The offset is not checked against the vector's end, so the caller must leave room for
  // the whole value.
  void U16(size_t at, uint16_t v) { std::memcpy(&b[at], &v, 2); }
  void U32(size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }
  void F64(size_t at, double v) { std::memcpy(&b[at], &v, 8); }
  // No terminator is written and nothing behind the text is cleared. Writing a shorter text over a
  // longer one would leave the old tail; "ASSET-2" over "ASSET-1" works because the lengths match.
  void Text(size_t at, const std::string& s) { std::memcpy(&b[at], s.data(), s.size()); }
  uint16_t U16(size_t at) const { uint16_t v; std::memcpy(&v, &b[at], 2); return v; }
  uint32_t U32(size_t at) const { uint32_t v; std::memcpy(&v, &b[at], 4); return v; }
  double F64(size_t at) const { double v; std::memcpy(&v, &b[at], 8); return v; }
};

// A reader's extended record (1,178 bytes) with everything offered and set to values the
// tests then change.
Bytes ReaderExtended(uint32_t type) {
  Bytes x(1178);
  x.U32(0, 1178);
  x.U32(4, type);
  // The chosen format is a number in bits 2 and 3, so 1 << 2 gives 0x34 together with the two
  // offered bits.
  x.U16(8, 0x30 | (1 << 2));  // both date formats offered, dd/MM/yy chosen
  x.b[10] = 0x01 | 0x02;      // beeper on, can re-arm
  // The options offered, in the same bits as the ones switched on at offset 10. A test that puts
  // 0x05 here withdraws re-arm, 0x02, while the reader's own bit stays on.
  x.U16(12, 0x07);
  // The turn-off value; the largest one the reader accepts follows at 16.
  x.U16(14, 10);
  x.U16(16, 255);
  x.U32(18, 120);             // ratio 120 : 1
  x.U16(22, 1);
  x.U16(24, 600);
  // The smallest compression value, with the largest one at 28.
  x.U16(26, 3);
  x.U16(28, 24903);
  // Graph settings share this word: 0x80 is landscape, 0x04 compression by ratio and 0x40
  // compression by length. The value that goes with the kind is the one at 18.
  x.U16(30, 0x04 | 0x80 | 0x01);
  x.U16(32, 0xFF);
  // The list options switched on; the ones the reader offers are at 36.
  x.U16(34, 0x01);
  x.U16(36, 0x03);
  x.U32(38, 1);
  x.U32(42, 3);
  x.U16(46, 4);
  x.U16(48, 255);
  // 1 is Celsius and 2 Fahrenheit. The temperatures at 52 and 60 are held in this unit, so
  // changing it means converting both.
  x.U16(50, 1);
  x.F64(52, -18.5);
  x.F64(60, 8.25);
  x.F64(68, 5.0);
  // The asset number's long limit, then its short one. The text itself has 32 bytes at 88,
  // terminator included.
  x.U16(84, 16);
  x.U16(86, 16);
  x.U16(120, 4);
  x.Text(88, "ASSET-1");
  for (int n = 0; n < 4; ++n) {
    x.U16(122 + 132 * n, 25);
    x.U16(124 + 132 * n, 25);
    x.Text(126 + 132 * n, "Line " + std::to_string(n));
  }
  return x;
}

// The station's extended record (32 bytes) and settings record.
Bytes StationExtended(uint32_t flags, uint32_t offered) {
  Bytes x(32);
  x.U32(0, 32);
  x.U32(4, 15);
  // The modes that are on stand at 8 and the modes offered at 12.
  x.U32(8, flags);
  x.U32(12, offered);
  x.U16(20, 1);
  return x;
}
// The defaults describe a station that offers both units (1 is Celsius only, 3 both) and shows
// Celsius. The backlight slider counts in steps, so 100 with a step of 5 stands at 20.
struct StationDisplay {
  uint16_t units = 3, shown = 1;
  double autoOff = 10, backlight = 100, contrast = 120, step = 5;
};
// The numbers that belong to a value lie 24, 48 and 72 bytes behind it. The backlight at 20, for
// instance, has 0 at 44, 180 at 68 and its step at 92; the calls below are not in offset order.
DISPLAY_INFO DisplayOf(const StationDisplay& s) {
  Bytes d(DISPLAY_INFO_SIZE);
  d.U32(0, DISPLAY_INFO_SIZE);
  d.U16(8, s.units);
  d.U16(10, s.shown);
  d.F64(12, s.autoOff);
  d.F64(20, s.backlight);
  d.F64(28, s.contrast);
  d.F64(36, 0);
  d.F64(60, 30);
  d.F64(44, 0);
  d.F64(68, 180);
  d.F64(52, 0);
  d.F64(76, 255);
  d.F64(84, 60);
  d.F64(92, s.step);
  DISPLAY_INFO record{};
  // Reads as many bytes as the structure has, so DISPLAY_INFO_SIZE must not be smaller than that.
  std::memcpy(&record, d.b.data(), sizeof record);
  return record;
}

// A device with these records, unread from any port.
CLogger* MakeDevice(uint32_t type, const Bytes& extended, uint16_t flags, uint16_t limits[2], const std::string& description,
                    uint32_t blocks = 0) {
  auto* device = new CLogger();
  Bytes info(GENERAL_INFO_SIZE);
  info.U32(0, GENERAL_INFO_SIZE);
  info.U32(4, type);
  info.U16(24, flags);
  // The long description limit comes first and the short one second. Flag 0x0080 in the word at 24
  // selects the long one.
  info.U16(48, limits[0]);
  info.U16(50, limits[1]);
  // The serial number has the 16 bytes up to the description at 68, enough for "SER-15".
  info.Text(52, "SER-" + std::to_string(type));
  info.Text(68, description);
  // For a station this is the number of stored blocks. In a reader's record the same place holds
  // an asset number, which a test uses to show that readers are not taken to have blocks.
  info.U32(260, blocks);
  GENERAL_INFO general{};
  std::memcpy(&general, info.b.data(), sizeof general);
  device->TakeRecords(&general, nullptr);
  // The extended record varies in length, 1178 bytes for a reader and 32 for a station, so the
  // buffer is sized from the bytes and not from the structure. It is handed to the device and not
  // freed here.
  auto* copy = static_cast<EXTENDED_INFO*>(std::malloc(extended.b.size()));
  std::memcpy(copy, extended.b.data(), extended.b.size());
  device->TakeExtended(copy);
  return device;
}

// The length comes from the record's own size field, so a comparison of two results covers the
// whole record and also catches a write to a field the test did not think of.
Bytes ExtendedOf(const CLogger* device) {
  Bytes x(device->Extended()->size);
  std::memcpy(x.b.data(), device->Extended(), x.b.size());
  return x;
}
Bytes InfoOf(const CLogger* device) {
  Bytes x(GENERAL_INFO_SIZE);
  std::memcpy(x.b.data(), &device->Info(), x.b.size());
  return x;
}

// Searches the current page only, so a pointer fetched before GoTo belongs to the page that was
// left. The result is null when the id is missing or has another class, and most callers use it
// unchecked.
template <typename T>
T* Item(CTaskWizard& wizard, int id) {
  return qobject_cast<T*>(wizard.CurrentPage()->GetDlgItem(id));
}

class ReaderPages : public ::testing::Test {
 protected:
  // Widgets need an application object, so it has to exist before a test builds its wizard.
  void SetUp() override { doctest::App(); }
  // A device joins the wizard's list, checked.
  CLogger* Add(wiztest::CReaderTestWiz& wizard, CLogger* device, int state = 1) {
    wizard.List().Append(CTaskCommWizDataItem(device, state));
    return device;
  }
  // The default flags contain 0x0080, so the long description limit applies unless a test passes
  // others.
  CLogger* AddReader(wiztest::CReaderTestWiz& wizard, const Bytes& x, uint32_t type = 5, uint16_t flags = 0x0680,
                     uint16_t descLong = 32, uint16_t descShort = 32) {
    uint16_t limits[2] = {descLong, descShort};
    return Add(wizard, MakeDevice(type, x, flags, limits, "Dock reader"));
  }
  // Showing the wizard opens page 0, so only later pages need GoTo. A failed assertion here leaves
  // this function but not the calling test, which would then go on with the wrong page.
  static void Open(wiztest::CReaderTestWiz& wizard, int16_t page) {
    wizard.show();
    if (page != 0) {
      ASSERT_TRUE(wizard.GoTo(page));
    }
  }

  doctest::EnglishTexts texts_;
  doctest::TestSettings settings_;
};

// Every reader takes what it keeps of a text: its own limit (the long or the short one by
// its description flag), never more than its field.
TEST_F(ReaderPages, TextsAreCutToEachReadersOwnLimitAndField) {
  wiztest::CReaderTestWiz wizard(false);
  Bytes a = ReaderExtended(5), b = ReaderExtended(9);
  // A: long limits apply; they are larger than the fields. B: short limits apply.
  a.U16(84, 200);
  // A's short limit is made tiny on purpose: if the wrong limit were picked, its asset number
  // would end after 3 characters and not after 31.
  a.U16(86, 3);
  b.U16(84, 200);
  b.U16(86, 6);
  for (int n = 0; n < 4; ++n) {
    // A's lines may be longer than their field, so the 128 bytes decide and 127 characters remain.
    // B's limits differ from line to line, 10 to 13, which would reveal one line's limit being
    // used for another.
    a.U16(122 + 132 * n, 300);
    b.U16(124 + 132 * n, 10 + n);
  }
  // Flag 0x0080 is set for A and clear for B, so A's description follows its long limit of 500 and
  // B's its short limit of 7.
  CLogger* ra = AddReader(wizard, a, 5, 0x0080, 500, 4);
  CLogger* rb = AddReader(wizard, b, 9, 0x0000, 500, 7);
  Open(wizard, 0);
  auto* description = Item<QLineEdit>(wizard, 5561);
  auto* asset = Item<QLineEdit>(wizard, 5562);
  // The edits take the largest limit, never more than a field holds.
  EXPECT_EQ(description->maxLength(), 127);
  EXPECT_EQ(asset->maxLength(), 31);
  EXPECT_EQ(Item<QLineEdit>(wizard, 5563)->maxLength(), 127);
  // Longer than any edit accepts: QLineEdit cuts a text set from code to its maximum length too,
  // so 127 characters are left for the readers.
  const std::string longText(200, 'x');
  description->setText(QString::fromStdString(longText));
  asset->setText(QString::fromStdString(std::string(40, 'A')));
  for (int n = 0; n < 4; ++n) Item<QLineEdit>(wizard, 5563 + n)->setText(QString::fromStdString(std::string(150, 'a' + n)));
  // Taken after the edits are filled and before the page is left, since GoTo is what makes the
  // page store its values.
  const Bytes beforeA = ExtendedOf(ra), beforeB = ExtendedOf(rb);
  ASSERT_TRUE(wizard.GoTo(1));

  // The expected records start from these copies and change only the text fields, so the
  // comparisons below also show that no other byte moved.
  Bytes wantA = beforeA, wantB = beforeB;
  // The whole field is cleared first because a stored text must not leave remains of the old one
  // behind its end. 31 characters then leave the last of the 32 bytes as terminator.
  std::memset(&wantA.b[88], 0, 32);
  std::memset(&wantA.b[88], 'A', 31);
  std::memset(&wantB.b[88], 0, 32);
  std::memset(&wantB.b[88], 'A', 6);
  for (int n = 0; n < 4; ++n) {
    std::memset(&wantA.b[126 + 132 * n], 0, 128);
    std::memset(&wantA.b[126 + 132 * n], 'a' + n, 127);
    std::memset(&wantB.b[126 + 132 * n], 0, 128);
    std::memset(&wantB.b[126 + 132 * n], 'a' + n, 10 + n);
  }
  EXPECT_EQ(ExtendedOf(ra).b, wantA.b);
  EXPECT_EQ(ExtendedOf(rb).b, wantB.b);
  EXPECT_EQ(std::string(ra->Info().description), std::string(127, 'x'));
  EXPECT_EQ(std::string(rb->Info().description), std::string(7, 'x'));
  // Nothing past the description moved.
  Bytes infoA = InfoOf(ra);
  // The description's neighbours are checked on both sides: the count at 260 behind it and the
  // serial number at 52 in front of it.
  EXPECT_EQ(infoA.U32(260), 0u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&infoA.b[52])), "SER-5");
}

TEST_F(ReaderPages, EmptyTextsLeaveEveryReadersTextsAlone) {
  wiztest::CReaderTestWiz wizard(false);
  Bytes a = ReaderExtended(5), b = ReaderExtended(5);
  b.Text(88, "ASSET-2");
  CLogger* ra = AddReader(wizard, a);
  CLogger* rb = AddReader(wizard, b);
  Open(wizard, 0);
  // The asset numbers differ: the edit is empty; the lines agree and show.
  EXPECT_TRUE(Item<QLineEdit>(wizard, 5562)->text().isEmpty());
  EXPECT_EQ(Item<QLineEdit>(wizard, 5563)->text(), QString("Line 0"));
  ASSERT_TRUE(wizard.GoTo(1));
  // An empty edit means "different" here and is not stored. The lines that agreed are written back
  // as they were, so both records stay equal byte for byte.
  EXPECT_EQ(ExtendedOf(ra).b, a.b);
  EXPECT_EQ(ExtendedOf(rb).b, b.b);
}

// Celsius to Fahrenheit by the standard formula, F = C x 9 / 5 + 32, and back.
TEST_F(ReaderPages, TheUnitConvertsBothTemperaturesOfEachReader) {
  struct Case {
    uint16_t from, to;
    double t0, t1;
  };
  // 100 degrees becomes 212 and -40 stays -40; the way back takes 212 and 32 to 100 and 0. The
  // last case keeps the unit, and its temperatures must then not be converted.
  const Case cases[] = {{1, 2, -18.5, 8.25}, {1, 2, 100.0, -40.0}, {2, 1, 212.0, 32.0}, {1, 1, -18.5, 8.25}};
  for (const Case& c : cases) {
    wiztest::CReaderTestWiz wizard(false);
    Bytes x = ReaderExtended(11);
    x.U16(50, c.from);
    x.F64(52, c.t0);
    x.F64(60, c.t1);
    CLogger* r = AddReader(wizard, x, 11);
    Open(wizard, 1);
    auto* unit = Item<QComboBox>(wizard, 5686);
    // The entry is found by its data, the unit's number, so the test does not depend on the list's
    // wording or order.
    unit->setCurrentIndex(unit->findData(c.to));
    ASSERT_TRUE(wizard.GoTo(2));
    const Bytes after = ExtendedOf(r);
    const auto convert = [&](double v) {
      if (c.from == c.to) return v;
      return c.to == 2 ? v * 9.0 / 5.0 + 32.0 : (v - 32.0) * 5.0 / 9.0;
    };
    EXPECT_EQ(after.U16(50), c.to);
    EXPECT_NEAR(after.F64(52), convert(c.t0), 1e-9) << c.t0;
    EXPECT_NEAR(after.F64(60), convert(c.t1), 1e-9) << c.t1;
  }
}

// ---- the cases of several readers and of the station, as a table ----

// Programming a further reader with the first one's settings: each taken as a page stores
// it, within what the further reader offers and keeps.
TEST_F(ReaderPages, AFurtherReaderTakesTheSettingsItOffers) {
  Bytes from = ReaderExtended(5);
  from.b[10] = 0x04;                         // beeper off, no re-arm, multiple downloads
  // 300 is more than the 255 the other reader allows. The value is then not taken at all, neither
  // whole nor cut to 255, and the reader keeps its 10.
  from.U16(14, 300);                         // above the further reader's largest
  from.Text(88, "ASSET-NINETEEN-LONG");
  from.U16(34, 0x02);
  from.U16(30, 0x20 | 0x40 | 0x80);          // landscape, by length
  // The other reader's largest compression value is 30. As 100 does not fit, both the value and
  // its kind are left alone, since a value means nothing without its kind.
  from.U32(18, 100);                         // beyond the further reader's longest
  from.U32(38, 2);
  from.U16(46, 6);
  from.F64(68, 10.0);
  from.U16(50, 2);
  from.U16(8, 0x30 | (2 << 2));
  Bytes own = ReaderExtended(5);
  own.U16(12, 0x05);                         // re-arm not offered
  own.U16(84, 8);
  own.U16(86, 8);
  own.U16(28, 30);
  wiztest::CReaderTestWiz w(false);
  CLogger* source = AddReader(w, from);
  CLogger* device = AddReader(w, own);
  TakeReaderSettings(source, device);
  const Bytes x = ExtendedOf(device);
  // The source has 0x04 and the device had 0x03. Of the offered bits, 0x01 is cleared and 0x04
  // set; 0x02 is not offered and stays, which gives 0x06.
  EXPECT_EQ(x.b[10], 0x02 | 0x04);           // its own re-arm bit stays
  EXPECT_EQ(x.U16(14), 10);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&x.b[88])), "ASSET-NI");
  EXPECT_EQ(x.U16(34), 0x02);
  EXPECT_EQ(x.U16(30), 0x20 | 0x04 | 0x80);  // its own compression kind and value stay
  EXPECT_EQ(x.U32(18), 120u);
  EXPECT_EQ(x.U32(38), 2u);
  EXPECT_EQ(x.U16(46), 6);
  EXPECT_EQ(x.F64(68), 10.0);
  EXPECT_EQ((x.U16(8) >> 2) & 3, 2);
  EXPECT_EQ(x.U16(50), 2);
  // These are the device's own temperatures converted to its new unit: -18.5 becomes -1.3 and 8.25
  // becomes 46.85. The source held the same numbers as Fahrenheit, so copying them would leave
  // -18.5 and fail.
  EXPECT_DOUBLE_EQ(x.F64(52), -18.5 * 1.8 + 32);
  EXPECT_DOUBLE_EQ(x.F64(60), 8.25 * 1.8 + 32);
  EXPECT_STREQ(device->Info().description, "Dock reader");
}

TEST_F(ReaderPages, AFurtherStationTakesTheDisplayModesItOffers) {
  wiztest::CReaderTestWiz w(true);
  Bytes from = StationExtended(0x08 | 0x01 | 0x02, 0x2B);
  from.U16(20, 2);
  uint16_t limits[2] = {42, 42};
  CLogger* source = Add(w, MakeDevice(15, from, 0x0001, limits, "First"));
  StationDisplay celsiusOnly;
  celsiusOnly.units = 1;
  CLogger* device = Add(w, MakeDevice(15, StationExtended(0x04 | 0x20, 0x0A), 0x0001, limits, "Second"));
  device->TakeDisplay(DisplayOf(celsiusOnly));
  TakeReaderSettings(source, device);
  const Bytes x = ExtendedOf(device);
  // Of the source's 0x0B, the offered mask 0x0A lets 0x08 and 0x02 through. The device's own 0x24
  // lies outside that mask and remains, which makes 0x2E.
  EXPECT_EQ(x.U32(8), 0x08u | 0x02u | 0x04u | 0x20u);  // the modes it does not offer stay its own
  EXPECT_EQ(x.U16(20), 1);                             // Fahrenheit is not offered
}

// One row of the table. The name becomes part of the test's name, so it has to be unique and made
// of letters and digits; it also decides which wizard the case gets.
struct PageCase {
  const char* name;
  std::function<void(ReaderPages&, wiztest::CReaderTestWiz&)> run;
};

class PageCases : public ReaderPages, public ::testing::WithParamInterface<PageCase> {};

TEST_P(PageCases, Holds) {
  // A case gets the station's pages when its name begins with "Station" and the reader's
  // otherwise. A new station case under another name would look for its controls on the wrong
  // pages.
  const bool station = std::string(GetParam().name).rfind("Station", 0) == 0;
  wiztest::CReaderTestWiz wizard(station);
  GetParam().run(*this, wizard);
}

// The table's functions are not members of the fixture and cannot reach its protected Add, so the
// same step is offered here as a public static one.
class Access : public ReaderPages {
 public:
  static CLogger* AddTo(wiztest::CReaderTestWiz& w, CLogger* device) {
    w.List().Append(CTaskCommWizDataItem(device, 1));
    return device;
  }
};

CLogger* Reader(wiztest::CReaderTestWiz& w, const Bytes& x, uint32_t type = 5, uint16_t flags = 0x0680, uint32_t blocks = 0) {
  uint16_t limits[2] = {32, 32};
  return Access::AddTo(w, MakeDevice(type, x, flags, limits, "Dock reader", blocks));
}

// The fixture is not used; both description limits are 42, so the result does not depend on which
// one applies.
CLogger* Station(ReaderPages&, wiztest::CReaderTestWiz& w, uint32_t flags, uint32_t offered, const StationDisplay& d,
                 const std::string& description = "Cold store", uint32_t blocks = 0) {
  uint16_t limits[2] = {42, 42};
  CLogger* device = MakeDevice(15, StationExtended(flags, offered), 0x0001, limits, description, blocks);
  device->TakeDisplay(DisplayOf(d));
  return Access::AddTo(w, device);
}

void Show(wiztest::CReaderTestWiz& w, int16_t page) {
  w.show();
  if (page != 0) {
    ASSERT_TRUE(w.GoTo(page));
  }
}

const PageCase kCases[] = {
    {"BeeperDiffersShowsThirdStateAndChangesNeither",
     [](ReaderPages&, wiztest::CReaderTestWiz& w) {
       Bytes a = ReaderExtended(5), b = ReaderExtended(5);
       // Only the beeper bit is removed, 0x03 becoming 0x02. The re-arm box therefore still shows
       // a common state beside the box in its third state.
       b.b[10] = 0x02;
       CLogger* ra = Reader(w, a);
       CLogger* rb = Reader(w, b);
       Show(w, 1);
       EXPECT_EQ(Item<QCheckBox>(w, 5581)->checkState(), Qt::PartiallyChecked);
       EXPECT_EQ(Item<QCheckBox>(w, 5582)->checkState(), Qt::Checked);
       ASSERT_TRUE(w.GoTo(2));
       EXPECT_EQ(ExtendedOf(ra).b, a.b);
       EXPECT_EQ(ExtendedOf(rb).b, b.b);
     }},
    {"AnOptionNotOfferedKeepsItsBit",
     [](ReaderPages&, wiztest::CReaderTestWiz& w) {
       Bytes a = ReaderExtended(5), b = ReaderExtended(5);
       b.U16(12, 0x05);  // no re-arm offered; its bit is on
       CLogger* ra = Reader(w, a);
       CLogger* rb = Reader(w, b);
       Show(w, 1);
       Item<QCheckBox>(w, 5582)->setCheckState(Qt::Unchecked);
       ASSERT_TRUE(w.GoTo(2));
       EXPECT_EQ(ExtendedOf(ra).b[10] & 0x02, 0);
       EXPECT_EQ(ExtendedOf(rb).b[10] & 0x02, 0x02);
     }},
    {"TurnOffAboveOneReadersMostKeepsThePage",
     [](ReaderPages&, wiztest::CReaderTestWiz& w) {
       Bytes a = ReaderExtended(5), b = ReaderExtended(9);
       b.U16(16, 60);
       Reader(w, a);
       CLogger* rb = Reader(w, b, 9);
       Show(w, 1);
       doctest::CapturedMessages messages;
       // 61 is fine for the first reader, whose largest is 255, but not for the second with 60.
       // One refusal holds the page for both, without a message and with the focus on the edit; 60
       // itself is accepted.
       Item<QLineEdit>(w, 5584)->setText("61");
       EXPECT_FALSE(w.GoTo(2));
       EXPECT_EQ(w.CurrentIndex(), 1);
       EXPECT_TRUE(messages.shown.empty());
       EXPECT_EQ(w.focusWidget(), Item<QLineEdit>(w, 5584));
       EXPECT_EQ(ExtendedOf(rb).U16(14), 10);
       Item<QLineEdit>(w, 5584)->setText("60");
       EXPECT_TRUE(w.GoTo(2));
       EXPECT_EQ(ExtendedOf(rb).U16(14), 60);
     }},
    {"DateFormatIsWrittenInItsBits",
     [](ReaderPages&, wiztest::CReaderTestWiz& w) {
       CLogger* r = Reader(w, ReaderExtended(5));
       Show(w, 1);
       auto* date = Item<QComboBox>(w, 5687);
       ASSERT_EQ(date->count(), 2);
       date->setCurrentIndex(date->findData(2));
       EXPECT_FALSE(Item<QLabel>(w, 5688)->text().isEmpty());
       ASSERT_TRUE(w.GoTo(2));
       // Only bits 2 and 3 change, from 1 to 2, so 0x34 becomes 0x38 and the offered bits survive.
       EXPECT_EQ(ExtendedOf(r).U16(8), 0x30 | (2 << 2));
     }},
    {"PrintFlagsGoWhereOfferedOnly",
     [](ReaderPages&, wiztest::CReaderTestWiz& w) {
       Bytes a = ReaderExtended(5), b = ReaderExtended(5);
       b.U16(36, 0x01);  // no "only out of specification" offered
       CLogger* ra = Reader(w, a);
       CLogger* rb = Reader(w, b);
       Show(w, 2);
       Item<QCheckBox>(w, 5601)->setChecked(true);  // list 0x02
       Item<QCheckBox>(w, 5604)->setChecked(true);  // graph 0x20
       Item<QCheckBox>(w, 5603)->setChecked(false); // graph 0x01
       ASSERT_TRUE(w.GoTo(3));
       EXPECT_EQ(ExtendedOf(ra).U16(34), 0x03);
       EXPECT_EQ(ExtendedOf(rb).U16(34), 0x01);
       // The word was 0x85; 0x01 goes and 0x20 comes, giving 0xA4 in both readers. The mask at 36
       // limits the list options only, so the second reader takes the graph options in full.
       EXPECT_EQ(ExtendedOf(ra).U16(30), 0x04 | 0x80 | 0x20);
       EXPECT_EQ(ExtendedOf(rb).U16(30), 0x04 | 0x80 | 0x20);
     }},
    {"EmptyIncrementsLeaveEveryReadersNumber",
     [](ReaderPages&, wiztest::CReaderTestWiz& w) {
       Bytes a = ReaderExtended(5), b = ReaderExtended(5);
       b.U16(46, 7);
       CLogger* ra = Reader(w, a);
       CLogger* rb = Reader(w, b);
       Show(w, 3);
       EXPECT_TRUE(Item<QLineEdit>(w, 5623)->text().isEmpty());
       ASSERT_TRUE(w.GoTo(4));
       EXPECT_EQ(ExtendedOf(ra).b, a.b);
       EXPECT_EQ(ExtendedOf(rb).b, b.b);
     }},
    {"SpecificationRangeIncrementsAndRounding",
     [](ReaderPages&, wiztest::CReaderTestWiz& w) {
       CLogger* r = Reader(w, ReaderExtended(5));
       Show(w, 3);
       EXPECT_TRUE(Item<QRadioButton>(w, 5621)->isChecked());
       EXPECT_FALSE(Item<QWidget>(w, 5623)->isEnabled());
       Item<QRadioButton>(w, 5622)->setChecked(true);
       EXPECT_TRUE(Item<QWidget>(w, 5623)->isEnabled());
       Item<QLineEdit>(w, 5623)->setText("12");
       // The list's data are whole numbers while the record holds a double, so 20 is compared as
       // 20.0 below.
       Item<QComboBox>(w, 5626)->setCurrentIndex(Item<QComboBox>(w, 5626)->findData(20));
       ASSERT_TRUE(w.GoTo(4));
       const Bytes x = ExtendedOf(r);
       EXPECT_EQ(x.U32(38), 2u);
       EXPECT_EQ(x.U16(46), 12);
       EXPECT_EQ(x.F64(68), 20.0);
     }},
    {"ARoundingStepTheListLacksShowsAndStays",
     [](ReaderPages&, wiztest::CReaderTestWiz& w) {
       Bytes held = ReaderExtended(5);
       held.F64(68, 2.5);
       CLogger* r = Reader(w, held);
       Show(w, 3);
       auto* round = Item<QComboBox>(w, 5626);
       EXPECT_EQ(round->currentText(), QStringLiteral("2.5"));
       ASSERT_TRUE(w.GoTo(4));
       EXPECT_EQ(ExtendedOf(r).F64(68), 2.5);
     }},
    {"ThumbnailAboveOneReadersLongestLength",
     [](ReaderPages&, wiztest::CReaderTestWiz& w) {
       Bytes a = ReaderExtended(5), b = ReaderExtended(5);
       // The ranges are 3 to 24903 and 5 to 30, and a value has to suit both readers. What they
       // share, 5 to 30, is the range the message names.
       b.U16(26, 5);
       b.U16(28, 30);
       CLogger* ra = Reader(w, a);
       Reader(w, b);
       Show(w, 3);
       auto* rows = Item<QComboBox>(w, 5628);
       rows->setCurrentIndex(1);
       // QComboBox emits activated only for a choice by the user, not for setCurrentIndex, so the
       // test emits it to have the page fill in the value.
       emit rows->activated(1);
       EXPECT_EQ(Item<QLineEdit>(w, 5629)->text(), QString("40"));
       doctest::CapturedMessages messages;
       EXPECT_FALSE(w.GoTo(4));
       ASSERT_EQ(messages.shown.size(), 1u);
       EXPECT_TRUE(messages.shown[0].text.startsWith("The compression value must be in the range 5 to 30,"));
       EXPECT_EQ(w.focusWidget(), Item<QLineEdit>(w, 5629));
       // Nothing was written to either reader.
       EXPECT_EQ(ExtendedOf(ra).b, a.b);
     }},
    {"ALargestBoundOfZeroGivesValueZero",
     [](ReaderPages&, wiztest::CReaderTestWiz& w) {
       Bytes a = ReaderExtended(5);
       a.U16(28, 0);
       CLogger* r = Reader(w, a);
       Show(w, 3);
       auto* rows = Item<QComboBox>(w, 5628);
       rows->setCurrentIndex(3);
       emit rows->activated(3);
       EXPECT_EQ(Item<QLineEdit>(w, 5629)->text(), QString("500"));
       ASSERT_TRUE(w.GoTo(4));
       // The row shows 500, but a largest bound of 0 makes the stored value 0 and not an error.
       // The mask 0x44 picks out the two kind bits, which must now say length (0x40) and not ratio
       // (0x04).
       EXPECT_EQ(ExtendedOf(r).U32(18), 0u);
       EXPECT_EQ(ExtendedOf(r).U16(30) & 0x44, 0x40);
     }},
    {"TypingAValueSelectsItsRow",
     [](ReaderPages&, wiztest::CReaderTestWiz& w) {
       CLogger* r = Reader(w, ReaderExtended(5));
       Show(w, 3);
       auto* rows = Item<QComboBox>(w, 5628);
       EXPECT_EQ(rows->currentIndex(), 4);  // ratio 120: the custom ratio
       auto* value = Item<QLineEdit>(w, 5629);
       value->setText("2");
       // setText does not emit textEdited, which stands for typing, so the test emits it itself.
       emit value->textEdited("2");
       EXPECT_EQ(rows->currentIndex(), 2);  // half length
       ASSERT_TRUE(w.GoTo(4));
       EXPECT_EQ(ExtendedOf(r).U32(18), 2u);
     }},
    {"PortraitDisablesEveryCompressionControl",
     [](ReaderPages&, wiztest::CReaderTestWiz& w) {
       Reader(w, ReaderExtended(5));
       Show(w, 3);
       auto* orientation = Item<QComboBox>(w, 5627);
       orientation->setCurrentIndex(orientation->findData(0));
       for (int id : {5628, 5629, 5630, 5631}) EXPECT_FALSE(Item<QWidget>(w, id)->isEnabled()) << id;
     }},
    {"ReadersNeverOfferToDeleteTheirDataBlocks",
     [](ReaderPages&, wiztest::CReaderTestWiz& w) {
       // Flags 0x0200 and an asset number where a station counts its blocks.
       for (uint32_t type : {5u, 9u, 11u}) Reader(w, ReaderExtended(type), type, 0x0680, 1234);
       Show(w, 4);
       EXPECT_FALSE(Item<QCheckBox>(w, 5644)->isVisibleTo(w.CurrentPage()));
       EXPECT_EQ(qobject_cast<CMyListCtrl*>(w.CurrentPage()->GetDlgItem(5641))->GetItemCount(), 3);
     }},
    {"StationDeletesItsBlocksFromTheSummary",
     [](ReaderPages& t, wiztest::CReaderTestWiz& w) {
       CLogger* s = Station(t, w, 0, 0x2F, {}, "Cold store", 3);
       Show(w, 1);
       auto* box = Item<QCheckBox>(w, 5644);
       ASSERT_TRUE(box->isVisibleTo(w.CurrentPage()));
       box->setChecked(true);
       // The station's wizard ends with this page, so there is no page 2 to reach. Finishing
       // counts as success as well, since the page has stored its choice either way.
       ASSERT_TRUE(w.GoTo(2) || w.Finished());
       EXPECT_EQ(s->Info().limit, 0u);
       EXPECT_EQ(s->Info().flags & 0x2000, 0x2000);
     }},
    {"StationFourDigitYearOnlyGivesOneEntry",
     [](ReaderPages& t, wiztest::CReaderTestWiz& w) {
       Station(t, w, 0x08, 0x01 | 0x02, {});
       Show(w, 0);
       auto* date = Item<QComboBox>(w, 5687);
       ASSERT_EQ(date->count(), 1);
       EXPECT_EQ(date->itemText(0), QString("MM/dd/yyyy"));
       EXPECT_FALSE(date->isEnabled());
     }},
    {"StationBothClockModesWithoutSeconds",
     [](ReaderPages& t, wiztest::CReaderTestWiz& w) {
       Station(t, w, 0, 0x02 | 0x08, {});
       Show(w, 0);
       auto* time = Item<QComboBox>(w, 5721);
       ASSERT_EQ(time->count(), 2);
       EXPECT_EQ(time->itemText(0), QString("hh:mmtt"));
       EXPECT_EQ(time->itemText(1), QString("HH:mm"));
     }},
    {"StationWithoutSecondsKeepsItsOrderAndClockMode",
     [](ReaderPages& t, wiztest::CReaderTestWiz& w) {
       // The station shows month first, four-digit years, 24 hours and seconds, but the
       // longer forms are not offered: the shorter entries of the same order and mode
       // stand, and leaving the page keeps them.
       CLogger* s = Station(t, w, 0x09 | 0x06, 0x08 | 0x02 | 0x20, {});
       Show(w, 0);
       EXPECT_EQ(Item<QComboBox>(w, 5687)->currentData().toInt(), 2);
       EXPECT_EQ(Item<QComboBox>(w, 5721)->currentData().toInt(), 2);
       ASSERT_TRUE(w.GoTo(1));
       // The station began with 0x0F. The four-digit year, 0x01, and the seconds, 0x04, are not
       // offered and fall away, while 0x08 and 0x02 remain. The mask leaves out the higher modes,
       // which are not the subject here.
       EXPECT_EQ(ExtendedOf(s).U32(8) & 0x0F, 0x08u | 0x02u);
     }},
    {"StationBacklightStepAndLabel",
     [](ReaderPages& t, wiztest::CReaderTestWiz& w) {
       Station(t, w, 0, 0x2F, {});
       Show(w, 0);
       // 100 seconds at 5 seconds a step put the slider on 20; the label shows the seconds and not
       // the step.
       EXPECT_EQ(Item<QSlider>(w, 5725)->value(), 20);
       EXPECT_EQ(Item<QLabel>(w, 5726)->text(), QString("100 seconds"));
       EXPECT_EQ(Item<QSlider>(w, 5723)->value(), 10);
       EXPECT_EQ(Item<QLabel>(w, 5724)->text(), QString("10 minutes"));
     }},
    {"StationStepOfZeroTakesTheRunsLastStep",
     [](ReaderPages& t, wiztest::CReaderTestWiz& w) {
       StationDisplay zero;
       zero.step = 0;
       zero.backlight = 20;
       CLogger* first = Station(t, w, 0, 0x2F, zero);
       Show(w, 0);
       auto* page = qobject_cast<CWizPage_ProgTeskGeneral*>(w.CurrentPage());
       // Alone in its run, a device without a step counts in seconds.
       EXPECT_EQ(page->BacklightStep(), 1.0);
       // With a step of 1 the slider's position is the number of seconds, so 20 stays 20.
       EXPECT_EQ(Item<QSlider>(w, 5725)->value(), 20);
       // A run with a device of step 5 before it counts in fives; the next run, alone
       // again, does not inherit that step.
       wiztest::CReaderTestWiz second(true);
       Station(t, second, 0, 0x2F, {});
       // This device is already in the first wizard's list. The extra reference keeps it alive
       // while it joins the second list and is given back right after.
       first->AddRef();
       Access::AddTo(second, first);
       first->Release();
       second.show();
       EXPECT_EQ(qobject_cast<CWizPage_ProgTeskGeneral*>(second.CurrentPage())->BacklightStep(), 5.0);
       second.hide();
       // A new wizard with the same kind of device shows that the step of 5 was not kept anywhere
       // between pages.
       wiztest::CReaderTestWiz third(true);
       Station(t, third, 0, 0x2F, zero);
       third.show();
       EXPECT_EQ(qobject_cast<CWizPage_ProgTeskGeneral*>(third.CurrentPage())->BacklightStep(), 1.0);
     }},
    {"StationStoresFormatsTimesAndKeepsContrast",
     [](ReaderPages& t, wiztest::CReaderTestWiz& w) {
       CLogger* s = Station(t, w, 0, 0x2F, {});
       Show(w, 0);
       auto* date = Item<QComboBox>(w, 5687);
       auto* time = Item<QComboBox>(w, 5721);
       date->setCurrentIndex(date->findData(3));
       time->setCurrentIndex(time->findData(2));
       Item<QSlider>(w, 5723)->setValue(7);
       Item<QSlider>(w, 5725)->setValue(12);
       Item<QCheckBox>(w, 5729)->setChecked(true);
       auto* unit = Item<QComboBox>(w, 5686);
       unit->setCurrentIndex(unit->findData(2));
       ASSERT_TRUE(w.GoTo(1));
       const Bytes x = ExtendedOf(s);
       // Date entry 3 stands for 0x09, time entry 2 for 0x02 and the check box for 0x20, together
       // 0x2B.
       EXPECT_EQ(x.U32(8), 0x09u | 0x02u | 0x20u);
       EXPECT_EQ(x.U16(20), 2);
       const DISPLAY_INFO display = s->Display();
       // The values are copied out first because EXPECT_EQ binds references to its arguments, and
       // a double at offset 12 of the record is not aligned for one.
       const double autoOff = display.value1, backlight = display.value2, contrast = display.value3;
       // The slider counts minutes and the page stores seconds, so 7 becomes 420. The backlight's
       // 12 steps of 5 become 60.
       EXPECT_EQ(autoOff, 7 * 60.0);
       EXPECT_EQ(backlight, 12 * 5.0);
       EXPECT_EQ(contrast, 120.0);  // the station's own contrast
     }},
    {"StationEmptyDescriptionClearsEveryDevice",
     [](ReaderPages& t, wiztest::CReaderTestWiz& w) {
       CLogger* a = Station(t, w, 0, 0x2F, {}, "North");
       CLogger* b = Station(t, w, 0, 0x2F, {}, "");
       Show(w, 0);
       // The last device with a description gives it.
       EXPECT_EQ(Item<QLineEdit>(w, 5561)->text(), QString("North"));
       Item<QLineEdit>(w, 5561)->clear();
       // Unlike the readers' pages, where an empty edit leaves the texts alone, the station's page
       // stores the empty description in each device.
       ASSERT_TRUE(w.GoTo(1));
       EXPECT_STREQ(a->Info().description, "");
       EXPECT_STREQ(b->Info().description, "");
     }},
    {"StationUnitsDifferShowsTheLastDevices",
     [](ReaderPages& t, wiztest::CReaderTestWiz& w) {
       StationDisplay f;
       f.shown = 2;
       Station(t, w, 0, 0x2F, {});
       Station(t, w, 0, 0x2F, f);
       Show(w, 0);
       EXPECT_EQ(Item<QComboBox>(w, 5686)->currentData().toInt(), 2);
     }},
};

// ---- the password dialogs' three states, over devices' protection entries ----

CLogger* Protected(wiztest::CReaderTestWiz& w, uint16_t settable, uint16_t set, uint16_t covered, uint16_t flags = 1) {
  CLogger* device = Reader(w, ReaderExtended(5));
  PASSWORD_ENTRY entry{};
  entry.size = PASSWORD_INFO_SIZE;
  entry.capability = settable;
  entry.levelsSet = set;
  entry.levelsCovered = covered;
  entry.flags = flags;
  device->TakePasswordEntries(&entry, 1);
  return device;
}

struct DialogCase {
  const char* name;
  std::vector<std::array<uint16_t, 3>> devices;  // settable, protected, access
  Qt::CheckState shown;
  bool enabled;
  Qt::CheckState afterClick;
};

class PasswordStates : public ReaderPages, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(PasswordStates, RestrictAccessShowsAndAlternates) {
  const DialogCase& c = GetParam();
  wiztest::CReaderTestWiz w(false);
  for (const auto& d : c.devices) Protected(w, d[0], d[1], d[2]);
  CWizPage_ProgReaderPassword dialog(&w.List());
  dialog.show();
  QCheckBox* box = dialog.RestrictBox();
  EXPECT_EQ(box->checkState(), c.shown);
  EXPECT_EQ(box->isEnabled(), c.enabled);
  // The edit follows the state and not whether the box can be clicked, so with AllFixed it is
  // enabled beside a disabled box.
  EXPECT_EQ(dialog.PasswordEdit()->isEnabled(), c.shown != Qt::Unchecked);
  EXPECT_EQ(dialog.PasswordEdit()->echoMode(), QLineEdit::Password);
  if (c.enabled) {
    box->click();
    EXPECT_EQ(box->checkState(), c.afterClick);
    box->click();
    // A mixed state that can be cleared is not returned to: it goes to unchecked and then to
    // checked. When one device's protection is fixed, unchecked is impossible, and the box
    // alternates between the third state and checked.
    EXPECT_EQ(box->checkState(), c.shown == Qt::PartiallyChecked && c.afterClick == Qt::Unchecked ? Qt::Checked : c.shown)
        << "back";
  }
}

// A first number of 0 marks a device whose protection cannot be changed. In AllFixed that holds
// for both, so the box is disabled and the last value is not used.
INSTANTIATE_TEST_SUITE_P(
    Table, PasswordStates,
    ::testing::Values(DialogCase{"BothProtected", {{0x1107, 0x1107, 0x1107}, {0x1107, 0x1107, 0x1107}}, Qt::Checked, true, Qt::Unchecked},
                      DialogCase{"NoneProtected", {{0x1107, 0, 0x1107}}, Qt::Unchecked, true, Qt::Checked},
                      DialogCase{"OneOfTwoProtected", {{0x1107, 0x1107, 0x1107}, {0x1107, 0, 0x1107}}, Qt::PartiallyChecked, true,
                                 Qt::Unchecked},
                      DialogCase{"OneFixedProtected", {{0x1107, 0, 0x1107}, {0, 0x1107, 0x1107}}, Qt::PartiallyChecked, true,
                                 Qt::Checked},
                      DialogCase{"AllFixed", {{0, 0x1107, 0x1107}, {0, 0, 0}}, Qt::PartiallyChecked, false, Qt::PartiallyChecked}),
    [](const ::testing::TestParamInfo<DialogCase>& info) { return std::string(info.param.name); });

TEST_F(ReaderPages, AConfirmationThatDiffersKeepsTheDialogOpen) {
  wiztest::CReaderTestWiz w(false);
  Protected(w, 0x1107, 0, 0x1107);
  CWizPage_ProgReaderPassword dialog(&w.List());
  dialog.show();
  dialog.RestrictBox()->click();
  dialog.PasswordEdit()->setText("Secret1");
  dialog.ConfirmEdit()->setText("Secret2");
  doctest::CapturedMessages messages;
  dialog.OnCommand(CDialogEx::kIdOk);
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].text, DisplayText(5991));
  EXPECT_TRUE(dialog.isVisible());
  // Both edits are emptied, so the user has to type the pair again and cannot correct only one of
  // them.
  EXPECT_TRUE(dialog.PasswordEdit()->text().isEmpty());
  EXPECT_TRUE(dialog.ConfirmEdit()->text().isEmpty());
}

TEST_F(ReaderPages, APasswordTheDeviceDoesNotTakeIsReported) {
  // No library answers here: the change fails, and the dialog says so and stays.
  wiztest::CReaderTestWiz w(false);
  Protected(w, 0x1107, 0, 0x1107);
  CWizPage_ProgReaderPassword dialog(&w.List());
  dialog.show();
  dialog.RestrictBox()->click();
  dialog.PasswordEdit()->setText("Secret1");
  dialog.ConfirmEdit()->setText("secret1");  // devices without case: the same password
  doctest::CapturedMessages messages;
  dialog.OnCommand(CDialogEx::kIdOk);
  ASSERT_EQ(messages.shown.size(), 1u);
  // Text 5992 and not 5991 shows that the pair differing only in case passed the confirmation and
  // that it was the change itself that failed.
  EXPECT_EQ(messages.shown[0].text, DisplayText(5992));
  EXPECT_TRUE(dialog.isVisible());
}

TEST_F(ReaderPages, TheStationsEditsTakeDigitsOnly) {
  wiztest::CReaderTestWiz w(true);
  CLogger* s = Station(*this, w, 0, 0x2F, {});
  PASSWORD_ENTRY entry{};
  entry.size = PASSWORD_INFO_SIZE;
  // The levels can be set but none is set yet, because levelsSet keeps its zero from the
  // initialisation.
  entry.capability = entry.levelsCovered = 0x1107;
  s->TakePasswordEntries(&entry, 1);
  CWizPage_ProgTeskPassword dialog(&w.List());
  dialog.show();
  // Control characters are allowed beside the digits, so that keys such as backspace, which arrive
  // as characters, are not refused.
  EXPECT_EQ(dialog.PasswordEdit()->AllowedClasses(), CMaskEdit::kDigit | CMaskEdit::kControl);
  EXPECT_EQ(dialog.PasswordEdit()->maxLength(), 8);
}

INSTANTIATE_TEST_SUITE_P(Table, PageCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

}  // namespace
