// What the wizards show while they work, taken frame by frame from a simulated logger
// that waits before each answer until the test has looked at the page: the download's
// bar stays short of its end while the logger still has exchanges to answer, moves
// through the last of them and ends full with the row's result, in the first run and in
// Download Again; the restart's bar and row show the restart as it goes on. A logger
// that cannot take part in a task is shown with a cross in its box, as the search pages
// say.
#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "program/controls/check_states.h"
#include "program/controls/list_ctrl.h"
#include "program/controls/progress_bar.h"
#include "program/controls/tree_ctrl.h"
#include "program/wizards/locate_page.h"
#include "program/wizards/rearm_wizard.h"
#include "program/wizards/scan_wizard.h"
#include "tests/devicelib/support/quick_profile.h"
#include "tests/program/wizards/held_frames.h"
#include "tests/program/wizards/wizard_test_support.h"

namespace {

using wiztest::RunUntil;

constexpr unsigned kCom = 74;
constexpr int kWaiting = 8;

// What the page showed at one frame: the bar, and the device's row.
struct Look {
  int32_t position;
  int32_t maximum;
  int state;
  QString result;
};

std::ostream& operator<<(std::ostream& out, const Look& look) {
  return out << look.position << "/" << look.maximum << " state " << look.state << " '" << look.result.toStdString()
             << "'";
}

std::string Trace(const std::vector<Look>& looks) {
  std::ostringstream text;
  for (const Look& look : looks) text << look << "\n";
  return text.str();
}

class WorkShown : public wiztest::WizardFixture {
 protected:
  void SetUp() override {
    WizardFixture::SetUp();
    // The logger waits for the test before each answer: the replies may come late.
    COMM_PROFILE patient = testsupport::QuickProfile(12, 3, 3000, 60);
    patient.Tx2RxDelayCount = 3;
    ASSERT_EQ(SetStoredProfile(patient, 12, COMM_KIND_SERIAL), 1);
    trip_ = doctest::ColdRoomTrip(1, 90);  // type 14
    sim_ = AddLogger(kCom, trip_.config, trip_.codes);
    settings_->m_identifyOrder = {14};
    SetPorts({kCom});
  }

  // The download's bar and row at every frame of the run that `start` begins, then once
  // the run has ended.
  std::vector<Look> Downloads(CDownloadWiz& wizard, const std::function<void()>& start, Look& end) {
    std::vector<Look> looks;
    wiztest::HeldFrames held(*sim_);
    start();
    auto* page = qobject_cast<CWizPage_GetProgress*>(wizard.CurrentPage());
    if (page == nullptr) return looks;
    auto look = [page] {
      QTreeWidgetItem* row = page->Tree()->topLevelItem(0);
      return Look{page->Bar()->GetPos(), page->Bar()->Read().maximum, CCheckTreeCtrl::GetCheckState(row), row->text(3)};
    };
    held.LookAt(page->ProgressTimer(), [&] { looks.push_back(look()); });
    RunUntil([page] { return !page->Running() && page->AgainButton()->isEnabled(); });
    held.Stop();
    QCoreApplication::processEvents();
    end = look();
    return looks;
  }

  doctest::Type13File trip_;
  simdev::Type13Logger* sim_ = nullptr;
};

// At every exchange the row waits with its clock and no result, and the bar stands short
// of its end and never goes back; once the task has ended the bar is full and the row
// shows its success.
void ExpectShownAsItGoes(const std::vector<Look>& looks, const Look& end) {
  SCOPED_TRACE(Trace(looks));
  ASSERT_GE(looks.size(), 6u);
  for (size_t i = 0; i < looks.size(); ++i) {
    EXPECT_EQ(looks[i].state, kWaiting) << looks[i];
    EXPECT_TRUE(looks[i].result.isEmpty()) << looks[i];
    EXPECT_LT(looks[i].position, looks[i].maximum) << looks[i];
    if (i > 0) {
      EXPECT_GE(looks[i].position, looks[i - 1].position) << i;
    }
  }
  // The last exchanges (the check that the same logger is still there) move the bar.
  const size_t n = looks.size();
  EXPECT_LT(looks[n - 3].position, looks[n - 2].position);
  EXPECT_LT(looks[n - 2].position, looks[n - 1].position);
  EXPECT_EQ(end.position, end.maximum) << end;
  EXPECT_EQ(end.state, 9) << end;
  EXPECT_EQ(end.result, QString("Success"));
}

TEST_F(WorkShown, TheDownloadsBarIsFullOnlyWhenItsLastExchangeIsAnswered) {
  CDownloadWiz wizard;
  wiztest::KeptLoggers kept(wizard);
  ASSERT_NE(Search(wizard), nullptr);
  ASSERT_EQ(wizard.List().Items().size(), 1u);
  ASSERT_EQ(wizard.List().Items()[0].CheckState(), 1);

  Look end{};
  std::vector<Look> looks = Downloads(wizard, [&wizard] { wizard.Button(CTaskWizard::kIdNext)->click(); }, end);
  ASSERT_NE(qobject_cast<CWizPage_GetProgress*>(wizard.CurrentPage()), nullptr);
  {
    SCOPED_TRACE("first run");
    ExpectShownAsItGoes(looks, end);
  }

  auto* page = qobject_cast<CWizPage_GetProgress*>(wizard.CurrentPage());
  looks = Downloads(wizard, [page] { page->AgainButton()->click(); }, end);
  SCOPED_TRACE("Download Again");
  ExpectShownAsItGoes(looks, end);
}

// The restart of the type 14 logger, frame by frame: the row waits with its clock while
// the bar moves on with the exchanges, and ends full with the row's result.
TEST_F(WorkShown, TheRestartsBarAndRowShowTheRestartAsItGoes) {
  CRearmWiz wizard;
  ASSERT_NE(Search<CWizPage_RearmLocate>(wizard), nullptr);
  ASSERT_EQ(wizard.List().Items().size(), 1u);
  ASSERT_EQ(wizard.List().Items()[0].CheckState(), 1);  // no password: checked at once
  wizard.Button(CTaskWizard::kIdNext)->click();
  auto* reset = qobject_cast<CWizPage_RearmReset*>(wizard.CurrentPage());
  ASSERT_NE(reset, nullptr);
  qobject_cast<QRadioButton*>(reset->GetDlgItem(CWizPage_GetReset::kIdWait))->setChecked(true);
  QCoreApplication::processEvents();

  std::vector<Look> looks;
  Look end{};
  {
    wiztest::HeldFrames held(*sim_);
    wizard.Button(CTaskWizard::kIdNext)->click();
    auto* upload = qobject_cast<CWizPage_RearmUpload*>(wizard.CurrentPage());
    ASSERT_NE(upload, nullptr);
    auto look = [upload] {
      return Look{upload->Bar()->GetPos(), upload->Bar()->Read().maximum, upload->List()->GetCheckState(0),
                  upload->List()->GetItemText(0, 2)};
    };
    held.LookAt(upload->ProgressTimer(), [&] { looks.push_back(look()); });
    RunUntil([upload] { return !upload->Running(); });
    held.Stop();
    QCoreApplication::processEvents();
    end = look();
  }
  ExpectShownAsItGoes(looks, end);
  // The restart moves the bar from its first exchange on.
  for (size_t i = 1; i < looks.size(); ++i) EXPECT_GT(looks[i].position, looks[i - 1].position) << i;
}

// Whether the box of `item` shows a cross: the middle and both diagonals of its state
// image are drawn dark, as neither an empty box nor a tick is.
bool DrawsACross(QTreeWidget& view, QTreeWidgetItem* item) {
  const QPixmap shot = view.viewport()->grab();
  const QImage image = shot.toImage();
  const qreal ratio = shot.devicePixelRatio();
  const QRect row = view.visualItemRect(item);
  // The state image stands 2 pixels into the row, centred on it.
  const QPoint box(row.left() + 2, row.top() + (row.height() - kStateImageSize) / 2);
  // The pixels of the state image whose middles lie on its diagonals.
  for (const QPoint& at : {QPoint(8, 8), QPoint(6, 6), QPoint(10, 10), QPoint(9, 6), QPoint(6, 9)}) {
    const QPointF centre = (QPointF(box + at) + QPointF(0.5, 0.5)) * ratio;
    const QPoint pixel(static_cast<int>(centre.x()), static_cast<int>(centre.y()));
    if (QColor(image.pixel(pixel)).lightness() > 128) return false;
  }
  return true;
}

using CrossedBoxes = wiztest::WizardFixture;

// The download's search: a logger without readings.
TEST_F(CrossedBoxes, ALoggerWithoutReadingsIsCrossedInTheDownloadsSearch) {
  AddLogger(kCom, doctest::ColdRoomTrip(1, 0).config, {});
  AddLogger(kCom + 1, doctest::ColdRoomTrip(0, 12).config, doctest::ColdRoomTrip(0, 12).codes);
  SetPorts({kCom, kCom + 1});
  CDownloadWiz wizard;
  CWizPage_GetLocate* search = Search(wizard);
  ASSERT_NE(search, nullptr);
  ASSERT_EQ(search->Tree()->topLevelItemCount(), 2);
  for (int i = 0; i < 2; ++i) {
    QTreeWidgetItem* entry = search->Tree()->topLevelItem(i);
    const bool empty = entry->text(2) == QString("0 Readings");
    EXPECT_EQ(CCheckTreeCtrl::GetCheckState(entry), empty ? 3 : 1);
    EXPECT_EQ(DrawsACross(*search->Tree(), entry), empty) << i;
  }
  wiztest::Shot(wizard, "crossed-download-search");
}

// Show Current Readings' search: a logger whose type shows no current readings.
TEST_F(CrossedBoxes, ALoggerThatShowsNoCurrentReadingsIsCrossedInTheScansSearch) {
  ForgetScanSettings();
  AddLogger(kCom, doctest::ColdRoomTrip(1, 12).config, doctest::ColdRoomTrip(1, 12).codes);
  SetPorts({kCom});
  CScanWiz wizard;
  auto* search = Search<CWizPage_ScanLocate>(wizard);
  ASSERT_NE(search, nullptr);
  ASSERT_EQ(search->List()->GetItemCount(), 1);
  EXPECT_EQ(search->List()->GetCheckState(0), 3);
  EXPECT_TRUE(DrawsACross(*search->List(), search->List()->GetItem(0)));
  wiztest::Shot(wizard, "crossed-scan-search");
  ForgetScanSettings();
}

}  // namespace
