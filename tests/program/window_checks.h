// What every window of the program owes a user on a small screen, as tests check it: the
// whole window on the screen (the part of it that panels leave free), every text of its
// labels, boxes, buttons, tabs and list columns readable in full, and a help topic with a
// title of its own. The screens are those of small laptops: 1280 x 800 at scale 1 and
// 1600 x 1000 at scale 2; each runs in a test process of its own (its application is made
// for that screen), and a test that finds the application already on another screen runs
// itself again alone.
#pragma once

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTreeView>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <string>

#include "program/framework/context_help.h"
#include "program/framework/help_file.h"
#include "program/framework/page_scroller.h"
#include "tests/program/offscreen_app.h"
#include "tests/program/window_shot.h"

namespace progtest {

struct SmallScreen {
  const char* name;
  ScreenSetup setup;
};

inline constexpr SmallScreen kSmallScreens[] = {
    {"Laptop1x", {1280, 800, 1}},
    {"Laptop2x", {1600, 1000, 2}},
};

inline std::string SmallScreenName(const ::testing::TestParamInfo<SmallScreen>& info) { return info.param.name; }
inline void PrintTo(const SmallScreen& screen, std::ostream* out) { *out << screen.name; }

// Runs the current test again in a process of its own (this program, filtered to it);
// true when it passed there.
inline bool RunThisTestAlone() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string(info->test_suite_name()) + "." + info->name();
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  return std::system(("'" + self + "' --gtest_filter='" + filter + "'").c_str()) == 0;
}

// Makes the application of this process run on `screen`: true when it does. False when
// an application on another screen runs here already; the test has then run in a process
// of its own, and `passedAlone` says whether it passed there.
inline bool OnSmallScreen(const SmallScreen& screen, bool& passedAlone) {
  if (!UseScreen(screen.setup)) {
    passedAlone = RunThisTestAlone();
    return false;
  }
  const QRect available = QApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(available.width() * screen.setup.scale, screen.setup.width);
  EXPECT_EQ(available.height() * screen.setup.scale, screen.setup.height);
  return true;
}

// In a fixture's SetUp: the test goes on in this process on `screen`, or, when this
// process shows another screen, ends here with what it did in a process of its own.
#define VELMORA_ON_SMALL_SCREEN(screen)                                               \
  do {                                                                                \
    bool passedAlone = false;                                                         \
    if (!::progtest::OnSmallScreen((screen), passedAlone)) {                          \
      if (!passedAlone) GTEST_FAIL() << "failed in a process of its own";             \
      GTEST_SKIP() << "passed in a process of its own";                               \
    }                                                                                 \
  } while (false)

inline std::string Describe(const QWidget* widget) {
  std::string out = widget->metaObject()->className();
  if (!widget->objectName().isEmpty()) out += " " + widget->objectName().toStdString();
  return out;
}

// The window (its frame, with whatever decoration the platform gives it) lies inside the
// free part of its screen.
inline void ExpectOnScreen(const QWidget& window, const std::string& what) {
  const QRect available = window.screen()->availableGeometry();
  const QRect frame = window.frameGeometry();
  EXPECT_TRUE(available.contains(frame)) << what << ": the window " << frame.x() << "," << frame.y() << " "
                                         << frame.width() << "x" << frame.height() << " is not inside the screen's "
                                         << available.width() << "x" << available.height();
}

// The pages of a sheet or wizard may scroll up and down on a small screen, never sideways:
// each is as wide as its window leaves it.
inline void ExpectPagesNotScrolledSideways(const QWidget& window, const std::string& what) {
  for (const fw::CPageScroller* area : window.findChildren<const fw::CPageScroller*>()) {
    if (!area->isVisibleTo(&window)) continue;
    EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0)
        << what << ": the page is " << area->horizontalScrollBar()->maximum() << " pixels wider than its window";
  }
}

namespace detail {

// A control's text as drawn: without the mnemonic marks.
inline QString Drawn(QString text) {
  text.replace(QLatin1String("&&"), QLatin1String("\x01"));
  text.remove(QLatin1Char('&'));
  text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
  return text;
}

inline int WidestLine(const QFontMetrics& metrics, const QString& text) {
  int widest = 0;
  for (const QString& line : text.split(QLatin1Char('\n'))) widest = std::max(widest, metrics.horizontalAdvance(line));
  return widest;
}

inline void ExpectLabelFits(const QLabel& label, const std::string& where) {
  if (label.text().isEmpty()) return;
  const QRect room = label.contentsRect();
  if (label.wordWrap() || Qt::mightBeRichText(label.text())) {
    // Wrapped: every line of it within the label's height.
    EXPECT_LE(label.heightForWidth(label.width()), label.height())
        << where << ": the lines of \"" << label.text().toStdString() << "\" are cut off";
    return;
  }
  const int needed = WidestLine(label.fontMetrics(), Drawn(label.text())) + 2 * label.margin() + std::max(label.indent(), 0);
  EXPECT_LE(needed, room.width()) << where << ": \"" << label.text().toStdString() << "\" needs " << needed
                                  << " pixels, its label has " << room.width();
}

inline void ExpectButtonFits(const QAbstractButton& button, const std::string& where) {
  if (button.text().isEmpty()) return;
  // The room the style leaves the text (and icon) inside the button, beside the box or
  // circle of a check box or radio button.
  QStyleOptionButton option;
  option.initFrom(&button);
  option.text = button.text();
  option.icon = button.icon();
  option.iconSize = button.iconSize();
  QStyle::SubElement contents = QStyle::SE_PushButtonContents;
  if (qobject_cast<const QCheckBox*>(&button) != nullptr) contents = QStyle::SE_CheckBoxContents;
  if (qobject_cast<const QRadioButton*>(&button) != nullptr) contents = QStyle::SE_RadioButtonContents;
  if (const auto* push = qobject_cast<const QPushButton*>(&button); push != nullptr && push->autoDefault())
    option.features |= QStyleOptionButton::AutoDefaultButton;
  const int room = button.style()->subElementRect(contents, &option, &button).width();
  int needed = button.fontMetrics().size(Qt::TextShowMnemonic, button.text()).width();
  if (!button.icon().isNull()) needed += button.iconSize().width() + 4;
  EXPECT_LE(needed, room) << where << ": \"" << button.text().toStdString() << "\" needs " << needed
                          << " pixels, its button leaves " << room;
}

inline void ExpectComboFits(const QComboBox& combo, const std::string& where) {
  if (combo.isEditable() || combo.currentText().isEmpty()) return;
  QStyleOptionComboBox option;
  option.initFrom(&combo);
  option.frame = combo.hasFrame();
  option.editable = false;
  option.currentText = combo.currentText();
  option.currentIcon = combo.itemIcon(combo.currentIndex());
  option.iconSize = combo.iconSize();
  const QRect field = combo.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &combo);
  int needed = combo.fontMetrics().horizontalAdvance(combo.currentText());
  if (!option.currentIcon.isNull()) needed += option.iconSize.width() + 4;
  EXPECT_LE(needed, field.width()) << where << ": \"" << combo.currentText().toStdString() << "\" needs " << needed
                                   << " pixels, its box shows " << field.width();
}

// Every cell of the rows shown (expanded ones' children too) as wide as its entry wants,
// and every column title within its column.
inline void ExpectColumnsFit(const QTreeView& view, const std::string& where) {
  const QAbstractItemModel* model = view.model();
  if (model == nullptr) return;
  const QHeaderView* header = view.header();
  for (int column = 0; column < model->columnCount(); ++column) {
    if (view.isColumnHidden(column) || header->isHidden()) continue;
    EXPECT_LE(header->sectionSizeHint(column), header->sectionSize(column))
        << where << ": the column title \"" << model->headerData(column, Qt::Horizontal).toString().toStdString()
        << "\" is cut off";
  }
  const auto walk = [&](const auto& self, const QModelIndex& parent) -> void {
    for (int row = 0; row < model->rowCount(parent); ++row) {
      if (view.isRowHidden(row, parent)) continue;
      for (int column = 0; column < model->columnCount(); ++column) {
        if (view.isColumnHidden(column)) continue;
        const QModelIndex cell = model->index(row, column, parent);
        if (cell.data().toString().isEmpty()) continue;
        EXPECT_LE(view.sizeHintForIndex(cell).width(), view.visualRect(cell).width())
            << where << ": \"" << cell.data().toString().toStdString() << "\" is cut off in its column";
      }
      const QModelIndex first = model->index(row, 0, parent);
      if (view.isExpanded(first)) self(self, first);
    }
  };
  walk(walk, QModelIndex());
}

}  // namespace detail

// Every text that `window` shows (labels, check boxes, radio buttons, push buttons, group
// titles, combo boxes, tabs, tree and list columns) fits the control that shows it.
inline void ExpectTextsFit(const QWidget& window, const std::string& what) {
  for (const QWidget* widget : window.findChildren<const QWidget*>()) {
    if (!widget->isVisibleTo(&window)) continue;
    // Of Qt's file dialog only the controls the program adds (named by their ids): the
    // file browser's own columns and paths are the user's to size and scroll.
    bool numbered = false;
    widget->objectName().toInt(&numbered);
    if (qobject_cast<const QFileDialog*>(widget->window()) != nullptr && !numbered) continue;
    const std::string where = what + ", " + Describe(widget);
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
      detail::ExpectLabelFits(*label, where);
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
      // The arrows of a tab bar, the buttons of a header and other buttons without text
      // show none.
      detail::ExpectButtonFits(*button, where);
    } else if (const auto* group = qobject_cast<const QGroupBox*>(widget)) {
      const int needed = group->fontMetrics().horizontalAdvance(detail::Drawn(group->title()));
      EXPECT_LE(needed, group->width()) << where << ": the title \"" << group->title().toStdString() << "\" is cut off";
    } else if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
      detail::ExpectComboFits(*combo, where);
    } else if (const auto* tabs = qobject_cast<const QTabBar*>(widget)) {
      for (int i = 0; i < tabs->count(); ++i) {
        const QString text = detail::Drawn(tabs->tabText(i));
        EXPECT_LE(tabs->fontMetrics().horizontalAdvance(text), tabs->tabRect(i).width())
            << where << ": the tab \"" << text.toStdString() << "\" is cut off";
      }
    } else if (const auto* tree = qobject_cast<const QTreeView*>(widget)) {
      detail::ExpectColumnsFit(*tree, where);
    }
  }
}

// Alt and a letter does what its underlined letter says: among the controls of `window` a
// user can reach now (shown on the page in front, enabled, and the tabs), no two underline
// the same letter, where Qt would only move the focus between them; and a label's letter
// has a control to go to. A label counts as Qt counts it: while the label itself is shown
// and enabled it holds its letter, whether its control can take the focus or not.
inline void ExpectMnemonicsDistinct(const QWidget& window, const std::string& what) {
  std::map<int, std::string> taken;
  const auto claim = [&](const QString& text, const std::string& who) {
    const QKeySequence key = QKeySequence::mnemonic(text);
    if (key.isEmpty()) return;
    const auto [at, added] = taken.emplace(key[0].toCombined(), who);
    EXPECT_TRUE(added) << what << ": " << key.toString(QKeySequence::NativeText).toStdString() << " belongs to both "
                       << at->second << " and " << who;
  };
  for (const QWidget* widget : window.findChildren<const QWidget*>()) {
    // The controls of this window only: not those of a dialog or pop-up over it.
    if (widget->window() != &window || !widget->isVisibleTo(&window)) continue;
    const std::string who = Describe(widget);
    if (const auto* tabs = qobject_cast<const QTabBar*>(widget)) {
      if (!tabs->isEnabled()) continue;
      for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->isTabEnabled(i) && tabs->isTabVisible(i))
          claim(tabs->tabText(i), who + " tab \"" + detail::Drawn(tabs->tabText(i)).toStdString() + "\"");
      }
      continue;
    }
    if (!widget->isEnabled()) continue;
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
      claim(button->text(), who + " \"" + detail::Drawn(button->text()).toStdString() + "\"");
    } else if (const auto* group = qobject_cast<const QGroupBox*>(widget)) {
      claim(group->title(), who + " \"" + detail::Drawn(group->title()).toStdString() + "\"");
    } else if (const auto* label = qobject_cast<const QLabel*>(widget)) {
      if (label->textFormat() == Qt::RichText || QKeySequence::mnemonic(label->text()).isEmpty()) continue;
      const QWidget* buddy = label->buddy();
      const std::string text = "\"" + detail::Drawn(label->text()).toStdString() + "\"";
      EXPECT_TRUE(buddy != nullptr && buddy->isVisibleTo(&window))
          << what << ": the label " << text << " underlines a letter but has no control to go to";
      if (buddy != nullptr) claim(label->text(), who + " " + text);
    }
  }
}

// The help topic that F1 would open on `widget` exists in the program's help with a title
// of its own.
inline void ExpectHelpTopic(const fw::CHelpFile& help, const QWidget& widget, const std::string& what) {
  const uint32_t id = fw::HelpIdOf(&widget);
  EXPECT_NE(id, fw::CHelpFile::kContents) << what << ": F1 opens the contents, not a topic of its own";
  const fw::CHelpFile::Topic* topic = help.Find(id);
  ASSERT_NE(topic, nullptr) << what << ": no help topic " << id;
  EXPECT_FALSE(topic->title.isEmpty()) << what << ": help topic " << id << " has no title";
}

// With VELMORA_WINDOW_SHOTS naming a folder (a run for people to look at), a picture of
// `window` as it shows now, named after `what` and the scale.
inline void Shot(QWidget& window, const std::string& what) {
  QString name = QString::fromStdString(what);
  name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
  const int scale = qRound(window.devicePixelRatioF());
  SaveWindowShot(window, "VELMORA_WINDOW_SHOTS", QString::number(scale) + "x-" + name);
}

// The help the build makes for the English display language.
inline std::shared_ptr<const fw::CHelpFile> EnglishHelp() {
  auto help = std::make_shared<fw::CHelpFile>();
  EXPECT_TRUE(help->Load(QStringLiteral(VELMORA_PROGRAM_DIR "/libVelmora0409.hlp")));
  return help;
}

}  // namespace progtest
