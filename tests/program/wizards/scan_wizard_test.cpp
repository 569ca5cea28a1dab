// The live scan wizard offscreen against a simulated type 10 and a simulated type 2
// logger over pseudo-terminals: both are found and checked, the display's tree follows
// their changing current readings, regroups, takes a typed interval, and a swapped
// logger is asked about until the user cancels, its rows then "Unavailable" while the
// other logger's go on; loggers of types 1, 3 and 4 are followed as their first channel
// changes.
#include <QComboBox>
#include <QFocusEvent>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>
#include <memory>
#include <ostream>

#include "program/binding/product_families.h"
#include "program/binding/registry_key.h"
#include "program/controls/list_ctrl.h"
#include "program/controls/mask_edit.h"
#include "program/controls/tree_ctrl.h"
#include "program/wizards/locate_page.h"
#include "program/wizards/scan_display_page.h"
#include "program/wizards/scan_wizard.h"
#include "tests/devicelib/loggers/type10/type10_test_support.h"
#include "tests/devicelib/loggers/type2/type2_test_support.h"
#include "tests/program/wizards/logger_rigs.h"
#include "tests/program/wizards/wizard_test_support.h"

namespace {

using wiztest::RunUntil;

constexpr unsigned kComA = 81;
constexpr unsigned kComB = 82;

// The display page's rows and what they should show.
class ScanPages : public wiztest::WizardFixture {
 protected:
  // The reading row of sensor `sensor` of the logger of `type`.
  static QTreeWidgetItem* RowOf(CWizPage_ScanDisplay& page, CScanWiz& wizard, uint32_t type, int sensor = 0) {
    const CTaskCommWizDataItem* wanted = nullptr;
    for (const CTaskCommWizDataItem& item : wizard.List().Items())
      if (item.GetProductType() == type) wanted = &item;
    QTreeWidgetItem* found = nullptr;
    page.Tree()->ForEachItem([&](QTreeWidgetItem* row) {
      if (row->childCount() == 0 && row->data(0, Qt::UserRole + 20).value<quintptr>() == reinterpret_cast<quintptr>(wanted) &&
          row->data(0, Qt::UserRole + 21).toInt() == sensor)
        found = row;
      return found == nullptr;
    });
    return found;
  }
  // The text the row shows for `value` of the logger's sensor: with the decimals the
  // sensor's readings are listed with.
  static QString Shown(CScanWiz& wizard, uint32_t type, double value, const QString& unit, int sensor = 0) {
    for (const CTaskCommWizDataItem& item : wizard.List().Items()) {
      if (item.GetProductType() != type) continue;
      return QString::number(value, 'f', std::max<int>(0, item.Device()->Sensor(sensor).Decimals)) + " " + unit;
    }
    return QString();
  }
  static bool SamePicture(const QIcon& a, const QIcon& b) {
    return !a.isNull() && a.pixmap(QSize(16, 16)).toImage() == b.pixmap(QSize(16, 16)).toImage();
  }
  // From the prompt through the search, every found logger checked, to the display.
  static CWizPage_ScanDisplay* Display(CScanWiz& wizard) {
    auto* search = Search<CWizPage_ScanLocate>(wizard);
    if (search == nullptr) return nullptr;
    for (int row = 0; row < search->List()->GetItemCount(); ++row)
      if (search->List()->GetCheckState(row) == 0) search->List()->Toggle(row);
    QCoreApplication::processEvents();
    wizard.Button(CTaskWizard::kIdNext)->click();
    return qobject_cast<CWizPage_ScanDisplay*>(wizard.CurrentPage());
  }
};

class ScanWizard : public ScanPages {
 protected:
  void SetUp() override {
    WizardFixture::SetUp();
    ForgetScanSettings();
    ASSERT_EQ(SetStoredProfile(type10test::QuickProfile(10), 10, COMM_KIND_SERIAL), 1);
    ASSERT_EQ(SetStoredProfile(type2test::QuickProfile(3), 2, COMM_KIND_SERIAL), 1);
    settings_->m_identifyOrder = {10, 2};
    settings_->m_wTempScale = 1;
    SetPorts({kComA, kComB});
    type10_ = std::make_unique<simdev::Type10Logger>(kComA);
    type10_->SetLineRate(0);
    type10_->SetMemory(simdev::Type10Logger::MakeMemory(Type10Identity(0x3C)));
    type10_->SetCurrent(400, 0, 0, 0);
    type10_->Start();
    type2_ = std::make_unique<simdev::Type2Logger>(kComB);
    type2_->SetLineRate(0);
    type2_->Reset(simdev::Type2Logger::kF302L301);
    type2_->SetResolution(12);
    type2_->SetChannels({Flow(1000)});
    type2_->Start();
    // Readings every half second, so that the test does not wait long for each.
    RememberedScanSettings().interval = 500;
  }
  void TearDown() override {
    WizardFixture::TearDown();
    ForgetScanSettings();
    type10_.reset();
    type2_.reset();
  }
  static simdev::Type10Config Type10Identity(uint8_t last) {
    simdev::Type10Config c;
    c.serial[3] = last;
    c.newestTime = simdev::Type10Logger::Packed(2024, 5, 30, 23, 50, 0);
    return c;
  }
  static type2test::Channel Flow(uint16_t code) {
    type2test::Channel a = type2test::Linear("Flow", "l/m");
    a.resolution = 12;
    a.current = code;
    return a;
  }
  std::unique_ptr<simdev::Type10Logger> type10_;
  std::unique_ptr<simdev::Type2Logger> type2_;
};

TEST_F(ScanWizard, TheTreeFollowsTheLoggersUntilOneIsSwapped) {
  CScanWiz wizard;
  wizard.show();
  ASSERT_EQ(wizard.CurrentIndex(), 0);
  wizard.Button(CTaskWizard::kIdNext)->click();
  auto* search = qobject_cast<CWizPage_ScanLocate*>(wizard.CurrentPage());
  ASSERT_NE(search, nullptr);
  RunUntil([search] { return search->SearchDone(); });
  QCoreApplication::processEvents();
  ASSERT_EQ(search->List()->GetItemCount(), 2);
  // The first found is checked; the user checks the other.
  for (int row = 0; row < 2; ++row)
    if (search->List()->GetCheckState(row) == 0) search->List()->Toggle(row);
  QCoreApplication::processEvents();
  for (int row = 0; row < 2; ++row) EXPECT_EQ(search->List()->GetCheckState(row), 1) << row;
  for (const CTaskCommWizDataItem& item : wizard.List().Items()) EXPECT_EQ(item.CheckState(), 1) << item.GetProductType();
  EXPECT_EQ(wizard.Button(CTaskWizard::kIdNext)->text(), QString("&Display >"));
  wizard.Button(CTaskWizard::kIdNext)->click();
  auto* page = qobject_cast<CWizPage_ScanDisplay*>(wizard.CurrentPage());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->RunningCount(), 2);
  // Grouped by logger: a root per serial number with its product's picture; each sensor
  // row with its kind's (the type-10 thermistor a temperature, the type-2 flow an
  // analogue input).
  EXPECT_EQ(page->Tree()->topLevelItemCount(), 2);
  const CBrenicImageList& images = settings_->m_productImages;
  for (auto [type, kindPosition] : {std::pair{10u, 1}, std::pair{2u, 3}}) {
    QTreeWidgetItem* row = RowOf(*page, wizard, type);
    ASSERT_NE(row, nullptr) << type;
    EXPECT_TRUE(SamePicture(row->icon(0), images.Icon(kindPosition))) << type;
    ASSERT_NE(row->parent(), nullptr) << type;
    EXPECT_TRUE(SamePicture(row->parent()->icon(0), images.Icon(images.GetProductImageIndex(type)))) << type;
  }

  auto follows = [&](double t10, double t2) {
    const QString a = Shown(wizard, 10, t10, QString::fromUtf8("°C"));
    const QString b = Shown(wizard, 2, t2, "l/m");
    RunUntil([&] {
      QTreeWidgetItem* ra = RowOf(*page, wizard, 10);
      QTreeWidgetItem* rb = RowOf(*page, wizard, 2);
      return ra != nullptr && rb != nullptr && ra->text(2) == a && rb->text(2) == b;
    });
  };
  follows(type10test::Celsius(400, 10), type2test::LinearValue(1000, 12));
  wiztest::Shot(wizard, "scan-by-logger");
  type10_->SetCurrent(700, 0, 0, 0);
  type2_->SetChannels({Flow(3000)});
  follows(type10test::Celsius(700, 10), type2test::LinearValue(3000, 12));

  // By sensor type: the values show again in the new rows.
  auto* group = qobject_cast<QComboBox*>(page->GetDlgItem(CWizPage_ScanDisplay::kIdGroupBy));
  group->setCurrentIndex(group->findData(CWizPage_ScanDisplay::kKind));
  QStringList roots;
  for (int i = 0; i < page->Tree()->topLevelItemCount(); ++i) roots << page->Tree()->topLevelItem(i)->text(0);
  EXPECT_TRUE(roots.contains("Temperature")) << roots.join(",").toStdString();
  follows(type10test::Celsius(700, 10), type2test::LinearValue(3000, 12));
  wiztest::Shot(wizard, "scan-by-kind");

  // A typed interval waits for the 3.5 s timer, or applies when the edit loses the focus.
  auto* delay = qobject_cast<CNumberEdit*>(page->GetDlgItem(CWizPage_ScanDisplay::kIdDelay));
  QTimer* timer = page->findChild<QTimer*>();
  ASSERT_NE(timer, nullptr);
  delay->setText("0");
  emit delay->textEdited(delay->text());
  EXPECT_FALSE(timer->isActive());  // no value above 0: nothing to apply
  delay->setText("2");
  emit delay->textEdited(delay->text());
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(timer->interval(), 3500);
  EXPECT_EQ(page->Interval(), 500u);
  QFocusEvent out(QEvent::FocusOut);
  QCoreApplication::sendEvent(delay, &out);
  EXPECT_FALSE(timer->isActive());
  EXPECT_EQ(page->Interval(), 2000u);
  delay->setText("5000000");
  page->ApplyDelay();
  EXPECT_EQ(page->Interval(), 0xFFFFFFFFu);
  delay->setText("0");
  page->ApplyDelay();
  EXPECT_EQ(page->Interval(), 0xFFFFFFFFu);  // 0 changes nothing
  delay->setText("0.5");
  page->ApplyDelay();
  EXPECT_EQ(page->Interval(), 500u);

  // Another logger on the type 10 port: asked about until Cancel.
  int asked = 0;
  QString serialAsked;
  page->m_askOtherLogger = [&](const QString& serial) {
    serialAsked = serial;
    return ++asked < 2;
  };
  type10_->SetMemory(simdev::Type10Logger::MakeMemory(Type10Identity(0x77)));
  RunUntil([&] { return page->RunningCount() == 1; });
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(serialAsked.isEmpty());
  EXPECT_EQ(RowOf(*page, wizard, 10)->text(2), QString("Unavailable"));
  type2_->SetChannels({Flow(3900)});
  const QString b = Shown(wizard, 2, type2test::LinearValue(3900, 12), "l/m");
  RunUntil([&] { return RowOf(*page, wizard, 2)->text(2) == b; });
  EXPECT_EQ(RowOf(*page, wizard, 10)->text(2), QString("Unavailable"));
}

// A volts input whose range, limits and increment are whole volts shows its reading with
// the decimals its readings are listed with, not as "0 V" for 0.45 V.
TEST_F(ScanWizard, AVoltsReadingShowsTheDecimalsOfItsReadings) {
  constexpr uint16_t kCode = 367;  // 0.4499 V
  type2_->SetChannels({Flow(1000), wiztest::WholeVoltsInput(kCode)});
  CScanWiz wizard;
  CWizPage_ScanDisplay* page = Display(wizard);
  ASSERT_NE(page, nullptr);
  const CLogger* logger = nullptr;
  for (const CTaskCommWizDataItem& item : wizard.List().Items())
    if (item.GetProductType() == 2) logger = item.Device();
  ASSERT_NE(logger, nullptr);
  ASSERT_EQ(logger->SensorCount(), 2);
  // What the reading list shows its readings with: at least the record's two decimals.
  EXPECT_GE(logger->Sensor(1).Decimals, 2);
  const QString wanted = Shown(wizard, 2, kCode * 5.0 / 4079, "V", 1);
  // The first reading shown: the input holds its value.
  QString seen;
  RunUntil([&] {
    QTreeWidgetItem* row = RowOf(*page, wizard, 2, 1);
    seen = row != nullptr ? row->text(2) : QString();
    return seen.endsWith(" V");
  });
  EXPECT_EQ(seen.toStdString(), wanted.toStdString());
  wiztest::Shot(wizard, "scan-volts");
}

// What the rows say of the loggers and their sensors, grouping by grouping: in every
// grouping each sensor's description beside its name, where it has one; by logger, a root
// per serial number with the logger's description beside it; by the loggers'
// descriptions, a root per description (the one the logger keeps, "Greenhouse 4"); each
// logger's root with its product's picture.
TEST_F(ScanWizard, TheRowsNameTheLoggersAndSensorsAsGrouped) {
  struct Case {
    CWizPage_ScanDisplay::GroupBy mode;
    uint32_t type;
    bool root;  // the text of the sensor's root, else of the sensor's row
    int column;
    const char* text;
  };
  const Case cases[] = {{CWizPage_ScanDisplay::kNone, 2, false, 0, "Ext. Red"},
                        {CWizPage_ScanDisplay::kNone, 2, false, 1, "Flow"},
                        {CWizPage_ScanDisplay::kNone, 10, false, 1, ""},
                        {CWizPage_ScanDisplay::kLogger, 10, true, 0, "071A-2B3C"},
                        {CWizPage_ScanDisplay::kLogger, 10, true, 1, "Greenhouse 4"},
                        {CWizPage_ScanDisplay::kLogger, 2, true, 0, "7305-218"},
                        {CWizPage_ScanDisplay::kLogger, 2, true, 1, "Store 7"},
                        {CWizPage_ScanDisplay::kDescription, 10, true, 0, "Greenhouse 4"},
                        {CWizPage_ScanDisplay::kDescription, 2, true, 0, "Store 7"},
                        {CWizPage_ScanDisplay::kDescription, 2, false, 1, "Flow"},
                        {CWizPage_ScanDisplay::kLogger, 2, false, 1, "Flow"},
                        {CWizPage_ScanDisplay::kPort, 2, false, 1, "Flow"},
                        {CWizPage_ScanDisplay::kRange, 2, false, 1, "Flow"},
                        {CWizPage_ScanDisplay::kKind, 2, false, 1, "Flow"},
                        {CWizPage_ScanDisplay::kKind, 10, false, 1, ""}};
  CScanWiz wizard;
  CWizPage_ScanDisplay* page = Display(wizard);
  ASSERT_NE(page, nullptr);
  auto* group = qobject_cast<QComboBox*>(page->GetDlgItem(CWizPage_ScanDisplay::kIdGroupBy));
  const CBrenicImageList& images = settings_->m_productImages;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " type " << c.type << " column " << c.column);
    group->setCurrentIndex(group->findData(c.mode));
    QTreeWidgetItem* row = RowOf(*page, wizard, c.type);
    ASSERT_NE(row, nullptr);
    if (c.root) {
      row = row->parent();
      ASSERT_NE(row, nullptr);
      EXPECT_TRUE(SamePicture(row->icon(0), images.Icon(images.GetProductImageIndex(c.type))));
    }
    EXPECT_EQ(row->text(c.column).toStdString(), c.text);
  }
}

// The scan tree's sensor rows show their kind by its list position (1 temperature, 2
// humidity, 3 analogue, 4 thermocouple, 5 pulse counter): each kind has a picture of its
// own, apart from every product's.
TEST(ScanPictures, EveryKindHasAPictureOfItsOwn) {
  doctest::App();
  CBrenicImageList images;
  std::vector<QImage> seen;
  for (int position = 1; position <= 5; ++position) {
    EXPECT_LT(position, images.BaseIndex());
    const QImage picture = images.Image(position);
    EXPECT_FALSE(picture.isNull()) << position;
    for (const QImage& other : seen) EXPECT_NE(picture, other) << position;
    seen.push_back(picture);
  }
  for (int family = images.BaseIndex(); family < images.BaseIndex() + CBrenicImageList::kFamilyImages; ++family)
    for (const QImage& kind : seen) EXPECT_NE(images.Image(family), kind) << family;
  // For people to look at: every picture of the list in a row, four times their size.
  QLabel strip;
  QPixmap all(images.Count() * 64, 64);
  all.fill(Qt::white);
  {
    QPainter p(&all);
    for (int i = 0; i < images.Count(); ++i) p.drawImage(QRect(i * 64, 0, 64, 64), images.Image(i));
  }
  strip.setPixmap(all);
  strip.resize(all.size());
  wiztest::Shot(strip, "product-image-list");
}

// The loggers of the 0xA5 family and its sibling read their first channel now in the
// version reply: the tree follows it as it changes.
struct A5Case {
  const char* name;
  std::function<std::unique_ptr<wiztest::A5Rig>()> make;
};
void PrintTo(const A5Case& c, std::ostream* os) { *os << c.name; }

class A5Scan : public ScanPages, public ::testing::WithParamInterface<A5Case> {
 protected:
  void SetUp() override {
    ScanPages::SetUp();
    ForgetScanSettings();
    RememberedScanSettings().interval = 500;
    settings_->m_wTempScale = 1;
  }
  void TearDown() override {
    ScanPages::TearDown();
    ForgetScanSettings();
    rig_.reset();
  }
  std::unique_ptr<wiztest::A5Rig> rig_;
};

TEST_P(A5Scan, TheTreeFollowsTheFirstChannel) {
  rig_ = GetParam().make();
  rig_->Start(kComA, 0);
  if (HasFatalFailure()) return;
  const uint32_t type = rig_->Type();
  settings_->m_identifyOrder = {type};
  SetPorts({kComA});
  // Codes of table D whose tenths lie well inside their rounding.
  rig_->Sim(0).SetRawNow(140, 90);

  CScanWiz wizard;
  CWizPage_ScanDisplay* page = Display(wizard);
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(wizard.List().Items().size(), 1u);
  EXPECT_EQ(page->RunningCount(), 1);
  auto follows = [&](uint8_t code) {
    const QString wanted = Shown(wizard, type, a5test::TableDCelsius(code), QString::fromUtf8("°C"));
    QString seen;
    RunUntil([&] {
      QTreeWidgetItem* row = RowOf(*page, wizard, type);
      seen = row != nullptr ? row->text(2) : QString();
      return seen == wanted;
    });
    EXPECT_EQ(seen, wanted) << "code " << int{code};
  };
  follows(140);
  wiztest::Shot(wizard, std::string("scan-") + GetParam().name);
  rig_->Sim(0).SetRawNow(60, 90);
  follows(60);
  rig_->Sim(0).SetRawNow(200, 90);
  follows(200);
  EXPECT_EQ(page->RunningCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Types, A5Scan,
                         ::testing::Values(A5Case{"Type1", wiztest::MakeRig<wiztest::Type1Rig, wiztest::A5Rig>()},
                                           A5Case{"Type3", wiztest::MakeRig<wiztest::Type3Rig, wiztest::A5Rig>()},
                                           A5Case{"Type4", wiztest::MakeRig<wiztest::Type4Rig, wiztest::A5Rig>()}),
                         [](const auto& info) { return std::string(info.param.name); });

// The remembered choices: read from "Scan" (a grouping above 7 read as 7 and shown as
// the last mode), kept by the wizard and written back only when they changed.
TEST_F(ScanWizard, RemembersItsChoicesUnderScan) {
  {
    CRegistryKey key("Scan", CRegistryKey::kWriteAccess);
    key.WriteString("Prompt", "no");
    key.WriteDword("GroupBy", 9);
    key.WriteDword("Delay", 2500);
  }
  ForgetScanSettings();
  const SCAN_SETTINGS& read = RememberedScanSettings();
  EXPECT_EQ(read.GroupBy(), 7);
  EXPECT_EQ(read.interval, 2500u);
  EXPECT_EQ(read.flags & SCAN_SETTINGS::kPrompt, 0);
  {
    CScanWiz wizard;
    wizard.show();
    // No prompt: the wizard opens on the search.
    EXPECT_EQ(wizard.CurrentIndex(), 1);
    auto* search = qobject_cast<CWizPage_ScanLocate*>(wizard.CurrentPage());
    ASSERT_NE(search, nullptr);
    RunUntil([search] { return search->SearchDone(); });
    QCoreApplication::processEvents();
    wizard.Button(CTaskWizard::kIdNext)->click();
    auto* page = qobject_cast<CWizPage_ScanDisplay*>(wizard.CurrentPage());
    ASSERT_NE(page, nullptr);
    auto* group = qobject_cast<QComboBox*>(page->GetDlgItem(CWizPage_ScanDisplay::kIdGroupBy));
    EXPECT_EQ(group->currentData().toInt(), CWizPage_ScanDisplay::kDescription);
    group->setCurrentIndex(group->findData(CWizPage_ScanDisplay::kPort));
    wizard.Button(CTaskWizard::kIdBack)->click();
  }
  CRegistryKey key("Scan", CRegistryKey::kReadAccess);
  EXPECT_EQ(key.ReadDword("GroupBy", 0), 1u);
  EXPECT_EQ(key.ReadDword("Delay", 0), 2500u);
  EXPECT_EQ(key.ReadYesNo("Prompt", 1), 0);
}

}  // namespace
