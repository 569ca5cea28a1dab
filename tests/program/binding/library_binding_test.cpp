/*
 * Binds the program's table of library entries to fake builds of the communication library and
 * checks the logger wrapper that calls through it. The base fixture resets the registry before a
 * test and frees the global table after it. The wrapper fixture also loads a chosen variant and
 * reads the calls which the fake has logged, so a test can tell a cached answer from a library
 * call and check the order of calls. Reading the log empties it. The last two tests need no
 * library: one runs the wrapper without a table, the other checks information records by product
 * type.
 */
#include "program/binding/library_api.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/module.h"
#include "program/binding/brenic.h"
#include "tests/program/binding/binding_test_support.h"

namespace {

class LibraryBindingTest : public ::testing::Test {
 protected:
  void SetUp() override { bindtest::ResetProgramRegistry(); }
  // The table is global, so a table left bound would break the test that starts by asserting it is
  // null.
  void TearDown() override { FreeLibraryApi(); }
};

TEST_F(LibraryBindingTest, RequiredEntriesDecideOptionalOnesMayBeMissing) {
  struct Case {
    const char* variant;
    int result;
    std::vector<std::string> missing;
    bool hasSaveFileEx;
  } cases[] = {
      {"good", 1, {}, true},
      {"norequired", 0, {"Velmora_GetInfo"}, true},
      {"nooptional", 1, {}, false},
  };
  for (const Case& c : cases) {
    plat::Module module;
    bindtest::ProgramFolder folder;
    folder.AddCommLibrary(c.variant);
    ASSERT_EQ(module.Load("VMAPI32A.DLL", folder.Path()), plat::ModuleStatus::kOk);
    EXPECT_EQ(BindLibraryApi(&module), c.result) << c.variant;
    EXPECT_EQ(MissingRequiredEntries(), c.missing) << c.variant;
    ASSERT_NE(g_pLibraryApi, nullptr);  // published even when incomplete
    EXPECT_EQ(g_pLibraryApi->SaveFileEx != nullptr, c.hasSaveFileEx);
    // Null in all three variants, yet never listed as missing, so this entry is optional even for
    // a result of 1.
    EXPECT_EQ(g_pLibraryApi->InitIrDAConnection, nullptr);
    EXPECT_NE(g_pLibraryApi->UserVerifyDatabase, nullptr);
    // Freed while the module its entries came from is still in scope, and before the next variant
    // is bound.
    FreeLibraryApi();
    EXPECT_EQ(g_pLibraryApi, nullptr);
  }
  EXPECT_EQ(BindLibraryApi(nullptr), 0);
}

class BrenicWrapperTest : public LibraryBindingTest {
 protected:
  // Call this before constructing a CBrenic: the constructor already calls CreateDeviceEx through
  // the table. The return type must stay void, because ASSERT_ macros leave the function with a
  // plain return.
  void Bind(const char* variant) {
    folder_.AddCommLibrary(variant);
    ASSERT_EQ(module_.Load("VMAPI32A.DLL", folder_.Path()), plat::ModuleStatus::kOk);
    BindLibraryApi(&module_);
    takeLog_ = reinterpret_cast<const char* (*)()>(module_.Symbol("FakeVmapiTakeLog"));
    ASSERT_NE(takeLog_, nullptr);
  }
  std::string Log() { return takeLog_(); }

  bindtest::ProgramFolder folder_;
  // Declared after the folder, so it is destroyed first, while the folder that holds its file
  // still exists. TearDown has freed the table by then.
  plat::Module module_;
  const char* (*takeLog_)() = nullptr;
};

TEST_F(BrenicWrapperTest, CachedPasswordAnswersOnlyForASharedLevel) {
  Bind("good");
  CBrenic logger(10);
  EXPECT_EQ(Log(), "CreateDeviceEx(10);");
  // The third argument is a mask of levels. 0x6 shares a bit with 0x2 and with 0x4, so both are
  // answered from the cache; 0x6 & 0x1 is 0, so level 0x1 goes to the library.
  EXPECT_EQ(logger.SetPassword("secret", 0xFFFF, 0x6, 0), 1);
  Log();

  char buffer[16] = "untouched";
  EXPECT_EQ(logger.GetPassword(buffer, sizeof buffer, 0x2), 1);
  EXPECT_STREQ(buffer, "secret");
  EXPECT_EQ(Log(), "");  // answered from the cache

  EXPECT_EQ(logger.GetPassword(buffer, 4, 0x4), 1);
  EXPECT_STREQ(buffer, "sec");  // cut to the buffer

  EXPECT_EQ(logger.GetPassword(buffer, sizeof buffer, 0x1), 1);
  EXPECT_EQ(Log(), "GetPassword(1);");
  EXPECT_STREQ(buffer, "lib");

  // No room for the terminator: nothing is written.
  char none = 'x';
  EXPECT_EQ(logger.GetPassword(&none, 0, 0x2), 0);
  EXPECT_EQ(none, 'x');

  // A programming call gives the cached password to the library first.
  EXPECT_EQ(logger.SetInfo(nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0), 1);
  EXPECT_EQ(Log(), "SetPassword(secret,65535,6);SetInfo;");

  // A null text or a zero length caches an empty password.
  logger.SetPassword(nullptr, 0, 0x1, 0);
  // The new call replaced the cached text and its levels. The fake would have answered "lib" for
  // level 0x1, so the empty text shows that the cache answered.
  EXPECT_EQ(logger.GetPassword(buffer, sizeof buffer, 0x1), 1);
  EXPECT_STREQ(buffer, "");
}

TEST_F(BrenicWrapperTest, LoadingAFileWithoutCustomDataResetsTheBlock) {
  Bind("good");
  CBrenic logger;
  std::strcpy(logger.CustomData().text0, "old");
  EXPECT_EQ(logger.LoadFile("/tmp/a.lcf", "pw", 0), 1);
  EXPECT_EQ(logger.CustomData().size, 520u);
  EXPECT_EQ(logger.CustomData().version, 2);
  EXPECT_STREQ(logger.CustomData().text0, "");
  EXPECT_STREQ(logger.CustomData().text1, "");
  EXPECT_STREQ(logger.FilePath(), "/tmp/a.lcf");
  EXPECT_STREQ(logger.FilePassword(), "pw");
}

TEST_F(BrenicWrapperTest, OlderLibrarySavesNativelyAndAlignsTheScaleBeforeAnExport) {
  Bind("nooptional");
  constexpr uint16_t kProgramScale = 2;  // Fahrenheit
  auto setScale = reinterpret_cast<void (*)(uint16_t)>(module_.Symbol("FakeVmapiSetTempScale"));
  // Starts the library on a scale other than the program's, so that the export has to send
  // SetApiParams(2) before SaveFile.
  setScale(1);

  CBrenic logger;
  Log();
  FILE_SAVE_INFO info{};
  info.size = sizeof info;
  info.fileType = 2;  // comma-delimited text
  info.timeZoneBias = -60;
  EXPECT_EQ(logger.SaveFile("/tmp/out.csv", nullptr, &info, true, kProgramScale), 1);
  EXPECT_EQ(Log(), "SetCustomData(520);SetApiParams(2);SaveFile(/tmp/out.csv,2,-60);");
  EXPECT_EQ(logger.FilePath(), nullptr);  // an export keeps no path

  // Set by hand so that the check after the save shows the save clearing it.
  logger.SetModified(true);
  info.fileType = 1;
  EXPECT_EQ(logger.SaveFile("/tmp/out.lcf", nullptr, &info, true, kProgramScale), 1);
  EXPECT_EQ(Log(), "SetCustomData(520);SaveFile(/tmp/out.lcf,1,-60);");
  EXPECT_STREQ(logger.FilePath(), "/tmp/out.lcf");
  EXPECT_FALSE(logger.IsModified());
}

TEST_F(BrenicWrapperTest, NewerLibrarySavesThroughSaveFileEx) {
  Bind("good");
  CBrenic logger;
  Log();
  FILE_SAVE_INFO info{};
  info.size = sizeof info;
  info.fileType = 1;
  EXPECT_EQ(logger.SaveFile("/tmp/x.lcf", nullptr, &info, false, 1), 1);
  EXPECT_EQ(Log(), "SetCustomData(520);SaveFileEx(/tmp/x.lcf,1);");
  EXPECT_EQ(logger.FilePath(), nullptr);  // not asked to keep it
}

TEST_F(LibraryBindingTest, WithoutATableTheWrappersAnswerFixedValues) {
  ASSERT_EQ(g_pLibraryApi, nullptr);
  CBrenic logger(3);
  EXPECT_EQ(logger.Handle(), nullptr);
  EXPECT_EQ(logger.GetLastError(), -1);
  EXPECT_EQ(logger.GetLastErrorEx(), -1);
  char text[8] = "x";
  logger.GetLastErrorContext(text, sizeof text);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(logger.LoadFile("/tmp/a", nullptr, 0), 0);
  EXPECT_EQ(logger.InitIrDAConnection(nullptr, 0), 0);
  EXPECT_EQ(logger.PasswordCount(), 0);
  EXPECT_EQ(LibRequireLogon(0, nullptr), -1);
  EXPECT_EQ(LibUserLogon(0, nullptr), -1);
  // A password nobody took is not remembered: it would answer GetPassword and be sent
  // again before the next upload.
  EXPECT_EQ(logger.SetPassword("pw", 2, 1, 0), 0);
  EXPECT_EQ(logger.GetPassword(text, sizeof text, 1), 0);
}

TEST(InfoRecordTest, SizedByProductType) {
  struct Case {
    uint32_t type;
    uint32_t size;
  } cases[] = {{1, 36}, {2, 2132}, {3, 52}, {4, 52}, {5, 1178}, {9, 1178}, {11, 1178},
               {10, 60}, {13, 34}, {14, 34}, {15, 32}, {7, 0}, {12, 0}};
  for (const Case& c : cases) {
    // A non-null starting value shows that the pointer is overwritten with null for types without
    // a record, although the call still returns 1.
    void* record = reinterpret_cast<void*>(1);
    EXPECT_EQ(CBrenic::AllocInfoRecord(&record, c.type), 1);
    if (c.size == 0) {
      EXPECT_EQ(record, nullptr) << c.type;
      continue;
    }
    ASSERT_NE(record, nullptr);
    // A record starts with two 32-bit fields, its own size and its product type, both already
    // filled in by the allocation. The caller owns the record and releases it with free.
    uint32_t head[2];
    std::memcpy(head, record, sizeof head);
    EXPECT_EQ(head[0], c.size) << c.type;
    EXPECT_EQ(head[1], c.type);
    std::free(record);
  }
}

}  // namespace
