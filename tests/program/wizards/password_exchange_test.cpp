// The download wizard's password exchange against a library table of the test's own (its
// calls counted): a device's password is asked at most three times, and one typed once
// unlocks the next devices of the run unless individual passwords are on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "program/binding/app_settings.h"
#include "program/binding/library_api.h"
#include "program/document/logger.h"
#include "program/wizards/download_wizard.h"
#include "tests/program/document/document_test_support.h"
#include "tests/program/document/logger_edit.h"
#include "tests/program/wizards/fake_library.h"

namespace {

// A logger whose download level (2) is protected by a password of up to `longest`
// characters.
CLogger* ProtectedLogger(uint16_t longest = 8) {
  auto* logger = new CLogger();
  doctest::EditInfo(*logger, [&](LOGGER_INFO& i) { i.productType = 13; });
  PASSWORD_ENTRY entry{};
  entry.levelsCovered = 3;
  entry.levelsSet = 3;
  entry.maxLength = longest;
  entry.maxLength2 = longest;
  logger->TakePasswordEntries(&entry, 1);
  return logger;
}

class PasswordExchange : public ::testing::Test {
 protected:
  void SetUp() override {
    doctest::App();
    ForgetDownloadSettings();
  }
  void TearDown() override { ForgetDownloadSettings(); }
  // The wizard asks with `answers` in turn (nullptr: Cancel).
  void Answer(CDownloadWiz& wizard, std::vector<const char*> answers, size_t bufferSize = 9) {
    answers_ = std::move(answers);
    wizard.m_askPassword = [this, bufferSize](CLogger*, int level, char* buffer, size_t size, QWidget*) {
      EXPECT_EQ(level, 0);
      EXPECT_EQ(size, bufferSize);
      ++asked_;
      const char* answer = answers_.empty() ? nullptr : answers_.front();
      if (!answers_.empty()) answers_.erase(answers_.begin());
      if (answer == nullptr) return false;
      std::strncpy(buffer, answer, size - 1);
      return true;
    };
  }
  FakeLibrary library_;
  doctest::TestSettings settings_;
  std::vector<const char*> answers_;
  int asked_ = 0;
};

TEST_F(PasswordExchange, APasswordOfTheRunUnlocksTheNextDevice) {
  CDownloadWiz wizard;
  CTaskCommWizDataItem& first = wizard.List().Append(CTaskCommWizDataItem(ProtectedLogger(), 0));
  CTaskCommWizDataItem& second = wizard.List().Append(CTaskCommWizDataItem(ProtectedLogger(), 0));
  EXPECT_EQ(first.NeedsAccess(2), 2);
  Answer(wizard, {"wrong", "secret"});
  EXPECT_EQ(wizard.OnRequestAccess(0, &first), 0);
  EXPECT_EQ(asked_, 2);
  EXPECT_EQ(first.NeedsAccess(2), 0);
  EXPECT_EQ(wizard.PasswordCount(), 1);
  // The second device takes the password of the run without a question.
  const int calls = FakeLibrary::confirmCalls;
  EXPECT_EQ(wizard.OnRequestAccess(0, &second), 0);
  EXPECT_EQ(asked_, 2);
  EXPECT_EQ(FakeLibrary::confirmCalls, calls + 1);
  // Granted already: no library call at all.
  EXPECT_EQ(wizard.OnRequestAccess(0, &second), 0);
  EXPECT_EQ(FakeLibrary::confirmCalls, calls + 1);
}

TEST_F(PasswordExchange, ThreeWrongPasswordsOrCancelRefuse) {
  CDownloadWiz wizard;
  CTaskCommWizDataItem& item = wizard.List().Append(CTaskCommWizDataItem(ProtectedLogger(), 0));
  Answer(wizard, {"a", "b", "c", "secret"});
  EXPECT_EQ(wizard.OnRequestAccess(0, &item), 1);
  EXPECT_EQ(asked_, 3);
  Answer(wizard, {nullptr});
  asked_ = 0;
  EXPECT_EQ(wizard.OnRequestAccess(0, &item), 1);
  EXPECT_EQ(asked_, 1);
  EXPECT_EQ(wizard.PasswordCount(), 0);
}

// Passwords are typed into edits of 64 characters: a device claiming longer ones gets a
// question of that size, not one of its own choosing.
TEST_F(PasswordExchange, TheQuestionTakesAtMostTheCharactersAnEditTakes) {
  CDownloadWiz wizard;
  CTaskCommWizDataItem& item = wizard.List().Append(CTaskCommWizDataItem(ProtectedLogger(0xFFFF), 0));
  Answer(wizard, {"secret"}, 65);
  EXPECT_EQ(wizard.OnRequestAccess(0, &item), 0);
  EXPECT_EQ(asked_, 1);
}

TEST_F(PasswordExchange, IndividualPasswordsAreAskedForEachDevice) {
  settings_->m_wFlags |= CAppSettings::kIndividualPasswords;
  CDownloadWiz wizard;
  CTaskCommWizDataItem& first = wizard.List().Append(CTaskCommWizDataItem(ProtectedLogger(), 0));
  CTaskCommWizDataItem& second = wizard.List().Append(CTaskCommWizDataItem(ProtectedLogger(), 0));
  Answer(wizard, {"secret", "secret"});
  EXPECT_EQ(wizard.OnRequestAccess(0, &first), 0);
  EXPECT_EQ(wizard.OnRequestAccess(0, &second), 0);
  EXPECT_EQ(asked_, 2);
  EXPECT_EQ(wizard.PasswordCount(), 0);
}

}  // namespace
