// What the wizard tests on small screens share: the checks of a wizard page (on the
// screen, its texts in full, its help topic, and a heading that no longer tells of work
// once the work is done) and the user's way through a wizard.
#pragma once

#include <QCoreApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QString>
#include <QTabBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "program/binding/resource_module.h"
#include "program/controls/list_ctrl.h"
#include "program/framework/help_file.h"
#include "program/framework/page_scroller.h"
#include "program/wizards/get_progress_page.h"
#include "program/wizards/get_reset_page.h"
#include "program/wizards/locate_page.h"
#include "program/wizards/prog_logger_upload_page.h"
#include "program/wizards/search_page.h"
#include "program/wizards/task_wizard.h"
#include "tests/program/tasks/task_test_support.h"
#include "tests/program/window_checks.h"

namespace wiztest {

// The texts that say a page's work is going on or that the user must wait.
inline std::vector<QString> WorkGoingOnTexts() {
  std::vector<QString> texts;
  for (uint32_t id : {1512u, 1612u, 1615u, 1618u, 1845u, 1594u, 1596u, 1598u}) texts.push_back(DisplayText(id).trimmed());
  return texts;
}

// Whether the page of `wizard` has finished what it does on its own (a search, downloads,
// restarts, uploads).
inline bool Settled(const CTaskWizard& wizard) {
  const CWizardPage* page = wizard.CurrentPage();
  if (const auto* search = qobject_cast<const CSearchPage*>(page)) return search->SearchDone();
  if (const auto* download = qobject_cast<const CWizPage_GetProgress*>(page)) return !download->Running();
  if (const auto* restart = qobject_cast<const CWizPage_GetFinish*>(page)) return !restart->Running();
  if (const auto* upload = qobject_cast<const CWizPage_ProgLoggerUpload*>(page)) return !upload->Running();
  return true;
}

// The wizard is as large as its page and its tabs want, or as large as the screen leaves
// room for: the page needs no scroll bar for its own controls and no tab is cut behind
// the tab bar's arrows.
inline void ExpectPageFits(const CTaskWizard& wizard, const std::string& what) {
  const QWidget* page = wizard.CurrentPage();
  const auto* area = wizard.findChild<const fw::CPageScroller*>();
  if (page == nullptr || area == nullptr) return;
  const QRect room = wizard.screen()->availableGeometry();
  const QRect frame = wizard.frameGeometry();
  // A dimension the screen leaves no more room in may scroll.
  const bool wide = frame.width() < room.width();
  const bool tall = frame.height() < room.height();
  const QSize hint = page->sizeHint();
  const QSize shown = area->viewport()->size();
  if (wide) {
    EXPECT_GE(shown.width(), hint.width()) << what << ": the page wants " << hint.width() << " pixels, its wizard gives it "
                                           << shown.width();
    EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0) << what << ": the page scrolls sideways";
    const QTabBar* tabs = wizard.Tabs();
    EXPECT_GE(tabs->width(), tabs->sizeHint().width())
        << what << ": the tabs want " << tabs->sizeHint().width() << " pixels, the wizard gives them " << tabs->width();
  }
  if (tall) {
    const int wanted = page->hasHeightForWidth() ? page->heightForWidth(shown.width()) : hint.height();
    EXPECT_GE(shown.height(), std::max(wanted, page->minimumSizeHint().height()))
        << what << ": the page wants " << wanted << " pixels high, its wizard gives it " << shown.height();
    EXPECT_EQ(area->verticalScrollBar()->maximum(), 0) << what << ": the page scrolls";
  }
}

class PagesOnScreen {
 public:
  PagesOnScreen() : help_(progtest::EnglishHelp()) {}

  // The checks of `window` as it shows now.
  void Check(QWidget& window, const std::string& what) const {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    progtest::Shot(window, what);
    progtest::ExpectOnScreen(window, what);
    progtest::ExpectPagesNotScrolledSideways(window, what);
    progtest::ExpectTextsFit(window, what);
    progtest::ExpectMnemonicsDistinct(window, what);
    progtest::ExpectHelpTopic(*help_, window, what);
  }
  // A wizard's page once its work is done, and its heading.
  void CheckPage(CTaskWizard& wizard, const std::string& what) const {
    Check(wizard, what);
    ExpectPageFits(wizard, what);
    const QString heading = wizard.GetDlgItem(CTaskWizard::kIdTitle)->property("plainTitle").toString();
    for (const QString& going : WorkGoingOnTexts()) {
      EXPECT_FALSE(heading.contains(going)) << what << ": the work is done, but the heading says \""
                                            << going.toStdString() << "\"";
    }
  }
  // Shows the wizard and goes through it as a user: each page's work to its end, every
  // device found ticked, Next until the last page (which is not left); `onPage` looks
  // further at each page. `messages` are those the program has shown, for a page that
  // keeps the user.
  void Walk(CTaskWizard& wizard, const std::string& name, const std::vector<QString>& messages,
            const std::function<void(CTaskWizard&, const std::string&)>& onPage = {}) const {
    wizard.m_askPassword = [](CLogger*, int, char* buffer, size_t size, QWidget*) {
      std::memset(buffer, 0, size);
      return true;
    };
    wizard.show();
    for (int guard = 0; guard < 16 && wizard.isVisible(); ++guard) {
      tasktest::RunUntil([&wizard] { return Settled(wizard); });
      if (auto* search = qobject_cast<CWizPage_Locate*>(wizard.CurrentPage())) {
        for (int row = 0; row < search->List()->GetItemCount(); ++row) {
          if (search->List()->GetCheckState(row) == 0) search->List()->Toggle(row);
        }
      }
      QCoreApplication::processEvents();
      const std::string what = name + " > " + std::to_string(wizard.CurrentIndex()) + " " +
                               wizard.Tabs()->tabText(wizard.Tabs()->currentIndex()).remove('&').toStdString();
      CheckPage(wizard, what);
      if (onPage) onPage(wizard, what);
      QCoreApplication::processEvents();
      QPushButton* next = wizard.Button(CTaskWizard::kIdNext);
      const int16_t before = wizard.CurrentIndex();
      if (!next->isEnabled() || before >= wizard.GetLastPageIndex()) break;
      next->click();
      QCoreApplication::processEvents();
      if (wizard.CurrentIndex() == before) {
        ADD_FAILURE() << what << ": Next stays on the page: " << (messages.empty() ? QString() : messages.back()).toStdString();
        break;
      }
    }
  }
  // Every tab of a wizard that works in memory (no search, nothing running).
  void EveryTab(CTaskWizard& wizard, const std::string& name) const {
    wizard.show();
    for (int tab = 0; tab < wizard.TabCount(); ++tab) {
      wizard.SetActivePage(wizard.GetTabPageIndex(tab), wizard.CurrentIndex());
      CheckPage(wizard, name + " > " + wizard.Tabs()->tabText(tab).remove('&').toStdString());
    }
  }

 private:
  std::shared_ptr<const fw::CHelpFile> help_;
};

}  // namespace wiztest
