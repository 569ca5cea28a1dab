// Every dialog and sheet of the running program, opened as a user opens it (its command,
// or the pane or page that opens it), on the small screens of laptops at scale 1 and 2:
// the window lies inside the screen, every text on it (each page of a sheet) can be read
// in full, and F1 there opens a help topic of its own. The task wizards and their pages
// are the wizard tests' (wizard_pages_on_screen_test). One program start per test process.
#include <QApplication>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "program/binding/user_calculation.h"
#include "program/controls/command_ids.h"
#include "program/controls/logon_dialogs.h"
#include "program/controls/property_sheet_ex.h"
#include "program/document/brenic_doc.h"
#include "program/document/logger.h"
#include "program/document_ui/device_prop_dialogs.h"
#include "program/document_ui/document_classes.h"
#include "program/document_ui/edit_sync_dlg.h"
#include "program/document_ui/file_access_dialog.h"
#include "program/document_ui/print_status_dialog.h"
#include "program/document_ui/user_def_calcs_dlg.h"
#include "program/framework/doc_template.h"
#include "program/framework/help_window.h"
#include "program/graph/graph_data.h"
#include "program/graph/graph_view.h"
#include "program/options/general_pages.h"
#include "program/options/options_sheet.h"
#include "program/options/save_file_dialog.h"
#include "program/reports/refrigeration_index.h"
#include "program/reports/report_views.h"
#include "program/reports/shelf_life_dialog.h"
#include "program/shell/brenic_app.h"
#include "program/shell/main_frame.h"
#include "program/shell/product_support_dlg.h"
#include "program/shell/select_window_dlg.h"
#include "tests/program/document/document_test_support.h"
#include "tests/program/options/running_trip.h"
#include "tests/program/window_checks.h"

namespace {

using progtest::SmallScreen;

// The checks of one window as it shows now: on the screen, its texts, its help.
void CheckWindow(const fw::CHelpFile& help, QWidget& window, const std::string& what) {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  progtest::Shot(window, what);
  progtest::ExpectOnScreen(window, what);
  progtest::ExpectPagesNotScrolledSideways(window, what);
  progtest::ExpectTextsFit(window, what);
  progtest::ExpectMnemonicsDistinct(window, what);
  progtest::ExpectHelpTopic(help, window, what);
}

// A sheet page by page (the program's sheets, and the document's sheets of tabs).
void CheckEveryPage(const fw::CHelpFile& help, QWidget& window, const std::string& what) {
  if (auto* sheet = qobject_cast<CMyPropertySheet*>(&window)) {
    for (int i = 0; i < sheet->GetPageCount(); ++i) {
      ASSERT_TRUE(sheet->SetActivePage(i)) << what;
      const std::string page = what + " > " + sheet->GetPage(i)->Caption().toStdString();
      CheckWindow(help, window, page);
      // F1 anywhere on the sheet, its tabs too, asks for the page's topic (or the one
      // topic of a sheet that has one for all its pages).
      if (QTabBar* tabs = window.findChild<QTabBar*>()) {
        EXPECT_EQ(fw::HelpIdOf(tabs), fw::HelpIdOf(sheet->GetPage(i)));
      }
    }
    return;
  }
  if (auto* tabs = window.findChild<QTabWidget*>()) {
    for (int i = 0; i < tabs->count(); ++i) {
      tabs->setCurrentIndex(i);
      CheckWindow(help, window, what + " > " + tabs->tabText(i).toStdString());
    }
    return;
  }
  CheckWindow(help, window, what);
}

// Runs `open`, which shows a modal dialog; once it shows, `check` looks at it and it is
// cancelled. False when no dialog came.
bool WhileModal(const std::function<void()>& open, const std::function<void(QWidget&)>& check) {
  bool seen = false;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (modal == nullptr || !modal->isVisible() || seen) return;
    seen = true;
    check(*modal);
    modal->reject();
    // A question that must be answered (the first start's products) ends all the same.
    if (modal->isVisible()) modal->done(QDialog::Rejected);
  });
  poll.start();
  open();
  return seen;
}

class WindowsOnScreen : public ::testing::TestWithParam<SmallScreen>, protected opttest::RunningTrip {
 protected:
  void SetUp() override {
    VELMORA_ON_SMALL_SCREEN(GetParam());
    StartWithTrip();
    if (HasFatalFailure()) return;
    frame_->showMaximized();
    // The trip as a line graph.
    doc_ = OpenTrip(kLineGraphViewType);
    ASSERT_NE(doc_, nullptr);
    help_ = progtest::EnglishHelp();
  }
  void TearDown() override { StopProgram(); }

  // Command `id` of the main window, with the trip opened anew in a view of `viewType`
  // (0: as it is).
  void Command(int id, uint32_t viewType = 0) {
    if (viewType != 0) OpenTrip(viewType);
    QCoreApplication::processEvents();
    frame_->UpdateCommandUI();
    ASSERT_TRUE(frame_->CommandAction(id)->isEnabled()) << id;
    frame_->CommandAction(id)->trigger();
  }
  void Look(const std::string& what, const std::function<void()>& open) {
    EXPECT_TRUE(WhileModal(open, [&](QWidget& window) { CheckEveryPage(*help_, window, what); })) << what;
  }

  CBrenicDoc* doc_ = nullptr;
  std::shared_ptr<const fw::CHelpFile> help_;
};

TEST_P(WindowsOnScreen, TheProgramsSheetsAndDialogsFitAndReadInFull) {
  Look("Options", [&] { Command(cmd::kOptions); });
  Look("Customise Graph", [&] { Command(cmd::kCustomiseGraph, kLineGraphViewType); });
  Look("Report", [&] { Command(cmd::kCustomiseReport, 0x102); });
  Look("File Properties", [&] { Command(cmd::kFileProperties); });
  Look("Digital Signatures", [&] { Command(cmd::kDigitalSignatures); });
  Look("About", [&] { Command(cmd::kAbout); });
  Look("Tip of the Day", [&] { Command(cmd::kTipOfDay); });
  Look("Save As", [&] { Command(cmd::kFileSaveAs); });
  Look("Print Setup", [&] { Command(cmd::kPrintSetup); });
  // The dialogs that the panes, the document and the start-up open.
  QWidget* parent = frame_;
  Look("Product support", [&] { CProductSupportDlg(parent).DoModal(); });
  const QStringList windows = {QStringLiteral("Cold room 3 - Line Graph"), QStringLiteral("Cold room 3 - Statistics")};
  Look("More Windows", [&] { CSelectWindowDlg(windows, 0, parent).DoModal(); });
  Look("Logger properties", [&] { CLoggerPropDlg(doc_->Logger(0), parent).DoModal(); });
  Look("Synchronise trips", [&] { CEditSyncDlg(doc_->Selection(), parent).DoModal(); });
  char password[32] = {};
  Look("File access", [&] { CFileAccessDialog(QString::fromStdString(TripFile()), password, 16, parent).DoModal(); });
  Look("Printing", [&] { CPrintStatusDialog(parent).DoModal(); });
  Look("Shelf life", [&] { CShelfLifeDlg(parent).DoModal(); });
  Look("Refrigeration index", [&] { CRefrigerationIndexDlg(parent).DoModal(); });
  CUserCalculation calculation{1};
  Look("Calculated value", [&] { CUserDefCalcsDlg(calculation, parent).DoModal(); });
  Look("Log on", [&] { CLogonDlg(app_->UserSession(), parent).DoModal(); });
  Look("Change password", [&] { CUserPasswordDlg(app_->UserSession(), parent).DoModal(); });
  const LoggerIdentity identity{QStringLiteral("Cold room 3"), QStringLiteral("0721045A"), QStringLiteral("V13-1")};
  Look("Password required", [&] { CConfirmPassword(doc_->Logger(0), identity, password, sizeof password, 0, parent).DoModal(); });
  // The folder picker of the File page, whose topic it shares.
  COptionsFilePropPage filePage;
  Look("Folder", [&] { CPathDialog(&filePage).exec(); });
}

TEST_P(WindowsOnScreen, TheHelpWindowFitsBesideTheProgram) {
  Command(cmd::kHelpFinder);
  fw::CHelpWindow* window = app_->HelpWindow();
  ASSERT_NE(window, nullptr);
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  progtest::Shot(*window, "Help");
  progtest::ExpectOnScreen(*window, "Help");
  progtest::ExpectTextsFit(*window, "Help");
}

INSTANTIATE_TEST_SUITE_P(Laptops, WindowsOnScreen, ::testing::ValuesIn(progtest::kSmallScreens),
                         progtest::SmallScreenName);

}  // namespace
