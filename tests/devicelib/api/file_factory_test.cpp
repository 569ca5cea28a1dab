// Recognising data files by their first 64 bytes, and the table of file type codes.
#include "devicelib/api/file_factory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>

#include "devicelib/base/connection.h"
#include "devicelib/base/error_reporting.h"

namespace {

namespace fs = std::filesystem;

// A 64-byte header area: the text, then filler bytes up to the size.
std::string Fixture(std::string_view text, size_t size = kDataFileHeaderSize, char fill = '\0') {
  std::string bytes(text);
  // Short texts are padded and longer ones are cut by the resize, so the result has exactly the
  // requested size. A literal passed as text ends at its first zero byte: "brenic \xFF\x00"
  // contributes 8 bytes, and 56 filler bytes follow.
  if (bytes.size() < size) bytes.append(size - bytes.size(), fill);
  bytes.resize(size);
  return bytes;
}

// Gives each test an empty directory of its own and a connection whose error record shows how a
// call ended.
class FileFactoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "velmora-factory-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
  }
  void TearDown() override {
    std::error_code ec;
    // The overload with an error code does not throw, so a failed clean-up cannot turn a finished
    // test into an error.
    fs::remove_all(dir_, ec);
  }
  std::string Put(const char* name, const std::string& bytes) const {
    const std::string path = (dir_ / name).string();
    // Truncating matters because the header test writes all its cases to one name: a 63-byte case
    // must not keep the last byte of the 64-byte file before it. The stream closes on return, so
    // the file is complete for the caller.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return path;
  }
  // Failures must name the file they concern, so the context is compared along with the code.
  // After a success both are expected to be empty: code 0 and the text "".
  void ExpectError(int32_t code, const std::string& context) const {
    EXPECT_EQ(connection_.Error().Code(), code);
    EXPECT_STREQ(connection_.Error().Context(), context.c_str());
  }

  fs::path dir_;
  CConnection connection_{0};
};

TEST_F(FileFactoryTest, HeaderDecidesTheTypeCode) {
  struct Case {
    const char* what;
    std::string bytes;
    uint32_t code;  // 0: not a readable format
  };
  const std::string compact = Fixture(kCompactHeaderText);
  // The near misses differ from a valid header in one detail each, such as a last byte of E0
  // instead of E1 or CR LF instead of LF. The short rows carry a valid beginning but fewer than 64
  // bytes, which must be refused as well.
  const Case cases[] = {
      {"compact", compact, kFileTypeCompact},
      {"compact, filler after", Fixture(kCompactHeaderText, 64, '\x55'), kFileTypeCompact},
      {"logger data", Fixture("Logger Data File\x01\x02"), kFileTypeLoggerData},
      {"brenic 1.00", Fixture("brenic 1.00\n"), kFileTypeBrenic100},
      {"brenic 2.00", Fixture("brenic 2.00\n"), kFileTypeBrenic},
      {"brenic and bytes", Fixture("brenic \xFF\x00", 64, '\x7F'), kFileTypeBrenic},
      {"fennick", Fixture("Fennick Data File"), kFileTypeFennick},
      {"template", Fixture(kTemplateHeaderText), kFileTypeTemplate},
      // near misses
      {"compact, wrong last byte", Fixture("Logger Compact Data File\nv1.00\n\x1A\xE0"), 0},
      {"compact, other version", Fixture("Logger Compact Data File\nv1.01\n\x1A\xE1"), 0},
      {"template, CR LF", Fixture("Logger Template Data File\r\nv1.00\r\n\x1A\xE1"), 0},
      {"logger data, lower case", Fixture("logger data file"), 0},
      {"Brenic, capital", Fixture("Brenic 1.00"), 0},
      {"brenic, no blank", Fixture("brenic1.00"), 0},
      {"fennick, cut", Fixture("Fennick Data Fil"), 0},
      {"zeros", Fixture(""), 0},
      // too short to hold a header area
      {"compact in 63 bytes", Fixture(kCompactHeaderText, 63), 0},
      {"brenic 1.00 alone", "brenic 1.00", 0},
      {"empty", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Put("probe.dat", c.bytes);
    // A made-up earlier error is planted first, so that a refusal passes only if the probe
    // replaces it with its own code and path.
    connection_.Error().Set(0x12345, 0, "before");
    // The start value is no expected code, which proves that the probe also writes code when it
    // fails, and then writes 0.
    uint32_t code = 0xFFFFFFFF;
    const bool found = ProbeDataFile(&connection_, path.c_str(), kDataFileRead, code);
    EXPECT_EQ(found, c.code != 0);
    EXPECT_EQ(code, c.code);
    if (c.code == 0) ExpectError(VMAPI_ERR_FILE_FORMAT, path);
    // The same bytes go straight to the detector, without a file or connection, and must give the
    // same answer as the probe.
    EXPECT_EQ(DetectDataFileType(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()),
              c.code);
    // The probe leaves the file free for the object that follows it.
    CDataFile next(&connection_, nullptr, 0);
    EXPECT_TRUE(next.Open(path.c_str(), kDataFileRead));
  }
}

TEST_F(FileFactoryTest, MissingHeldAndUnreadableFilesAreRefused) {
  const std::string missing = (dir_ / "absent.dat").string();
  uint32_t code = 0;
  EXPECT_FALSE(ProbeDataFile(&connection_, missing.c_str(), kDataFileRead, code));
  ExpectError(2, missing);  // file not found
  // For writing, a missing file counts as a new, empty one, which no format reads; the
  // probe does not create it.
  EXPECT_FALSE(ProbeDataFile(&connection_, missing.c_str(), kDataFileReadWrite, code));
  ExpectError(VMAPI_ERR_FILE_FORMAT, missing);
  EXPECT_FALSE(fs::exists(missing));

  const std::string held = Put("held.dat", Fixture(kCompactHeaderText));
  CDataFile holder(nullptr, nullptr, 0);
  // Reading alone is enough to hold the file: a second open for reading is refused too, with the
  // sharing violation expected below.
  ASSERT_TRUE(holder.Open(held.c_str(), kDataFileRead));
  EXPECT_FALSE(ProbeDataFile(&connection_, held.c_str(), kDataFileRead, code));
  ExpectError(kOsErrorSharingViolation, held);

  EXPECT_EQ(OpenDataFile(nullptr, held.c_str(), kDataFileRead), nullptr);
  const std::string other = Put("other.dat", Fixture("not a data file"));
  EXPECT_EQ(OpenDataFile(&connection_, other.c_str(), kDataFileReadWrite), nullptr);
  ExpectError(VMAPI_ERR_FILE_FORMAT, other);
  // The file was to be opened for writing, so its bytes are read back to show that the refusal
  // changed nothing in it.
  std::ifstream in(other, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
            Fixture("not a data file"));
}

TEST_F(FileFactoryTest, TypeCodesChooseTheirRow) {
  struct Case {
    uint32_t code;
    const char* className;  // null: no row
    char separator;
    uint16_t variant;
  };
  // Codes ending in 1 depend on their upper digits: 0x110001 has no row although 0x100001 and
  // 0x010001 do. For other endings the upper part may be ignored, as 0x7F0004 finds the same row
  // as 0x000004. Classes that serve several codes are told apart by separator and variant:
  // 0x000006 is a comma with variant 1, 0x00000A a tab with variant 1.
  const Case cases[] = {
      {0x100001, "CCompactFile", 0, 0},   {0x000001, "CCompactFile", 0, 0},
      {0x101001, "CCompactFile", 0, 0},   {0x010001, "CLoggerFile", 0, 0},
      {0x020001, "CBrenic100File", 0, 0}, {0x030001, "CBrenicFile", 0, 0},
      {0x040001, "CFennickFile", 0, 0},   {0x200001, "CTemplateFile", 0, 0},
      {0x000002, "CDelimitedFile", ',', 0}, {0x000003, "CTextReportFile", 0, 0},
      {0x000004, "CSylkFile", 0, 0},      {0x001005, "CDelimitedFile", '\t', 0},
      {0x000006, "CDelimitedFile", ',', 1}, {0x000007, "CDelimitedFile", ',', 2},
      {0x000008, "CSylkFile", 0, 13},     {0x000009, "CSylkFile", 0, 14},
      {0x00000A, "CDelimitedFile", '\t', 1}, {0x00000B, "CDelimitedFile", '\t', 2},
      {0x7F0004, "CSylkFile", 0, 0},
      {0x050001, nullptr, 0, 0},          {0x00000C, nullptr, 0, 0},
      {0x000000, nullptr, 0, 0},          {0x300001, nullptr, 0, 0},
      {0x110001, nullptr, 0, 0},          {0x210001, nullptr, 0, 0},
      {0x000FFF, nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << "code 0x" << c.code);
    const FileObjectMaker* row = FindFileObjectMaker(c.code);
    if (c.className == nullptr) {
      EXPECT_EQ(row, nullptr);
    } else {
      ASSERT_NE(row, nullptr);
      EXPECT_STREQ(row->className, c.className);
      EXPECT_EQ(row->separator, c.separator);
      EXPECT_EQ(row->variant, c.variant);
    }
    // A code without a row, or whose class the library does not hold, is an unknown format.
    if (row == nullptr || row->make == nullptr) {
      const std::string path = (dir_ / "made.dat").string();
      connection_.Error().Set(0, 0, nullptr);
      EXPECT_EQ(CreateFileObject(&connection_, c.code, path.c_str(), kDataFileReadWrite, nullptr),
                nullptr);
      ExpectError(VMAPI_ERR_FILE_FORMAT, path);
      // The path was never written by the test, and the call asked for write access. The file must
      // still be absent, so the code has to be refused before anything is created.
      EXPECT_FALSE(fs::exists(path));
    }
  }
}

// A format whose header check fails with an error of its own.
class RefusingFile : public CDataFile {
 public:
  // The accept flag fixes the outcome of the header check in advance, so one class can play both
  // the refused and the accepted format.
  RefusingFile(CConnection* owner, bool accept) : CDataFile(owner, nullptr, 0), accept_(accept) {}
  bool CheckHeader() override {
    // The error goes to the owner's record together with the path, which is where the test looks
    // for it.
    if (!accept_) SetError(Owner(), VMAPI_ERR_FILE_VERSION, 0, Path().c_str());
    return accept_;
  }

 private:
  bool accept_;
};

TEST_F(FileFactoryTest, MadeObjectIsOpenedOrDropped) {
  const std::string path = Put("made.dat", Fixture(kCompactHeaderText));

  connection_.Error().Set(0x12345, 0, "before");
  // The header on disk is a valid compact one, so the refusal can come only from the object's own
  // check. Its version error must reach the caller and not be replaced by the general format
  // error.
  auto refused = OpenFileObject(std::make_unique<RefusingFile>(&connection_, false), &connection_,
                                path.c_str(), kDataFileReadWrite);
  EXPECT_EQ(refused, nullptr);
  ExpectError(VMAPI_ERR_FILE_VERSION, path);
  // The dropped object let go of the file.
  CDataFile next(&connection_, nullptr, 0);
  ASSERT_TRUE(next.Open(path.c_str(), kDataFileRead));
  // An open file shuts out further opens, even for reading, so this one has to be closed before
  // the accepted object opens the same path.
  next.Close();

  connection_.Error().Set(0x12345, 0, "before");
  auto accepted = OpenFileObject(std::make_unique<RefusingFile>(&connection_, true), &connection_,
                                 path.c_str(), kDataFileRead);
  ASSERT_NE(accepted, nullptr);
  EXPECT_TRUE(accepted->IsOpen());
  // Success must also clear the error planted above, so the caller does not find a stale code next
  // to a valid object.
  ExpectError(0, "");
}

}  // namespace
