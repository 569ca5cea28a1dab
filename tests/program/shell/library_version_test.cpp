// The application's check of the communications library's version record before it binds
// the library: exact and at-least versions against fake libraries of every kind, the
// messages that say why a library is refused, and the real library, which passes and
// exports every entry the program binds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/module.h"
#include "program/binding/library_api.h"
#include "program/binding/resource_module.h"
#include "program/shell/brenic_app.h"
#include "shell_test_support.h"

namespace {

// Text 105 words the refusal of an exact version, 106 that of a least version and 107 a missing
// file. The tests compare whole messages, so a change here must be made there too.
const char* TestTexts(uint32_t id) {
  switch (id) {
    case 105: return "Invalid library %s. %s requires version %s of this library.";
    case 106: return "Invalid library %s. %s requires version %s, or later, of this library.";
    case 107: return "Unable to locate library (%s)";
    default: return nullptr;
  }
}

class LibraryBindingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shelltest::ResetProgramRegistry();
    CResourceModule::SetProgramLookup(&TestTexts);
  }
  void TearDown() override {
    // Drops the entries that the last test binds, so that no later test finds them.
    FreeLibraryApi();
    CResourceModule::SetProgramLookup(nullptr);
  }
};

// An exact check fixes major, minor and platform, while build -1 accepts any, so v2_5_7 passes. A
// library without a version record is refused like one of a wrong version. The norequired and
// nooptional variants load because this step does not judge the exports; binding is a separate
// call.
TEST_F(LibraryBindingTest, OnlyVersionTwoFiveOfPlatformOnePasses) {
  struct Case {
    const char* variant;
    bool loads;
  } cases[] = {
      {"good", true},        {"v2_5_7", true},      {"v2_4", false},      {"v2_6", false},
      {"platform2", false},  {"noversion", false},  {"norequired", true}, {"nooptional", true},
  };
  for (const Case& c : cases) {
    // Each variant gets its own folder, because all of them are looked for under the same file
    // name.
    shelltest::ProgramFolder folder;
    folder.AddCommLibrary(c.variant);
    CBrenicApp app;
    // Fills the second %s of the message.
    app.m_appName = "Velmora";
    app.SetProgramFolder(folder.Path());
    shelltest::CapturedMessages messages;
    // The arguments after the name are major, minor, build and platform, then whether the version
    // must match exactly and whether a refusal is shown. The Windows-style name is turned into
    // libVMAPI32A.so in the program folder.
    auto module = app.LoadCheckedLibrary("VMAPI32A.DLL", 2, 5, -1, 1, true, true);
    EXPECT_EQ(module != nullptr, c.loads) << c.variant;
    if (c.loads) {
      EXPECT_TRUE(messages.shown.empty()) << c.variant;
    } else {
      // ASSERT, because the next lines read the first message.
      ASSERT_EQ(messages.shown.size(), 1u) << c.variant;
      EXPECT_EQ(messages.shown[0].icon, fw::MsgIcon::Stop);
      // Build 0 stands for "any build", then the platform.
      EXPECT_EQ(messages.shown[0].text.toStdString(),
                "Invalid library " + folder.Path() + "/libVMAPI32A.so. Velmora requires version 2.5.0.1 of this library.")
          << c.variant;
    }
  }
}

// The first part that differs decides. Against 2.5.68, a wanted 1.9.99 passes on the major alone
// and 2.4.100 on the minor, while 2.6.0 fails although its build is lower. A part of -1 is
// skipped: with 2.-1.99 the builds decide, and 68 is less than 99.
TEST_F(LibraryBindingTest, AtLeastComparesMajorThenMinorThenBuild) {
  shelltest::ProgramFolder folder;
  folder.AddCommLibrary("good");  // 2.5.68
  CBrenicApp app;
  app.SetProgramFolder(folder.Path());
  struct Case {
    int major, minor, build;
    bool loads;
  } cases[] = {{2, 5, 68, true}, {2, 5, 69, false}, {1, 9, 99, true}, {2, 6, 0, false},
               {2, 4, 100, true}, {2, -1, 99, false}, {2, -1, 60, true}, {3, -1, -1, false}};
  for (const Case& c : cases) {
    // The last argument keeps refusals quiet, as messages are not captured until after this loop.
    auto module = app.LoadCheckedLibrary("VMAPI32A.DLL", c.major, c.minor, c.build, -1, false, false);
    EXPECT_EQ(module != nullptr, c.loads) << c.major << "." << c.minor << "." << c.build;
  }
  shelltest::CapturedMessages messages;
  app.m_appName = "Velmora";
  // The message ends at 4.72 because build and platform are both -1. In the exact check a platform
  // follows the build, so there the open build has to appear as 0.
  EXPECT_EQ(app.LoadCheckedLibrary("VMAPI32A.DLL", 4, 72, -1, -1, false, true), nullptr);
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].text.toStdString(),
            "Invalid library " + folder.Path() + "/libVMAPI32A.so. Velmora requires version 4.72, or later, of this library.");
}

TEST_F(LibraryBindingTest, AMissingLibraryIsReportedWithTheFileLookedFor) {
  shelltest::ProgramFolder folder;
  CBrenicApp app;
  app.SetProgramFolder(folder.Path());
  shelltest::CapturedMessages messages;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(app.LoadCheckedLibrary("VMAPI32A.DLL", 2, 5, -1, 1, true, true), nullptr);
  // Ends the capture, so it must come before the quiet call below.
  const std::string printed = ::testing::internal::GetCapturedStderr();
  const std::string text = "Unable to locate library (" + folder.Path() + "/libVMAPI32A.so)";
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].text.toStdString(), text);
  // Also on standard error, for a start from a terminal.
  EXPECT_NE(printed.find(text), std::string::npos) << printed;
  // Without the report flag the result is still null, but the count of messages stays at one.
  EXPECT_EQ(app.LoadCheckedLibrary("VMAPI32A.DLL", 2, 5, -1, 1, true, false), nullptr);
  EXPECT_EQ(messages.shown.size(), 1u);  // quiet
}

TEST_F(LibraryBindingTest, TheRealLibraryPassesTheVersionCheckAndBindsEveryRequiredEntry) {
  CBrenicApp app;
  app.SetProgramFolder(VELMORA_PROGRAM_DIR);
  shelltest::CapturedMessages messages;
  auto module = app.LoadCheckedLibrary("VMAPI32A.DLL", 2, 5, -1, 1, true, true);
  // Stops here on null, since the module is dereferenced below.
  ASSERT_NE(module, nullptr);
  EXPECT_TRUE(messages.shown.empty());
  DLLVERSIONINFO info{};
  // By the DllGetVersion convention the caller states the size of the structure before the call; 0
  // means success.
  info.cbSize = sizeof info;
  EXPECT_EQ(CallDllGetVersion(module.get(), &info), 0);
  EXPECT_EQ(info.dwPlatformID, 1u);

  // Must run before the address table is read below, as it fills that table.
  int result = BindLibraryApi(module.get());
  std::vector<std::string> missing = MissingRequiredEntries();
  EXPECT_EQ(result, 1);
  // Reports each missing export by name, so one run shows them all.
  for (const std::string& name : missing) ADD_FAILURE() << "not exported: " << name;
  int count = 0;
  const VmapiEntry* entries = VmapiEntries(count);
  ASSERT_EQ(count, 58);
  // Reads the API structure as a plain array of pointers. This holds only while its members are
  // all pointers and stand in the same order as the rows of VmapiEntries.
  const auto* addresses = reinterpret_cast<void* const*>(g_pLibraryApi);
  for (int i = 0; i < count; ++i) {
    bool exported = module->Symbol(entries[i].exportName) != nullptr;
    // An address is set exactly when the library exports the name, so an absent optional entry
    // must be null and not left over from elsewhere.
    EXPECT_EQ(addresses[i] != nullptr, exported) << entries[i].exportName;
  }
}

}  // namespace
