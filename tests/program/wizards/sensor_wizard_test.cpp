// The sensor configuration wizard offscreen on sensors written by the test: the interface
// table by product type, the tabs by the sensors and the chosen interface, the range,
// calibration and specification pages (every sensor checked before any is written, units
// converted before the range is set), the alarm and display pages with sensors that
// differ in either order, and OK writing the edits back where Cancel leaves all alone.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <string>

#include "program/document/logger.h"
#include "program/wizards/multibit_pages.h"
#include "program/wizards/multibit_wizard.h"
#include "program/wizards/sensor_alarm_page.h"
#include "program/wizards/sensor_display_pages.h"
#include "program/wizards/sensor_info_page.h"
#include "program/wizards/sensor_interfaces.h"
#include "program/wizards/sensor_range_pages.h"
#include "program/wizards/sensor_wizard.h"
#include "tests/program/document/document_test_support.h"
#include "tests/program/wizards/sensor_items.h"

namespace {

using sensortest::AnalogueExample;
using sensortest::TemperatureExample;
using sensortest::Items;
using sensortest::Sensor;

// Most tests build a single page on Data(items) and call UpdateData(true), which checks the page
// and stores it in the items, returning false on a refusal. The tests of tabs, OK and Cancel run a
// whole CSensorWiz on the list instead. That one takes its settings word from `settings_`, while
// pages built on Data use `word_`.
class SensorPages : public ::testing::Test {
 protected:
  // Qt needs its application object before the first widget is made. The settings word starts at
  // zero, so that the multibit pages are in the wizard only where a test asks for them.
  void SetUp() override {
    doctest::App();
    settings_->m_wSensorConfigSettings = 0;
  }
  // The page data over the test's list, with the display records of its loggers.
  SENSOR_WIZ_DATA Data(Items& items) {
    displays_.clear();
    for (SENSOR_CONFIG_ITEM* item : items.list) {
      // A logger with several sensors gets one display copy. DisplayOf searches the copies made so
      // far, which is why the pointer to them is set as soon as the first is added; without it the
      // second sensor of the same logger would add another.
      if (item->logger != nullptr && LoggerHasDisplay(item->logger) && data_.DisplayOf(item->logger) == nullptr) {
        displays_.push_back({item->logger, item->logger->Display()});
        data_.displays = &displays_;
      }
    }
    // The returned structure is a copy, but its pointers lead to members of the fixture and to the
    // test's list. Calling Data again therefore clears the display copies that earlier pages use,
    // while `word_` keeps what earlier pages stored in it.
    data_.settings = &word_;
    data_.items = &items.list;
    data_.displays = &displays_;
    return data_;
  }
  // Qt emits textEdited only for typing and not for setText, so the signal is sent by hand; the
  // pages tell a typed value from one they filled in themselves. The id must be that of a line
  // edit, as the cast is not checked.
  template <typename Page>
  static void Set(Page& page, int id, const QString& text) {
    auto* edit = qobject_cast<QLineEdit*>(page.GetDlgItem(id));
    edit->setText(text);
    emit edit->textEdited(text);
  }
  // The controls carry their id in decimal as object name, so they can be found from the outside
  // by number.
  static QCheckBox* Box(QWidget& page, int id) { return page.findChild<QCheckBox*>(QString::number(id)); }
  // QWidget::focusWidget names the child that last asked for the focus, even in a page that was
  // never shown, so a refusal can be checked without a window. The result is 0 when no child has
  // asked.
  static int FocusId(QWidget& page) {
    QWidget* focus = page.focusWidget();
    return focus != nullptr ? focus->objectName().toInt() : 0;
  }

  doctest::EnglishTexts texts_;
  doctest::TestSettings settings_;
  // The settings word of pages built without a wizard. A test can look at it after a choice, as
  // the Pt100 test does.
  uint16_t word_ = 0;
  std::vector<SENSOR_DISPLAY_COPY> displays_;
  SENSOR_WIZ_DATA data_;
};

// ---- the interface table --------------------------------------------------------------

TEST_F(SensorPages, InterfacesByProductType) {
  // The product types of the loggers, the sensor type they share, and the interfaces expected in
  // the order of the list. Types 1 and 2 together offer nothing for an analogue sensor although
  // each alone offers several, whereas types 2 and 10 together do have interfaces for a
  // thermocouple.
  struct Case {
    std::vector<uint32_t> types;
    uint16_t type;
    std::vector<uint32_t> values;
  } cases[] = {
      {{1, 2}, kSensorAnalogue, {}},
      {{1}, kSensorAnalogue, {0x80001, 0x90001, 0xA0001, 0xC0001, 0x00001}},
      {{2}, kSensorAnalogue, {0x10001, 0x20001, 0x30001, 0x40001, 0x80001, 0x90001, 0xB0001, 0xC0001, 0x00001}},
      {{2, 10}, kSensorThermocouple, {0x50010, 0x60010, 0x70010}},
      {{1}, kSensorThermocouple, {0x00010}},
      {{10}, kSensorPulse, {0xD0004, 0x00004}},
  };
  for (const Case& c : cases) {
    Items items;
    for (uint32_t type : c.types) {
      SENSOR_RECORD r = Sensor(c.type, 0, kUnitCelsius, 0, 100);
      // The sensors support the three types used in the table, so the expected lists differ by
      // product type and current type and not by what a sensor supports.
      r.SupportedTypes = kSensorAnalogue | kSensorThermocouple | kSensorPulse;
      items.Add(items.Logger(type), 0, r);
    }
    CWizPage_SensorInfo page(Data(items));
    // 7113 is the list of interfaces and 7112, used further down, the list of sensor types.
    auto* combo = page.findChild<QComboBox*>("7113");
    std::vector<uint32_t> shown;
    for (int i = 0; i < combo->count(); ++i) shown.push_back(static_cast<uint32_t>(combo->itemData(i).toLongLong()));
    EXPECT_EQ(shown, c.values) << c.types.size() << " loggers, type " << c.type;
  }
}

// The old specification, 300 to 400, lies wholly above the adapter's range of -50 to 250. Both
// limits are therefore replaced and the result is the full -50 to 250; holding each limit to the
// nearest end would have left an empty 250 to 250.
TEST_F(SensorPages, Pt100AdapterHoldsTheSpecificationInItsRange) {
  Items items;
  SENSOR_RECORD r = Sensor(kSensorAnalogue, kBlockHasSpec | kBlockRangeEditable, kUnitCustom, 0, 1000, "V");
  r.Units[0].SpecLow = 300;
  r.Units[0].SpecHigh = 400;
  items.Add(items.Logger(2), 0, r);
  CWizPage_SensorInfo page(Data(items));
  auto* combo = page.findChild<QComboBox*>("7113");
  combo->setCurrentIndex(combo->findData(0x20001));
  // Setting the index from code does not emit `activated`, which Qt keeps for a choice by the
  // user, so the test sends it.
  emit combo->activated(combo->currentIndex());
  // The flag is in the settings word as soon as the interface is chosen, before the page is
  // stored.
  EXPECT_NE(word_ & kSensorWizFixedRangeAdapter, 0);
  ASSERT_TRUE(page.UpdateData(true));
  const SENSOR_UNIT_BLOCK& b = items.list[0]->record.Units[0];
  EXPECT_EQ(b.UnitCode, kUnitCelsius);
  EXPECT_EQ(+b.RangeLow, -50);
  EXPECT_EQ(+b.RangeHigh, 250);
  EXPECT_EQ(+b.SpecLow, -50);
  EXPECT_EQ(+b.SpecHigh, 250);
  EXPECT_EQ(items.list[0]->record.Decimals, 1);
  // Read back on the page as the same adapter.
  CWizPage_SensorInfo again(Data(items));
  EXPECT_EQ(again.findChild<QComboBox*>("7113")->currentData().toLongLong(), 0x20001);
}

TEST_F(SensorPages, DescriptionBoundByItsField) {
  Items items;
  SENSOR_RECORD r = Sensor(kSensorTemperature, 0, kUnitCelsius, 0, 100);
  r.MaxDescriptionLength = 200;  // more than the record can hold
  items.Add(items.Logger(2), 0, r);
  CWizPage_SensorInfo page(Data(items));
  EXPECT_EQ(page.DescriptionLimit(), 47);
  // Of the 60 characters typed 47 may be kept. The first 32 fill Description completely, without a
  // terminator, and the checks on SensorCode[7] and UnitsText[0] show that the text ends before it
  // reaches either.
  Set(page, CWizPage_SensorInfo::kIdDescription, QString(60, QLatin1Char('x')));
  ASSERT_TRUE(page.UpdateData(true));
  const SENSOR_RECORD& s = items.list[0]->record;
  EXPECT_EQ(std::string(s.Description, 32), std::string(32, 'x'));
  EXPECT_EQ(s.SensorCode[7], '\0');
  EXPECT_EQ(s.UnitsText[0], '\0');
}

TEST_F(SensorPages, TypesThatDifferLeaveNoInterfaceAndRefuseQuietly) {
  Items items;
  // Both sensors support both types; only the current type differs. There is no common type to
  // select, hence index -1, and without a type there are no interfaces to list. UpdateData then
  // returns false without a message box.
  SENSOR_RECORD a = Sensor(kSensorAnalogue, 0, kUnitCustom, 0, 10, "V");
  a.SupportedTypes = kSensorAnalogue | kSensorTemperature;
  SENSOR_RECORD t = a;
  t.SensorType = kSensorTemperature;
  items.Add(items.Logger(2), 0, a);
  items.Add(items.Logger(2), 1, t);
  doctest::CapturedMessages messages;
  CWizPage_SensorInfo page(Data(items));
  EXPECT_EQ(page.findChild<QComboBox*>("7112")->currentIndex(), -1);
  EXPECT_EQ(page.findChild<QComboBox*>("7113")->count(), 0);
  EXPECT_FALSE(page.UpdateData(true));
  EXPECT_TRUE(messages.shown.empty());
}

// ---- the wizard: tabs, OK and Cancel ---------------------------------------------------

std::vector<int> TabPages(const CSensorWiz& wizard) {
  // Gives the page index behind each visible tab. The two numbers part as soon as a page is
  // hidden: with {0, 2, 5} the second tab, number 1, leads to page 2.
  std::vector<int> pages;
  for (int i = 0; i < wizard.TabCount(); ++i) pages.push_back(wizard.GetTabPageIndex(i));
  return pages;
}

TEST_F(SensorPages, TabsComeAndGoWithTheInterface) {
  Items items;
  SENSOR_RECORD r = Sensor(kSensorThermocouple, kBlockHasSpec | kBlockRangeEditable, kUnitCelsius, 0, 400);
  r.SupportedTypes = kSensorThermocouple | kSensorAnalogue;
  // Units[0] gets the values of Units[4] and then flags of its own, so that the record holds a
  // filled block for the analogue type it also supports.
  r.Units[0] = r.Units[4];
  r.Units[0].Flags = kBlockRangeEditable | kBlockHasSpec;
  items.Add(items.Logger(2, 12, 32768, 0x01), 0, r);
  CSensorWiz wizard(&items.list);
  wizard.show();
  EXPECT_EQ(TabPages(wizard), (std::vector<int>{0, 1, 2, 5}));
  auto* page = qobject_cast<CWizPage_SensorInfo*>(wizard.CurrentPage());
  ASSERT_NE(page, nullptr);
  auto* combo = page->findChild<QComboBox*>("7113");
  // Interface 0x60010 takes page 1, the range, out of the tabs, and 0x00010 brings it back in its
  // old place between pages 0 and 2.
  combo->setCurrentIndex(combo->findData(0x60010));
  emit combo->activated(combo->currentIndex());
  // Pending events are handled before the tabs are read, so that a change of tabs that was only
  // posted has taken place.
  QApplication::processEvents();
  EXPECT_EQ(TabPages(wizard), (std::vector<int>{0, 2, 5}));
  combo->setCurrentIndex(combo->findData(0x00010));
  emit combo->activated(combo->currentIndex());
  QApplication::processEvents();
  EXPECT_EQ(TabPages(wizard), (std::vector<int>{0, 1, 2, 5}));
  EXPECT_EQ(wizard.Tabs()->tabText(1), QStringLiteral("Range"));
}

// A label is disabled with its control, on every page, so that no underlined letter is a
// dead key: the analogue sensor with the multibit pages in the wizard, a thermistor whose
// range is the logger's own (its Range tab shows it, disabled), a pulse counter.
TEST_F(SensorPages, LabelsAreEnabledWithTheirControls) {
  // With this flag the multibit pages are tabs of the wizard itself, so the loop over the tabs
  // reaches them too.
  settings_->m_wSensorConfigSettings = kSensorWizMultibitInline;
  Items analogue;
  AnalogueExample(analogue);
  Items thermistor;
  thermistor.Add(thermistor.Logger(10, 10), 0,
                 Sensor(kSensorTemperature, kBlockHasSpec | kBlockRangeEditable, kUnitCelsius, -40, 85));
  Items pulses;
  sensortest::PulseExample(pulses);
  for (Items* items : {&analogue, &thermistor, &pulses}) {
    CSensorWiz wizard(&items->list);
    wizard.show();
    for (int tab = 0; tab < wizard.TabCount(); ++tab) {
      wizard.SetActivePage(wizard.GetTabPageIndex(tab), wizard.CurrentIndex());
      const std::string where = wizard.Tabs()->tabText(tab).toStdString();
      for (const QLabel* label : wizard.CurrentPage()->findChildren<QLabel*>()) {
        // A label without a buddy or without an underlined letter has no key that could lead
        // nowhere, so it is left out.
        if (label->buddy() == nullptr || QKeySequence::mnemonic(label->text()).isEmpty()) continue;
        EXPECT_EQ(label->isEnabled(), label->buddy()->isEnabled()) << where << ": " << label->text().toStdString();
      }
    }
    wizard.Button(CTaskWizard::kIdCancel)->click();
  }
}

TEST_F(SensorPages, OkWritesTheItemsCancelLeavesThem) {
  // Both runs type the same maximum and reach the specification page, so the range page has
  // already stored 20 in the wizard when the last button is pressed. Only that button decides
  // whether the test's items see it.
  for (bool ok : {false, true}) {
    Items items;
    SENSOR_RECORD r = Sensor(kSensorAnalogue, kBlockHasSpec | kBlockRangeEditable | kBlockUnitsEditable, kUnitCustom, 0, 10, "V");
    items.Add(items.Logger(1), 0, r);
    const SENSOR_RECORD before = items.list[0]->record;
    {
      CSensorWiz wizard(&items.list);
      wizard.show();
      wizard.Button(CTaskWizard::kIdNext)->click();  // to the range page
      auto* range = qobject_cast<CWizPage_SensorRange*>(wizard.CurrentPage());
      ASSERT_NE(range, nullptr);
      Set(*range, CWizPage_SensorRange::kIdMaximum, "20");
      wizard.Button(CTaskWizard::kIdNext)->click();  // to the specification page
      ASSERT_NE(qobject_cast<CWizPage_SensorSpec*>(wizard.CurrentPage()), nullptr);
      // The specification page is the last one for this sensor, and on the last page the Next
      // button finishes the wizard with Accepted.
      if (ok) wizard.Button(CTaskWizard::kIdNext)->click();
      else wizard.Button(CTaskWizard::kIdCancel)->click();
      EXPECT_EQ(wizard.result(), ok ? QDialog::Accepted : QDialog::Rejected);
    }
    const SENSOR_UNIT_BLOCK& b = items.list[0]->record.Units[0];
    if (ok) {
      // One typed maximum sets both the scale and the range of the sensor.
      EXPECT_EQ(+b.ScaleHigh, 20);
      EXPECT_EQ(+b.RangeHigh, 20);
    } else {
      // The bytes of the whole channel part are compared, so a cancelled wizard may not leave a
      // change in any other channel field either.
      EXPECT_EQ(std::memcmp(static_cast<const SENSOR_CHANNEL*>(&items.list[0]->record),
                            static_cast<const SENSOR_CHANNEL*>(&before), sizeof(SENSOR_CHANNEL)),
                0);
    }
  }
}

// The settings word: the interface's fixed range is remembered in the settings object,
// marked changed, only when it differs from what the object holds.
TEST_F(SensorPages, SettingsWordWrittenBackWhenItChanged) {
  // The wizard is cancelled in both runs, yet the adapter's flag arrives in the settings: the word
  // is kept apart from the sensors' edits. With interface 0x00001 the word comes out as it was,
  // and the changed mark must be missing.
  for (bool pt100 : {false, true}) {
    settings_->m_wSensorConfigSettings = kSensorWizMultibitInline;
    Items items;
    SENSOR_RECORD r = Sensor(kSensorAnalogue, kBlockHasSpec, kUnitCustom, 0, 10, "V");
    items.Add(items.Logger(2), 0, r);
    {
      CSensorWiz wizard(&items.list);
      wizard.show();
      auto* combo = wizard.CurrentPage()->findChild<QComboBox*>("7113");
      combo->setCurrentIndex(combo->findData(pt100 ? 0x20001 : 0x00001));
      emit combo->activated(combo->currentIndex());
      wizard.Button(CTaskWizard::kIdCancel)->click();
    }
    EXPECT_EQ(settings_->m_wSensorConfigSettings,
              pt100 ? kSensorWizMultibitInline | kSensorWizFixedRangeAdapter | kSensorWizChanged : kSensorWizMultibitInline);
  }
}

// ---- range, calibration, specification -------------------------------------------------

TEST_F(SensorPages, RangeDecimalsAndOverflow) {
  // The expected decimals bring the larger limit to four digits: 100.0 has one, 1000 has none and
  // 9.000 has three. 12000 already needs five digits before the point and is refused.
  struct Case {
    const char* low;
    const char* high;
    int decimals;  // -1: refused with 20115
  } cases[] = {{"0", "100", 1}, {"0", "1000", 0}, {"-50", "12000", -1}, {"0", "9", 3}};
  for (const Case& c : cases) {
    Items items;
    // The two loggers have different resolutions, 12 and 10 bits, and only the first sensor has a
    // specification. The decimals must come out the same for both.
    items.Add(items.Logger(2, 12), 0, Sensor(kSensorAnalogue, kBlockRangeEditable | kBlockHasSpec, kUnitCustom, 0, 10, "V"));
    items.Add(items.Logger(2, 10), 0, Sensor(kSensorAnalogue, kBlockRangeEditable, kUnitCustom, 0, 10, "V"));
    const SENSOR_RECORD before = items.list[0]->record;
    doctest::CapturedMessages messages;
    CWizPage_SensorRange page(Data(items));
    Set(page, CWizPage_SensorRange::kIdMinimum, c.low);
    Set(page, CWizPage_SensorRange::kIdMaximum, c.high);
    const bool stored = page.UpdateData(true);
    EXPECT_EQ(stored, c.decimals >= 0) << c.high;
    if (c.decimals < 0) {
      ASSERT_EQ(messages.shown.size(), 1u);
      EXPECT_TRUE(messages.shown[0].text.startsWith("Numeric overflow"));
      // The focus goes to the minimum although the maximum is the number that is too large.
      EXPECT_EQ(FocusId(page), CWizPage_SensorRange::kIdMinimum);
      // A refused range leaves the stored scale at its old value, because the check comes before
      // the writing.
      EXPECT_EQ(+items.list[0]->record.Units[0].ScaleHigh, +before.Units[0].ScaleHigh);
      continue;
    }
    for (SENSOR_CONFIG_ITEM* item : items.list) {
      EXPECT_EQ(item->record.Decimals, c.decimals) << c.high;
      EXPECT_EQ(+item->record.Units[0].WorkingHigh, std::stod(c.high));
      // Sensor() starts the records at 8 bits. Storing a range raises them to the most that the
      // item's own logger allows, so the two items end with different values.
      EXPECT_EQ(item->record.BitsPerSample, LoggerMaxBits(item->logger));
    }
  }
}

// The units a sensor is shown in stand on the row of their label, whether they are typed
// (an analogue sensor) or chosen among the temperature scales, and the label's letter
// leads to the one that shows.
TEST_F(SensorPages, TheUnitsStandBesideTheirLabel) {
  struct Row {
    const char* name;
    void (*fill)(Items&);
    // The control that must be visible for this sensor, the edit for typed units or the list of
    // temperature scales.
    int shown;
  };
  const Row rows[] = {
      {"analogue", AnalogueExample, CWizPage_SensorRange::kIdUnits},
      {"temperature", TemperatureExample, CWizPage_SensorRange::kIdUnitCombo},
  };
  for (const Row& row : rows) {
    Items items;
    row.fill(items);
    CWizPage_SensorRange page(Data(items));
    // Positions are meaningful only after the layout has run, so the page gets a size, is shown
    // and has its events handled before anything is measured.
    page.resize(560, 300);
    page.show();
    QCoreApplication::processEvents();
    QWidget* units = page.findChild<QWidget*>(QString::number(row.shown));
    ASSERT_NE(units, nullptr) << row.name;
    ASSERT_TRUE(units->isVisible()) << row.name;
    QLabel* label = nullptr;
    for (QLabel* l : page.findChildren<QLabel*>())
      if (l->text() == QStringLiteral("&Units:")) label = l;
    ASSERT_NE(label, nullptr) << row.name;
    EXPECT_TRUE(label->isVisible()) << row.name;
    EXPECT_EQ(label->buddy(), units) << row.name;
    // The middle of the label has to fall within the height of the units control. Both geometries
    // are relative to their parent widget, so the comparison needs the two to have the same
    // parent.
    const int middle = label->geometry().center().y();
    EXPECT_TRUE(middle >= units->geometry().top() && middle <= units->geometry().bottom())
        << row.name << ": label at " << middle << ", units from " << units->geometry().top() << " to "
        << units->geometry().bottom();
  }
}

// On a specification or multibit page taller than its rows, the sensors' range stays
// beside its label and the next row follows right below, whatever room the wizard gives
// the page.
TEST_F(SensorPages, TheRangeStaysBesideItsLabelOnATallPage) {
  Items temperatures;
  TemperatureExample(temperatures);
  Items analogue;
  AnalogueExample(analogue);
  // The pages and the table below are matched by index, so a page added to one needs its row at
  // the same place in the other.
  std::unique_ptr<CSensorPage> pages[] = {
      std::make_unique<CWizPage_SensorSpec>(Data(temperatures)),
      std::make_unique<CWizPage_MultibitRange>(Data(analogue)),
      std::make_unique<CWizPage_MultibitResolution>(Data(analogue)),
  };
  const struct {
    int text, next;
    const char* label;
  } rows[] = {{CWizPage_SensorSpec::kIdRange, CWizPage_SensorSpec::kIdMinimum, "Range:"},
              {CWizPage_MultibitRange::kIdRangeText, CWizPage_MultibitRange::kIdSpecText, "Sensor range:"},
              {CWizPage_MultibitResolution::kIdRangeText, CWizPage_MultibitResolution::kIdWorkingText, "Sensor range:"}};
  for (size_t i = 0; i < std::size(pages); ++i) {
    CSensorPage& page = *pages[i];
    SCOPED_TRACE(rows[i].label + std::to_string(i));
    // The page is made 200 pixels taller than it asks for, which is the spare room a layout could
    // spread between the rows.
    page.resize(560, page.sizeHint().height() + 200);
    page.show();
    QCoreApplication::processEvents();
    auto* range = page.findChild<QLabel*>(QString::number(rows[i].text));
    ASSERT_NE(range, nullptr);
    ASSERT_FALSE(range->text().isEmpty());
    QLabel* label = nullptr;
    for (QLabel* l : page.findChildren<QLabel*>())
      if (l->text() == QString::fromUtf8(rows[i].label)) label = l;
    ASSERT_NE(label, nullptr);
    const int middle = range->geometry().center().y();
    EXPECT_TRUE(middle >= label->geometry().top() && middle <= label->geometry().bottom())
        << "range at " << middle << ", label from " << label->geometry().top() << " to " << label->geometry().bottom();
    QWidget* next = page.findChild<QWidget*>(QString::number(rows[i].next));
    ASSERT_NE(next, nullptr);
    // The gap to the next row may be anything below two lines of text, so the test does not depend
    // on exact spacing or fonts.
    EXPECT_LT(next->geometry().top() - range->geometry().bottom(), 2 * range->sizeHint().height())
        << "no blank between the range and the row below it";
  }
}

// The two sensors describe the same range in different units, since -4 °F is -20 °C and 140 °F is
// 60 °C. After the page both are stored in Celsius, whichever unit they came with.
TEST_F(SensorPages, FahrenheitRangeStoredInTheSettingsScale) {
  Items items;
  SENSOR_RECORD c = Sensor(kSensorHumidity, kBlockRangeEditable | kBlockHasSpec, kUnitCelsius, -20, 60);
  SENSOR_RECORD f = Sensor(kSensorHumidity, kBlockRangeEditable | kBlockHasSpec, kUnitFahrenheit, -4, 140);
  items.Add(items.Logger(2), 0, c);
  items.Add(items.Logger(2), 1, f);
  CWizPage_SensorRange page(Data(items));
  auto* combo = page.findChild<QComboBox*>("7124");
  ASSERT_EQ(combo->count(), 2);
  combo->setCurrentIndex(combo->findData(kUnitFahrenheit));
  emit combo->activated(combo->currentIndex());
  // The typed numbers are read in the unit chosen just before. 32 becomes 0 and 212 becomes (212 -
  // 32) * 5 / 9 = 100, and the results are compared with a small tolerance because of the
  // floating-point conversion.
  Set(page, CWizPage_SensorRange::kIdMinimum, "32");
  Set(page, CWizPage_SensorRange::kIdMaximum, "212");
  ASSERT_TRUE(page.UpdateData(true));
  for (SENSOR_CONFIG_ITEM* item : items.list) {
    const SENSOR_UNIT_BLOCK& b = *item->record.UnitBlock();
    EXPECT_EQ(b.UnitCode, kUnitCelsius);
    EXPECT_NEAR(b.ScaleLow, 0, 1e-9);
    EXPECT_NEAR(b.RangeHigh, 100, 1e-9);
    EXPECT_NEAR(b.WorkingLow, 0, 1e-9);
    EXPECT_NEAR(b.WorkingHigh, 100, 1e-9);
    // The specification is held to the converted range, not to 32-212.
    EXPECT_LE(+b.SpecHigh, 100 + 1e-9);
  }
}

// The first number counts the digits without leading and trailing zeros, so "12.50" has 3 and
// "1000" has 1; a minus sign does not count. The second is negative for the digits before the
// point, -4 for "1000", and for a number below one it is the place of the first digit that is not
// zero, 3 for "0.001". Zero gives 0 for both.
TEST_F(SensorPages, SignificantDigitsAndPlaces) {
  const struct {
    const char* text;
    int s, p;
  } cases[] = {{"2.5", 2, -1}, {"1000", 1, -4}, {"0.001", 1, 3}, {"12.50", 3, -2}, {"0.25", 2, 1}, {"-305", 3, -3}, {"0", 0, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(SignificantDigits(c.text), c.s) << c.text;
    EXPECT_EQ(SignificantPosition(c.text), c.p) << c.text;
  }
}

// The decimals come from the value of the pulses, and the maximum written with them must fit the
// four digits set below. With 2.5 the maximum 100 becomes 100.0, which fits, and 1000 becomes
// 1000.0, five digits, which is refused. With 0.25 the maximum 20 becomes 20.00 and fits.
TEST_F(SensorPages, Calibration) {
  struct Case {
    const char *pulses, *value, *maximum;
    const char* message;  // the start of the refusal; null: stored
    int focus;
    int decimals;
  } cases[] = {
      {"100", "2.5", "1000", "Numeric overflow", CWizPage_SensorPulse::kIdValue, 0},
      {"", "2.5", "1000", "You must enter the number of pulses", CWizPage_SensorPulse::kIdPulses, 0},
      {"100", "2.5", "100", nullptr, 0, 1},
      {"10", "0.25", "20", nullptr, 0, 2},
  };
  for (const Case& c : cases) {
    Items items;
    SENSOR_RECORD r = Sensor(kSensorPulse, kBlockUnitsEditable, kUnitCustom, 0, 10, "l");
    r.MaxSignificantDigits = 4;
    r.PulsesMax = 1000;
    items.Add(items.Logger(2), 0, r);
    doctest::CapturedMessages messages;
    CWizPage_SensorPulse page(Data(items));
    // The three edits are set in every case, so the empty text of the second case really clears
    // the number of pulses.
    Set(page, CWizPage_SensorPulse::kIdPulses, c.pulses);
    Set(page, CWizPage_SensorPulse::kIdValue, c.value);
    Set(page, CWizPage_SensorPulse::kIdMaximum, c.maximum);
    const bool stored = page.UpdateData(true);
    if (c.message != nullptr) {
      EXPECT_FALSE(stored) << c.value;
      ASSERT_EQ(messages.shown.size(), 1u) << c.value;
      EXPECT_TRUE(messages.shown[0].text.startsWith(c.message)) << messages.shown[0].text.toStdString();
      EXPECT_EQ(FocusId(page), c.focus);
      continue;
    }
    ASSERT_TRUE(stored) << c.value;
    const SENSOR_RECORD& s = items.list[0]->record;
    EXPECT_EQ(s.Decimals, c.decimals) << c.value;
    EXPECT_EQ(+s.UnitBlock()->ScaleHigh, std::stod(c.maximum));
    // Only a maximum is typed on this page; the range of a pulse sensor begins at 0.
    EXPECT_EQ(+s.UnitBlock()->RangeLow, 0);
    EXPECT_EQ(+s.PulseValue, std::stod(c.value));
  }
}

TEST_F(SensorPages, SpecificationLimits) {
  struct Case {
    const char *low, *high, *increment;
    const char* message;
    int focus;
  } cases[] = {
      {"-50", "250", "1", nullptr, 0},
      {"-50.1", "100", "1", "The minimum specification must be in the range", CWizPage_SensorSpec::kIdMinimum},
      {"0", "250.5", "1", "The maximum specification must be in the range", CWizPage_SensorSpec::kIdMaximum},
      {"10", "5", "1", "The maximum specification must be greater", CWizPage_SensorSpec::kIdMinimum},
      {"0", "100", "0.01", "The increment must be greater than, or equal to 0.1", CWizPage_SensorSpec::kIdIncrement},
      {"abc", "100", "1", "Unable to determine what the minimum", CWizPage_SensorSpec::kIdMinimum},
  };
  for (const Case& c : cases) {
    Items items;
    items.Add(items.Logger(2), 0, Sensor(kSensorTemperature, kBlockHasSpec, kUnitCelsius, -50, 250));
    items.Add(items.Logger(2), 1, Sensor(kSensorTemperature, kBlockHasSpec, kUnitCelsius, -50, 250));
    doctest::CapturedMessages messages;
    CWizPage_SensorSpec page(Data(items));
    Set(page, CWizPage_SensorSpec::kIdMinimum, c.low);
    Set(page, CWizPage_SensorSpec::kIdMaximum, c.high);
    Set(page, CWizPage_SensorSpec::kIdIncrement, c.increment);
    const bool stored = page.UpdateData(true);
    EXPECT_EQ(stored, c.message == nullptr) << c.low;
    if (c.message != nullptr) {
      ASSERT_EQ(messages.shown.size(), 1u);
      EXPECT_TRUE(messages.shown[0].text.startsWith(c.message)) << messages.shown[0].text.toStdString();
      EXPECT_EQ(FocusId(page), c.focus);
      continue;
    }
    for (SENSOR_CONFIG_ITEM* item : items.list) {
      EXPECT_EQ(+item->record.UnitBlock()->SpecLow, -50);
      // The alarm limits follow the specification when it is stored.
      EXPECT_EQ(+item->record.UnitBlock()->AlarmHigh, 250);
    }
  }
}

// The page opens on values it accepts (an increment of one step at least, limits within
// the first sensor's scale), yet only what the user types is checked and written: two
// sensors that share a specification wider than the first one's scale and keep no
// increment leave the page as they came, and a typed maximum is all that changes.
TEST_F(SensorPages, SpecificationWritesOnlyWhatTheUserTyped) {
  // The typed 150 lies above the first sensor's scale, which ends at 100, but within its range up
  // to 250, and it is accepted. The scale only limits what the page shows at first.
  struct Case {
    const char* name;
    const char* maximum;  // typed; null: nothing typed
  } cases[] = {{"nothing typed", nullptr}, {"maximum typed", "150"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Items items;
    for (uint16_t sensor : {0, 1}) {
      SENSOR_RECORD r = Sensor(kSensorTemperature, kBlockHasSpec, kUnitCelsius, -50, 250);
      SENSOR_UNIT_BLOCK& b = *r.UnitBlock();
      // Only the first sensor gets the narrower scale. Its specification of -40 to 200 reaches
      // beyond 0 to 100 on both sides, so the minimum opens as 0.0 while the record keeps -40.
      if (sensor == 0) {
        b.ScaleLow = b.WorkingLow = 0;
        b.ScaleHigh = b.WorkingHigh = 100;
      }
      b.SpecLow = b.AlarmLow = -40;
      b.SpecHigh = b.AlarmHigh = 200;
      b.Increment = 0;
      items.Add(items.Logger(2), sensor, r);
    }
    doctest::CapturedMessages messages;
    CWizPage_SensorSpec page(Data(items));
    EXPECT_EQ(page.GetItemText(CWizPage_SensorSpec::kIdIncrement), QString("0.1"));
    EXPECT_EQ(page.GetItemText(CWizPage_SensorSpec::kIdMinimum), QString("0.0"));
    if (c.maximum != nullptr) Set(page, CWizPage_SensorSpec::kIdMaximum, c.maximum);
    ASSERT_TRUE(page.UpdateData(true));
    EXPECT_TRUE(messages.shown.empty());
    // 200 is the specification the sensors came with. It must survive for both of them when
    // nothing was typed, although the first sensor's scale ends at 100.
    const double high = c.maximum != nullptr ? std::stod(c.maximum) : 200;
    for (const SENSOR_CONFIG_ITEM* item : items.list) {
      const SENSOR_UNIT_BLOCK& b = *item->record.UnitBlock();
      EXPECT_EQ(+b.SpecLow, -40) << item->sensor;
      EXPECT_EQ(+b.AlarmLow, -40) << item->sensor;
      EXPECT_EQ(+b.SpecHigh, high) << item->sensor;
      EXPECT_EQ(+b.AlarmHigh, high) << item->sensor;
      // The page showed 0.1, but that was its own proposal. The records keep the zero because the
      // increment was not typed.
      EXPECT_EQ(+b.Increment, 0) << item->sensor;
    }
  }
}

// ---- alarm ----------------------------------------------------------------------------

SENSOR_RECORD AlarmSensor(uint16_t flags, uint16_t consecutive, uint16_t total) {
  // A sensor that allows up to 3 consecutive and 10 total readings before the alarm.
  // AlarmCountsRefused chooses its numbers around these two limits.
  SENSOR_RECORD r = Sensor(kSensorTemperature, kBlockHasSpec, kUnitCelsius, -40, 85);
  r.AlarmOptions = 0x04 | 0x08 | 0x02 | 0x21 | 0x10;
  r.AlarmFlags = flags;
  r.AlarmDelayMax1 = 3;
  r.AlarmDelay1 = consecutive;
  r.AlarmDelayMax2 = 10;
  r.AlarmDelay2 = total;
  return r;
}

TEST_F(SensorPages, AlarmBoxesThatDifferShowTheThirdStateInEitherOrder) {
  // Both orders are tried because the page merges the sensors one after another: a merge that let
  // the first or the last sensor win would pass in one order only.
  for (bool withFirst : {true, false}) {
    Items items;
    CLogger* logger = items.Logger(2, 12, 32768, 0x01);
    items.Add(logger, 0, AlarmSensor(withFirst ? 0x04 : 0, 1, 0));
    items.Add(logger, 1, AlarmSensor(withFirst ? 0 : 0x04, 1, 0));
    CWizPage_SensorAlarm page(Data(items));
    EXPECT_EQ(Box(page, CWizPage_SensorAlarm::kIdBelow)->checkState(), Qt::PartiallyChecked) << withFirst;
    // Passing through the page leaves each sensor's bit as it was.
    ASSERT_TRUE(page.UpdateData(true));
    EXPECT_EQ(items.list[0]->record.AlarmFlags & 0x04, withFirst ? 0x04 : 0);
    EXPECT_EQ(items.list[1]->record.AlarmFlags & 0x04, withFirst ? 0 : 0x04);
  }
}

TEST_F(SensorPages, AlarmCountsRefused) {
  struct Case {
    // With limits of 3 and 10, the 5 and the 11 are too large. 3 with 2 is refused because the
    // total is below the consecutive count, and 0 with 0 because neither box is ticked, where the
    // focus goes to a box instead of an edit. 2 with 4 is stored.
    int consecutive, total;  // 0: box unticked
    uint32_t message;
    int focus;
  } cases[] = {
      {5, 0, 20103, CWizPage_SensorAlarm::kIdConsecutiveEdit},
      {0, 11, 20104, CWizPage_SensorAlarm::kIdTotalEdit},
      {3, 2, 20106, CWizPage_SensorAlarm::kIdTotalEdit},
      {0, 0, 20105, CWizPage_SensorAlarm::kIdConsecutive},
      {2, 4, 0, 0},
  };
  for (const Case& c : cases) {
    Items items;
    items.Add(items.Logger(2, 12, 32768, 0x01), 0, AlarmSensor(0x04, 1, 1));
    doctest::CapturedMessages messages;
    CWizPage_SensorAlarm page(Data(items));
    Box(page, CWizPage_SensorAlarm::kIdConsecutive)->setCheckState(c.consecutive != 0 ? Qt::Checked : Qt::Unchecked);
    Box(page, CWizPage_SensorAlarm::kIdTotal)->setCheckState(c.total != 0 ? Qt::Checked : Qt::Unchecked);
    // The edits are filled even when their box is unticked. The case of 0 and 11 shows that the
    // count of an unticked box is not checked: the message is about the total.
    Set(page, CWizPage_SensorAlarm::kIdConsecutiveEdit, QString::number(c.consecutive));
    Set(page, CWizPage_SensorAlarm::kIdTotalEdit, QString::number(c.total));
    const bool stored = page.UpdateData(true);
    EXPECT_EQ(stored, c.message == 0) << c.message;
    if (c.message != 0) {
      ASSERT_EQ(messages.shown.size(), 1u) << c.message;
      // Only the beginning of the message is compared, so numbers filled in further along do not
      // matter.
      EXPECT_EQ(messages.shown[0].text.left(30), DisplayText(c.message).left(30));
      EXPECT_EQ(FocusId(page), c.focus) << c.message;
    } else {
      EXPECT_EQ(items.list[0]->record.AlarmDelay1, 2);
      EXPECT_EQ(items.list[0]->record.AlarmDelay2, 4);
    }
  }
}

// ---- display ---------------------------------------------------------------------------

// A logger with a display of the given capabilities and units.
CLogger* DisplayLogger(Items& items, uint16_t caps, uint16_t units, uint16_t state) {
  // The words go to byte offsets 4, 6 and 8 of the display record, as in DisplayRecord, but the
  // parameters come in another order here: capabilities, units, state. All three are uint16_t, so
  // a mix-up would compile.
  CLogger* logger = items.Logger(10, 12, 32768, 0x03);
  DISPLAY_INFO d{};
  d.size = DISPLAY_INFO_SIZE;
  std::memcpy(reinterpret_cast<uint8_t*>(&d) + 4, &state, 2);
  std::memcpy(reinterpret_cast<uint8_t*>(&d) + 6, &caps, 2);
  std::memcpy(reinterpret_cast<uint8_t*>(&d) + 8, &units, 2);
  logger->TakeDisplay(d);
  return logger;
}

TEST_F(SensorPages, SecondDisplayKeepsTheDisplayOnForAnEarlierSensor) {
  Items items;
  CLogger* logger = DisplayLogger(items, 0x6F3, 3, 1);
  SENSOR_RECORD shown = Sensor(kSensorTemperature, kBlockDisplaySymbol, kUnitCelsius, -40, 85);
  shown.DisplayFlags = 0x81;
  shown.DisplayUnit = kUnitCelsius;
  // The hidden sensor comes after the shown one. If the page took the display's state from the
  // last sensor alone, it would turn the display off for the first.
  SENSOR_RECORD hidden = shown;
  hidden.DisplayFlags = 0;
  items.Add(logger, 0, shown);
  items.Add(logger, 1, hidden);
  // The data is made once and shared by both pages. A second call of Data would copy the display
  // from the logger again and lose what the first page stored in the copy.
  SENSOR_WIZ_DATA data = Data(items);
  CWizPage_SensorDisplay2 page(data);
  EXPECT_EQ(Box(page, CSensorDisplayPage::kIdShow)->checkState(), Qt::PartiallyChecked);
  ASSERT_TRUE(page.UpdateData(true));
  EXPECT_EQ(sensor_display::State(*data.DisplayOf(logger)) & 1, 1);
  EXPECT_EQ(items.list[0]->record.DisplayFlags & 0x80, 0x80);
  // Unticking "Show" clears the information bits even where they differed.
  items.list[0]->record.DisplayFlags = 0x81 | 0x10;
  // A new page is needed because a page reads the records when it is built; the first one would
  // not know the flags changed just above.
  CWizPage_SensorDisplay2 again(data);
  Box(again, CSensorDisplayPage::kIdShow)->setCheckState(Qt::Unchecked);
  ASSERT_TRUE(again.UpdateData(true));
  EXPECT_EQ(items.list[0]->record.DisplayFlags & 0x10, 0);
  // With the box unticked no sensor is shown any more, so this time the display itself is turned
  // off.
  EXPECT_EQ(sensor_display::State(*data.DisplayOf(logger)) & 1, 0);
}

// The list offers only units that both loggers can show. Celsius alone is common to them, and with
// a single entry there is nothing to choose, so the list is disabled.
TEST_F(SensorPages, DisplayUnitsOfTheLoggersTogether) {
  Items items;
  CLogger* celsiusOnly = DisplayLogger(items, 0x07, kUnitCelsius, 0);
  CLogger* both = DisplayLogger(items, 0x07, kUnitCelsius | kUnitFahrenheit, 0);
  SENSOR_RECORD r = Sensor(kSensorTemperature, kBlockDisplaySymbol, kUnitCelsius, -40, 85);
  r.DisplayUnit = kUnitFahrenheit;  // shown in a unit the list no longer offers
  items.Add(celsiusOnly, 0, r);
  items.Add(both, 0, r);
  CWizPage_SensorDisplay1 page(Data(items));
  auto* combo = page.findChild<QComboBox*>("7165");
  ASSERT_EQ(combo->count(), 1);
  EXPECT_EQ(combo->itemData(0).toInt(), kUnitCelsius);
  EXPECT_FALSE(combo->isEnabled());
  // No unit chosen keeps each sensor's own.
  combo->setCurrentIndex(-1);
  ASSERT_TRUE(page.UpdateData(true));
  EXPECT_EQ(items.list[0]->record.DisplayUnit, kUnitFahrenheit);
}

TEST_F(SensorPages, ShowForcedWhereTheDisplayShowsEverySensorWithAnAlarm) {
  Items items;
  CLogger* logger = DisplayLogger(items, 0x04, kUnitCelsius, 0);
  SENSOR_RECORD r = Sensor(kSensorTemperature, 0, kUnitCelsius, -40, 85);
  // An alarm is set while the display flags of the record are still clear. The forced tick
  // therefore has to come from the alarm and the display's capabilities, and storing the page
  // writes the show bit into the record.
  r.AlarmFlags = 0x04;
  items.Add(logger, 0, r);
  CWizPage_SensorDisplay1 page(Data(items));
  QCheckBox* show = Box(page, CSensorDisplayPage::kIdShow);
  EXPECT_FALSE(show->isEnabled());
  EXPECT_EQ(show->checkState(), Qt::Checked);
  ASSERT_TRUE(page.UpdateData(true));
  EXPECT_EQ(items.list[0]->record.DisplayFlags & 1, 1);
}

// ---- multibit ------------------------------------------------------------------------------

TEST_F(SensorPages, ResolutionPageRefusesNoBits) {
  // 0 and 13 lie just outside the 1 to 12 bits the logger allows, and each refusal brings a
  // message of its own. The same page then accepts 10, so a refusal does not leave it stuck.
  Items items;
  items.Add(items.Logger(2, 12), 0, Sensor(kSensorAnalogue, kBlockMultibit, kUnitCustom, 0, 100, "V"));
  doctest::CapturedMessages messages;
  CWizPage_MultibitResolution page(Data(items));
  for (const char* bits : {"0", "13"}) {
    Set(page, CWizPage_MultibitResolution::kIdBits, bits);
    EXPECT_FALSE(page.UpdateData(true)) << bits;
  }
  ASSERT_EQ(messages.shown.size(), 2u);
  EXPECT_TRUE(messages.shown[0].text.contains("1 to 12")) << messages.shown[0].text.toStdString();
  Set(page, CWizPage_MultibitResolution::kIdBits, "10");
  ASSERT_TRUE(page.UpdateData(true));
  EXPECT_EQ(items.list[0]->record.BitsPerSample, 10);
}

// A multibit page that cannot work out its values says why, and its controls and their
// labels are disabled: sensors of two curves, and a thermistor whose code names no curve.
TEST_F(SensorPages, MultibitPagesSayWhyTheyAreEmpty) {
  const struct {
    const char* what;
    uint16_t first, second;  // curve codes; 0 for no second sensor
    uint32_t why;
  } cases[] = {{"two curves", 249, 245, 9517}, {"no curve", 99, 0, 9520}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Items items;
    CLogger* logger = items.Logger(2, 12);
    SENSOR_RECORD r = Sensor(kSensorTemperature, kBlockMultibit, kUnitCelsius, 9.6, 90.7);
    // The record is reused for the second sensor. That works because Add copies it into the item,
    // so the later change of the code does not reach the first one.
    r.ProductValue50 = c.first;
    items.Add(logger, 0, r);
    if (c.second != 0) {
      r.ProductValue50 = c.second;
      items.Add(logger, 1, r);
    }
    CWizPage_MultibitRange range(Data(items));
    CWizPage_MultibitResolution resolution(Data(items));
    for (CSensorPage* page : {static_cast<CSensorPage*>(&range), static_cast<CSensorPage*>(&resolution)}) {
      // Both pages use the same id for the line that gives the reason.
      const QLabel* why = page->findChild<QLabel*>(QString::number(CWizPage_MultibitRange::kIdWhy));
      ASSERT_NE(why, nullptr);
      // The pages are never shown, so isVisible would be false in any case. isVisibleTo tells
      // whether the line would appear once its page does.
      EXPECT_TRUE(why->isVisibleTo(page));
      EXPECT_EQ(why->text(), DisplayText(c.why));
      for (const QLabel* label : page->findChildren<QLabel*>()) {
        if (label->buddy() == nullptr || QKeySequence::mnemonic(label->text()).isEmpty()) continue;
        EXPECT_FALSE(label->buddy()->isEnabled()) << label->text().toStdString();
        EXPECT_FALSE(label->isEnabled()) << label->text().toStdString();
      }
    }
  }
}

TEST_F(SensorPages, OptimiseWorksOnTheWizardsItemsAndWritesBackOnOkOnly) {
  for (bool ok : {false, true}) {
    Items items;
    items.Add(items.Logger(2, 12), 0,
              Sensor(kSensorAnalogue, kBlockMultibit | kBlockHasSpec | kBlockRangeEditable, kUnitCustom, 0, 100, "V"));
    // An earlier page of this run set a range the logger's own record does not have.
    items.list[0]->record.Units[0].SpecHigh = 80;
    CWizPage_SensorSpec page(Data(items));
    doctest::ModalAnswers answers([ok](QWidget* modal) {
      auto* wizard = qobject_cast<CMultibitWiz*>(modal);
      if (wizard == nullptr) return;
      auto* range = qobject_cast<CWizPage_MultibitRange*>(wizard->CurrentPage());
      // The maximum is lowered before either button is pressed, so the cancelled run has a change
      // to drop as well.
      if (range != nullptr) range->StepMaximum(-100);
      wizard->Button(ok ? CTaskWizard::kIdNext : CTaskWizard::kIdCancel)->click();
      // The first Next leads to the second page of the dialog and this one finishes it.
      if (ok) wizard->Button(CTaskWizard::kIdNext)->click();
    });
    page.OnMultibit();
    const SENSOR_UNIT_BLOCK& b = items.list[0]->record.Units[0];
    EXPECT_EQ(+b.SpecHigh, 80) << ok;
    // Only the direction is checked, because the size of a step follows from the resolution and
    // the range. After Cancel the working range still ends at exactly 100.
    if (ok) EXPECT_LT(+b.WorkingHigh, 100);
    else EXPECT_EQ(+b.WorkingHigh, 100);
  }
}

}  // namespace
