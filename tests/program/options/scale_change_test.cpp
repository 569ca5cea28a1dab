// A new temperature scale applied on the General page: every live logger reads its
// configuration and readings again in the new scale, and every open document rebuilds
// and tells its views (hint 4); a change of the status bar alone reloads nothing. A zone
// chosen on the Time Zone page reaches every open document through its views.
#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QMainWindow>
#include <QStatusBar>

#include <gtest/gtest.h>

#include "program/document/brenic_doc.h"
#include "program/document/logger.h"
#include "program/document/logger_list.h"
#include "program/document/sensor_units.h"
#include "program/framework/doc_template.h"
#include "program/framework/view.h"
#include "program/framework/win_app.h"
#include "program/graph/graph_view.h"
#include "program/options/date_time_pages.h"
#include "program/options/general_pages.h"
#include "program/reports/report_views.h"
#include "program/controls/list_ctrl.h"
#include "tests/program/document/document_test_support.h"
#include "tests/program/options/options_test_support.h"

namespace {

constexpr unsigned kCom = 74;

class HintView : public fw::CView {
 public:
  void OnUpdate(fw::CView*, long hint) override { hints.push_back(hint); }
  std::vector<long> hints;
};

class ScaleApp : public fw::CWinApp {};

struct ScaleChangeTest : ::testing::Test {
  ScaleChangeTest() {
    doctest::App();
    app.AddDocTemplate(std::make_unique<fw::CDocTemplate>(
        112, "Compact", [] { return std::make_unique<CBrenicDoc>(); }, nullptr, [] { return new HintView(); }));
  }
  ~ScaleChangeTest() override { app.CloseAllDocuments(); }

  // A document of the file's logger, in the application's template, with a view.
  CBrenicDoc* Open(const std::string& path, HintView& view) {
    auto* doc = dynamic_cast<CBrenicDoc*>(app.DocTemplates().front()->CreateNewDocument());
    EXPECT_NE(doc, nullptr);
    if (doc == nullptr) return nullptr;
    EXPECT_TRUE(doc->OnOpenDocument(QString::fromStdString(path)));
    doc->AddView(&view);
    return doc;
  }
  static double FirstValue(CLogger* logger) {
    const CHANNEL_DATA* data = logger->ChannelData(0);
    return data != nullptr && data->count > 0 ? static_cast<READING_ENTRY*>(data->entries)[0].value : -999.0;
  }

  doctest::BoundLibrary library;
  doctest::EnglishTexts texts;
  doctest::TestSettings settings{1};
  doctest::TempFolder folder;
  ScaleApp app;
};

TEST_F(ScaleChangeTest, ANewScaleReloadsTheLiveLoggersAndRedrawsTheViews) {
  doctest::Type13File file = doctest::ColdRoomTrip(0, 12);
  doctest::WriteType13File(file, kCom, folder.File("cold.lcf"));
  if (HasFatalFailure()) return;
  HintView view;
  CBrenicDoc* doc = Open(file.path, view);
  ASSERT_NE(doc, nullptr);
  CLogger* logger = doc->Logger(0);
  ASSERT_EQ(GetLoggerList().Size(), 1);
  ASSERT_EQ(logger->ChannelData(0)->unit, kUnitCelsius);
  const double celsius = FirstValue(logger);

  QMainWindow frame;
  frame.statusBar()->setObjectName(QString::number(COptionsGeneralPropPage::kStatusBarId));
  opttest::OnePageSheet<COptionsGeneralPropPage> sheet(&frame);
  sheet.Show();

  // The status bar alone: no reload, no hint.
  sheet.Item<QCheckBox>(COptionsGeneralPropPage::kStatusBarBox)->click();
  ASSERT_TRUE(sheet.sheet().Apply());
  EXPECT_TRUE(view.hints.empty());
  EXPECT_EQ(logger->ChannelData(0)->unit, kUnitCelsius);

  auto* scale = sheet.Item<QComboBox>(COptionsGeneralPropPage::kScaleCombo);
  scale->setCurrentIndex(scale->findData(2));
  emit scale->activated(scale->currentIndex());
  ASSERT_TRUE(sheet.sheet().Apply());
  EXPECT_EQ(settings->m_wTempScale, 2);
  EXPECT_EQ(logger->ChannelData(0)->unit, kUnitFahrenheit);
  EXPECT_NEAR(FirstValue(logger), celsius * 1.8 + 32.0, 0.05);
  EXPECT_EQ(view.hints, (std::vector<long>{hint::kSettings}));

  // Applying the same scale again reloads nothing.
  ASSERT_TRUE(sheet.sheet().Apply());
  EXPECT_EQ(view.hints.size(), 1u);
  doc->RemoveView(&view);
}

TEST_F(ScaleChangeTest, AZoneChosenInTheOptionsGoesToEveryOpenDocument) {
  opttest::InstalledZones zones;
  doctest::Type13File file = doctest::ColdRoomTrip(0, 12);
  doctest::WriteType13File(file, kCom, folder.File("cold.lcf"));
  if (HasFatalFailure()) return;
  HintView hints;
  CBrenicDoc* graphed = Open(file.path, hints);
  ASSERT_NE(graphed, nullptr);
  CGraph2DLineView graph;
  graphed->AddView(&graph);
  graph.OnInitialUpdate();
  auto* listed = dynamic_cast<CBrenicDoc*>(app.DocTemplates().front()->CreateNewDocument());
  ASSERT_NE(listed, nullptr);
  ASSERT_TRUE(listed->OnOpenDocument(QString::fromStdString(file.path)));
  CReadingListView list;
  listed->AddView(&list);
  list.OnInitialUpdate();
  const int before = graphed->ZoneIndex();

  opttest::OnePageSheet<COptionsTimeZonePropPage> sheet;
  sheet.Show();
  const int amsterdam = 3;
  auto* zoneList = sheet.Item<CCheckListCtrl>(COptionsTimeZonePropPage::kZoneList);
  zoneList->Toggle(amsterdam);
  ASSERT_TRUE(sheet.sheet().Apply());

  ASSERT_NE(before, amsterdam);
  EXPECT_EQ(graphed->ZoneIndex(), amsterdam);
  EXPECT_EQ(listed->ZoneIndex(), amsterdam);
  EXPECT_EQ(graphed->GetTimeZoneBias(), graphed->Daylight() ? -120 : -60);
  // The document's new zone is told to its views once, as a settings change.
  EXPECT_EQ(std::count(hints.hints.begin(), hints.hints.end(), hint::kSettings), 1);
  graphed->RemoveView(&graph);
  graphed->RemoveView(&hints);
  listed->RemoveView(&list);
}

}  // namespace
