// The tests' check of Alt keys against Qt itself: a label and a button underline the same
// letter, the label enabled or not, its control enabled or not. Where Qt presses the
// button on Alt and the letter, the check finds the letter free of clashes; where Qt only
// moves the focus, the check reports the clash.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "tests/program/window_checks.h"

namespace {

TEST(MnemonicCheck, CountsALabelsLetterAsQtDoes) {
  progtest::OffscreenApp();
  for (bool labelEnabled : {false, true}) {
    for (bool controlEnabled : {false, true}) {
      SCOPED_TRACE(std::string("label ") + (labelEnabled ? "enabled" : "disabled") + ", its control " +
                   (controlEnabled ? "enabled" : "disabled"));
      QWidget window;
      auto* layout = new QVBoxLayout(&window);
      auto* label = new QLabel(QStringLiteral("&Name:"), &window);
      auto* control = new QLineEdit(&window);
      label->setBuddy(control);
      auto* other = new QLineEdit(&window);
      auto* next = new QPushButton(QStringLiteral("&Next >"), &window);
      for (QWidget* w : {static_cast<QWidget*>(label), static_cast<QWidget*>(control), static_cast<QWidget*>(other),
                         static_cast<QWidget*>(next)}) {
        layout->addWidget(w);
      }
      label->setEnabled(labelEnabled);
      control->setEnabled(controlEnabled);
      window.show();
      QApplication::setActiveWindow(&window);
      ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
      other->setFocus();
      QTest::keyClick(other, Qt::Key_N, Qt::AltModifier);
      // A shortcut of its own presses the button at once (the click follows when it is
      // let go); one it shares only gives it the focus.
      const bool pressed = next->isDown();

      ::testing::TestPartResultArray reported;
      {
        ::testing::ScopedFakeTestPartResultReporter capture(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &reported);
        progtest::ExpectMnemonicsDistinct(window, "window");
      }
      EXPECT_EQ(reported.size() == 0, pressed);
      EXPECT_EQ(pressed, !labelEnabled);
    }
  }
}

}  // namespace
