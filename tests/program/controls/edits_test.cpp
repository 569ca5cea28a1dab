// The masked edit and the number edit: character classes, refused typing and pasting,
// and numbers read and written in the user's format (German and US separators), inside
// a unit text and held to a range.
#include <QApplication>
#include <QClipboard>
#include <QTest>

#include <gtest/gtest.h>

#include "controls_test_support.h"
#include "program/controls/mask_edit.h"

namespace {

// Exercises the masked edit and the number edit built on the same character classes. The class
// tests ask for a character's class directly, the typing tests send keys or paste and look at what
// remains, and the number tests go from text to value with GetValue and back with SetValue. Where
// separators matter, a LocaleSettings is installed before the edit is made and stays until the
// edit is gone. A RecordingParent collects the refusals that the edits report.
TEST(MaskEditClasses, EveryCharacterHasItsClass) {
  ctltest::LocaleSettings german("de_DE");
  CMaskEdit edit;
  struct Case {
    char16_t c;
    uint16_t cls;
  } cases[] = {
      {u'\t', CMaskEdit::kControl},
      {u'\u00E4', CMaskEdit::kControl},
      {u'7', CMaskEdit::kDigit},
      {u'-', CMaskEdit::kMinus},
      {u'+', CMaskEdit::kPlus},
      {u'Q', CMaskEdit::kUpper},
      {u'q', CMaskEdit::kLower},
      {u' ', CMaskEdit::kWhiteSpace},
      {u'#', CMaskEdit::kOther},
      {u',', CMaskEdit::kOther | CMaskEdit::kDecimal},
      {u'.', CMaskEdit::kOther | CMaskEdit::kThousands},
      {u':', CMaskEdit::kOther | CMaskEdit::kFileNameBad},
      {u'|', CMaskEdit::kOther | CMaskEdit::kFileNameBad},
  };
  // Classes are bits and the comparison is exact, so a stray bit fails too. In German the comma
  // carries kDecimal on top of kOther, and a letter outside ASCII counts as kControl, not as
  // kLower.
  for (const Case& c : cases) EXPECT_EQ(edit.GetCharClass(QChar(c.c)), c.cls) << static_cast<int>(c.c);
}

TEST(MaskEditClasses, SeparatorsFollowTheLocale) {
  {
    // Each locale has its own block, because the settings object uninstalls itself at the end of
    // its life.
    ctltest::LocaleSettings us("en_US");
    CMaskEdit edit;
    EXPECT_EQ(edit.DecimalSeparator(), ".");
    EXPECT_EQ(edit.ThousandSeparator(), ",");
    EXPECT_EQ(edit.GetCharClass(QChar(u'.')), CMaskEdit::kOther | CMaskEdit::kDecimal);
  }
  {
    ctltest::LocaleSettings german("de_DE");
    CMaskEdit edit;
    EXPECT_EQ(edit.DecimalSeparator(), ",");
    EXPECT_EQ(edit.ThousandSeparator(), ".");
  }
}

TEST(MaskEditTyping, ARefusedCharacterIsDroppedAndReported) {
  ctltest::RecordingParent parent;
  auto* edit = new CMaskEdit(&parent);
  edit->setObjectName("9488");
  edit->SetAllowedClasses(CMaskEdit::kDigit);
  QTest::keyClicks(edit, "1a2");
  EXPECT_EQ(edit->text(), "12");
  ASSERT_EQ(parent.Codes(), (std::vector<int>{kNotifyCharRefused}));
  // The id in the record is the edit's object name read as a number.
  EXPECT_EQ(parent.seen[0].controlId, 9488);

  // Editing keys always work, whatever the classes.
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClick(edit, Qt::Key_Home);
  // Backspace leaves "1", Home puts the cursor in front of it and Delete removes it.
  QTest::keyClick(edit, Qt::Key_Delete);
  EXPECT_EQ(edit->text(), "");

  parent.answer = [](NotifyRecord&) { return -1; };  // silences the beep; still dropped
  QTest::keyClicks(edit, "x");
  EXPECT_EQ(edit->text(), "");
  // One report for the "a" and one for the "x"; the editing keys caused none.
  EXPECT_EQ(parent.seen.size(), 2u);
}

TEST(MaskEditTyping, PasteIsAllOrNothing) {
  ctltest::RecordingParent parent;
  CMaskEdit edit(&parent);
  edit.SetAllowedClasses(CMaskEdit::kDigit);
  QApplication::clipboard()->setText("12a");
  QTest::keySequence(&edit, QKeySequence::Paste);
  // The digits before the bad character are not kept: one refused character turns down the whole
  // paste.
  EXPECT_EQ(edit.text(), "");
  QApplication::clipboard()->setText("123");
  QTest::keySequence(&edit, QKeySequence::Paste);
  EXPECT_EQ(edit.text(), "123");
  // Pasting replaces the selection, and can be undone.
  edit.setSelection(1, 1);
  QApplication::clipboard()->setText("9");
  edit.Paste();
  // The selection starts at position 1 and is one character long, so only the 2 is replaced.
  EXPECT_EQ(edit.text(), "193");
  edit.undo();
  EXPECT_EQ(edit.text(), "123");
  // A refused paste, unlike a refused key, sends no notification.
  EXPECT_TRUE(parent.seen.empty());
}

TEST(NumberEdit, ReadsAndWritesTheUsersFormat) {
  struct Case {
    const char* locale;
    const char* typed;
    double value;
    const char* written;  // 1234.5 with two decimals, trimmed
  } cases[] = {
      {"de_DE", "1.234,5", 1234.5, "1.234,5"},
      {"en_US", "1,234.5", 1234.5, "1,234.5"},
      {"de_DE", "-0,25", -0.25, "1.234,5"},
  };
  for (const Case& c : cases) {
    ctltest::LocaleSettings settings(c.locale);
    ctltest::RecordingParent parent;
    CNumberEdit edit(&parent);
    edit.setText(QString::fromUtf8(c.typed));
    double value = 0;
    ASSERT_TRUE(edit.GetValue(value)) << c.locale << " " << c.typed;
    EXPECT_DOUBLE_EQ(value, c.value) << c.locale << " " << c.typed;
    // Every case writes the same 1234.5, whatever it read before, so the German rows expect the
    // same text. With trimming off, the second decimal stays as a zero.
    edit.SetValue(1234.5, 2, true);
    EXPECT_EQ(edit.text().toStdString(), c.written) << c.locale;
    edit.SetValue(1234.5, 2, false);
    EXPECT_TRUE(edit.text().endsWith(QString::fromLatin1(c.locale[0] == 'd' ? ",50" : ".50"))) << c.locale;
  }
}

TEST(NumberEdit, EmptyIsZeroAndStepSubtracts) {
  ctltest::LocaleSettings settings("en_US");
  ctltest::RecordingParent parent;
  CNumberEdit edit(&parent);
  // Starts at 7 so that the check for 0 shows that GetValue really writes the result for an empty
  // edit.
  double value = 7;
  EXPECT_TRUE(edit.GetValue(value));
  EXPECT_EQ(value, 0.0);
  edit.setText("12x");
  EXPECT_FALSE(edit.GetValue(value));
  edit.SetValue(5, 0, true);
  // The step is taken away from the value: 5 - 1 = 4. With the -10 below, 4 - (-10) = 14, which
  // the range cuts to 3.
  edit.StepValue(1, 0, true);
  EXPECT_EQ(edit.text(), "4");
  edit.SetRange(0, 3);
  edit.StepValue(-10, 0, true);  // 14, held to the range
  EXPECT_EQ(edit.text(), "3");
}

TEST(NumberEdit, UnitTextsAreReadAroundTheNumber) {
  ctltest::LocaleSettings settings("en_US");
  struct Case {
    const char* format;
    const char* text;
    bool reads;
    double value;
  } cases[] = {
      {"%s min", "15 min", true, 15},  {"%s min", "15min", true, 15},     {"%s min", "  7 min", true, 7},
      {"%s min", "-5 min", false, 0},  {"every %s s", "every 30 s", true, 30}, {"every %s s", "every30 s", true, 30},
      {"%s min", "1,500.5 min", true, 1500.5},
  };
  for (const Case& c : cases) {
    ctltest::RecordingParent parent;
    CNumberEdit edit(&parent);
    edit.SetUnitFormat(c.format);
    edit.setText(c.text);
    double value = 0;
    // The space between number and unit may be missing and extra spaces may come first, but a
    // minus sign makes a unit text unreadable, though "-0,25" reads well without a unit.
    EXPECT_EQ(edit.GetValue(value), c.reads) << c.text;
    if (c.reads) {
      EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    }
  }
}

TEST(NumberEdit, LeavingTheEditWritesTheNumberBackInsideItsRange) {
  ctltest::LocaleSettings settings("en_US");
  ctltest::RecordingParent parent;
  auto* edit = new CNumberEdit(&parent);
  auto* other = new CMaskEdit(&parent);
  edit->SetUnitFormat("%s min");
  edit->SetRange(1, 10);
  edit->SetDecimals(0);
  parent.show();
  parent.activateWindow();
  // Focus moves between widgets only in an active window, so the test waits for that before it
  // types.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&parent));
  edit->setFocus();
  QTest::keyClicks(edit, "15 min");
  ASSERT_TRUE(edit->GetModify());
  // Leaving the edit triggers the rewrite: 15 is cut to the upper limit of 10, the unit text is
  // put round it again and the modified flag is cleared.
  other->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(edit->text(), "10 min");
  EXPECT_FALSE(edit->GetModify());
}

TEST(NumberEdit, ExtraCharactersHaveTheirOwnClass) {
  ctltest::RecordingParent parent;
  CNumberEdit edit(&parent);
  edit.SetExtraChars("%");
  // The percent sign passes only because SetExtraChars moved it into kExtra and the mask allows
  // that class; the "a" is in neither allowed class and is dropped.
  edit.SetAllowedClasses(CMaskEdit::kDigit | CMaskEdit::kExtra);
  QTest::keyClicks(&edit, "5%a");
  EXPECT_EQ(edit.text(), "5%");
}

}  // namespace
