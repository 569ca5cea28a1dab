// The template data file: its bytes against the layout (checked with our own byte sum),
// damaged headers, the opening password in its 28-byte field, and the stored device
// saved, replaced, damaged and loaded back. The stored device is a small stand-in
// registered as the template product type, so that the file is exercised on its own.
#include "tests/devicelib/support/no_records.h"
#include "devicelib/templates/template_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "devicelib/base/connection.h"
#include "devicelib/device/device.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/context/library_context.h"
#include "devicelib/api/file_factory.h"
#include "devicelib/product/product_factories.h"
#include "devicelib/templates/template_device.h"
#include "tests/support/byte_text.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Bytes;
using testsupport::U32;
using testsupport::U16;
using testsupport::Put32;
using testsupport::ReadFile;
using testsupport::WriteFile;

// ---- independent references ----

uint32_t RefSum(const Bytes& b, size_t from, size_t to) {
  // Adds the bytes from `from` up to but not including `to`, wrapping at 32 bits: 01 02 FF give
  // 0x102. It is kept apart from the library's own sum, so that an error there cannot confirm
  // itself.
  uint32_t sum = 0;
  for (size_t i = from; i < to; ++i) sum += b[i];
  return sum;
}
// The header record's check value over 80..129, as it must stand at 130.
bool HeaderVerifies(const Bytes& f) { return f.size() >= 134 && U32(f, 130) == RefSum(f, 80, 130); }
// To be called after a byte in 80..129 was changed on purpose, so that a refusal comes from that
// byte and not from the check value. The buffer must hold the whole 134-byte header.
void FixHeaderCheck(Bytes& f) { Put32(f, 130, RefSum(f, 80, 130)); }

// Searches the raw bytes, so zeros in the file do not end the search as they would with a C string
// function.
bool Contains(const Bytes& f, const std::string& text) {
  return std::search(f.begin(), f.end(), text.begin(), text.end()) != f.end();
}

// ---- a stand-in for the template device ----

// Its image: u32 length, then the bytes.
class StubDevice : public CDevice {
 public:
  // The image is optional because the registered factory makes an empty device, which LoadFromFile
  // then fills.
  explicit StubDevice(CConnection* connection, Bytes image = {})
      : CDevice(connection), image(std::move(image)) {}

  // `silent` plays a device that does not answer: the error goes to the shared connection and the
  // record stays as it was. A null record is accepted.
  int32_t GetVersionInfo(VERSION_INFO* record, int32_t) override {
    if (silent) {
      SetError(connection_, VMAPI_ERR_NO_RESPONSE, 0, nullptr);
      return 0;
    }
    if (record != nullptr) record->productType = kTemplateProductType;
    return 1;
  }
  int32_t SaveToFile(CDataFile* file, const DEVICE_RECORDS* = nullptr) override {
    // Half the image is written before the failure, so the file really holds a fragment that
    // SaveDevice has to remove. The length is left out.
    if (failSave) {
      file->Write(image.data(), image.size() / 2);
      SetError(connection_, VMAPI_ERR_GENERAL, 0, nullptr);
      return 0;
    }
    // The length goes first, as LoadFromFile needs it to size the buffer. If it cannot be written,
    // the image is not tried.
    return file->WriteDWord(static_cast<uint32_t>(image.size())) &&
                   file->Write(image.data(), image.size())
               ? 1
               : 0;
  }
  int32_t LoadFromFile(CDataFile* file) override {
    uint32_t n = 0;
    if (!file->ReadDWord(n)) return 0;
    // Checked before the buffer is sized, so a damaged length cannot ask for more than 1 MiB.
    // Smaller wrong lengths pass here and fail when the bytes are read.
    if (n > (1u << 20)) {
      SetError(connection_, VMAPI_ERR_FILE_CORRUPT, 0, nullptr);
      return 0;
    }
    // Read writes straight into the buffer, so it must already have n bytes.
    image.resize(n);
    return file->Read(image.data(), n) ? 1 : 0;
  }

  Bytes image;
  // Switches a test sets before saving: the first fails the version query, the second fails in the
  // middle of the image.
  bool silent = false;
  bool failSave = false;
};

// Sets the device maker alone and leaves the other members at their defaults. The maker returns a
// raw pointer, which Load deletes.
ProductTypeClasses StubClasses() {
  ProductTypeClasses c;
  c.device = [](CConnection* owner, uint32_t) -> CDevice* { return new StubDevice(owner); };
  return c;
}

// Changes one bit of the library-wide options and keeps the others. The setting outlasts the file
// and the test that made it, which is why TearDown turns it on again.
void SetChecksumVerification(bool on) {
  ChangeLibraryOptions([on](LIBRARY_OPTIONS& options) {
    if (on) {
      options.lib.options |= LIB_OPTION_VERIFY_CHECKSUMS;
    } else {
      // The cast comes before the complement, so the mask is a full unsigned 32-bit value with one
      // bit clear.
      options.lib.options &= ~static_cast<uint32_t>(LIB_OPTION_VERIFY_CHECKSUMS);
    }
  });
}

class TemplateFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "velmora-template-XXXXXX").string();
    // mkdtemp replaces the X characters inside the string's own buffer, so dir_ is taken from the
    // string afterwards.
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
  }
  void TearDown() override {
    // A test may have ended, even by a failed ASSERT, with verification off; the next one must
    // find it on.
    SetChecksumVerification(true);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

  // Builds the template class directly instead of letting OpenDataFile recognise the format. On
  // failure it returns null, and the reason stays in connection_.
  std::unique_ptr<CTemplateFile> Open(const std::string& path, uint32_t mode) {
    auto file = std::make_unique<CTemplateFile>(&connection_, nullptr);
    if (!file->Open(path.c_str(), mode)) return nullptr;
    return file;
  }
  // A new file through the factory, with the image saved when one is given.
  std::string MakeFile(const std::string& name, const Bytes* image) {
    const std::string path = PathOf(name);
    // Some tests ask for the same name again in a loop. Without the removal the old file, with its
    // device or password, would still be there. A missing file is no error.
    fs::remove(path);
    auto file = CreateFileObject(&connection_, kFileTypeTemplate, path.c_str(),
                                 kDataFileReadWrite, nullptr);
    EXPECT_NE(file, nullptr);
    // EXPECT does not leave the function, so null has to be caught here before the file is used.
    if (file == nullptr) return path;
    // Null means a file without a device, which is not the same as an empty image: that one would
    // be stored as a device of length 0.
    if (image != nullptr) {
      StubDevice device(&connection_, *image);
      EXPECT_TRUE(file->SaveDevice(&device, NoRecords())) << std::hex << Code();
    }
    // Closed before the path is returned, because the tests read the bytes from disk straight
    // away.
    EXPECT_TRUE(file->Close());
    return path;
  }
  // Loads the stored device; its image, or nothing when the load failed.
  bool Load(CDataFile& file, Bytes& image) {
    // Starts as null, since the test takes a pointer that is still null as the sign of a failed
    // load. Result and pointer must agree.
    CDevice* device = nullptr;
    const bool loaded = file.LoadDevice(&device, 7);
    EXPECT_EQ(loaded, device != nullptr);
    if (device == nullptr) return false;
    auto* stub = dynamic_cast<StubDevice*>(device);
    EXPECT_NE(stub, nullptr);
    if (stub != nullptr) image = stub->image;
    // A loaded device belongs to the caller, so it is deleted once its image has been copied.
    delete device;
    return loaded;
  }
  int32_t Code() const { return connection_.Error().Code(); }
  // The error's context must be the file's path, so a caller can tell which file was refused.
  void ExpectError(int32_t code, const std::string& context) const {
    EXPECT_EQ(Code(), code);
    EXPECT_STREQ(connection_.Error().Context(), context.c_str());
  }

  fs::path dir_;
  CConnection connection_{0};
  ScopedProductType stub_{kTemplateProductType, StubClasses()};
};

// ---- header ----

TEST_F(TemplateFileTest, NewFileIsTheHeaderAlone) {
  const std::string path = MakeFile("new.vtf", nullptr);
  const Bytes f = ReadFile(path);
  // The header record runs from 80 to 133: 50 bytes under the check, then the check value itself
  // in four. A file without a device ends there.
  ASSERT_EQ(f.size(), 134u);
  // The 34 bytes are 25 letters and spaces, a line feed, five characters of version, another line
  // feed and two closing bytes.
  EXPECT_EQ(0, std::memcmp(f.data(), "Logger Template Data File\nv1.00\n\x1A\xE1", 34));
  for (size_t i = 34; i < 80; ++i) ASSERT_EQ(f[i], 0) << "byte " << i;  // stream mode 0 included
  // Compared with plain numbers and not with the library's constants, so a changed constant cannot
  // pass unnoticed.
  EXPECT_EQ(U32(f, 80), 0u);
  EXPECT_EQ(U32(f, 84), 2u);
  EXPECT_EQ(U32(f, 88), 5u);
  EXPECT_EQ(U32(f, 92), 68u);
  EXPECT_EQ(U32(f, 96), 1u);
  for (size_t i = 100; i < 130; ++i) ASSERT_EQ(f[i], 0) << "byte " << i;  // no password
  EXPECT_TRUE(HeaderVerifies(f));

  // Recognised by its header, reopened, and empty: no device, and no error of its own.
  auto file = OpenDataFile(&connection_, path.c_str(), kDataFileRead);
  ASSERT_NE(file, nullptr) << std::hex << Code();
  EXPECT_NE(dynamic_cast<CTemplateFile*>(file.get()), nullptr);
  EXPECT_EQ(file->GetTypeCode(), 0x200001u);
  EXPECT_FALSE(file->CanAppend(0, 0));
  EXPECT_EQ(file->FormatRevision(), 0u);
  Bytes image;
  // Having no device is an ordinary state of a file: the load returns false, but no error code is
  // set.
  EXPECT_FALSE(Load(*file, image));
  EXPECT_EQ(Code(), 0);
}

TEST_F(TemplateFileTest, DamagedHeadersAreRefused) {
  const Bytes good = ReadFile(MakeFile("good.vtf", nullptr));
  struct Case {
    const char* name;
    size_t offset;
    uint8_t value;
    bool fixCheck;  // the header check recomputed, so only the named fault remains
    int32_t code;
  };
  // Some fields are hit in the low byte and again in the next one: 1 at offset 80 gives revision
  // 1, at 81 it gives 0x100, which a reader of the low byte alone would miss. The revision lies
  // under the check, so the check is recomputed there. The stream mode at 64 lies before offset 80
  // and needs no such repair. The check sums 50 bytes, at most 12750, so its top byte at 133 is 0
  // in a good file.
  const Case cases[] = {
      {"revision 1", 80, 1, true, VMAPI_ERR_FILE_VERSION},
      {"revision 0x100", 81, 1, true, VMAPI_ERR_FILE_VERSION},
      {"stream mode 1", 64, 1, false, VMAPI_ERR_FILE_VERSION},
      {"stream mode 0x100", 65, 1, false, VMAPI_ERR_FILE_VERSION},
      {"creator version changed", 88, 6, false, VMAPI_ERR_FILE_CORRUPT},
      {"password flags changed", 100, 2, false, VMAPI_ERR_FILE_CORRUPT},
      {"last byte of the password field", 129, 0x41, false, VMAPI_ERR_FILE_CORRUPT},
      {"check value", 133, 0x80, false, VMAPI_ERR_FILE_CORRUPT},
      {"header text", 0, 'l', false, VMAPI_ERR_FILE_FORMAT},
  };
  const std::string path = PathOf("bad.vtf");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the good bytes, so the faults do not add up.
    Bytes f = good;
    f[c.offset] = c.value;
    if (c.fixCheck) FixHeaderCheck(f);
    WriteFile(path, f);
    // Reset so that the code checked below comes from this attempt and not from the case before.
    connection_.Error().Set(0, 0, nullptr);
    EXPECT_EQ(Open(path, kDataFileRead), nullptr);
    ExpectError(c.code, path);
    EXPECT_EQ(ReadFile(path), f);  // opening for reading never changes the file
  }
  // Cut inside the header record.
  WriteFile(path, Bytes(good.begin(), good.begin() + 120));
  EXPECT_EQ(Open(path, kDataFileRead), nullptr);
  // The cut at 120 falls inside the header record, which ends at 134. The test asks for some error
  // and does not fix which one.
  EXPECT_NE(Code(), 0);
  // The factory's object refuses a file of another format.
  const std::string compact = PathOf("compact.lcf");
  {
    auto made = CreateFileObject(&connection_, kFileTypeCompact, compact.c_str(),
                                 kDataFileReadWrite, nullptr);
    ASSERT_NE(made, nullptr);
    // Closed first, so the attempt below meets a finished file of the other format.
    ASSERT_TRUE(made->Close());
  }
  EXPECT_EQ(CreateFileObject(&connection_, kFileTypeTemplate, compact.c_str(), kDataFileRead,
                             nullptr),
            nullptr);
  ExpectError(VMAPI_ERR_FILE_FORMAT, compact);
}

// ---- attributes and passwords ----

TEST_F(TemplateFileTest, AttributesShowTemplateAndGuard) {
  const std::string path = MakeFile("attributes.vtf", nullptr);
  struct Case {
    uint16_t given;  // the caller's flags word
    uint16_t expected;
  };
  // Bits 0x1D0 stay as given; 0x04 and 0x20 are the file's own; the rest is cleared.
  const Case cases[] = {{0x0000, 0x0004}, {0xFFFF, 0x01D4}, {0x0020, 0x0004}, {0x0150, 0x0154}};
  // Worked through: 0xFFFF keeps 0x1D0 and gains 0x04, which gives 0x1D4, and 0x1F4 on a guarded
  // file. A given 0x20 is dropped, as that bit reports the file's own password. The unguarded pass
  // has to come first, because the password then stays in the file.
  for (bool guarded : {false, true}) {
    if (guarded) {
      auto file = Open(path, kDataFileReadWrite);
      ASSERT_NE(file, nullptr);
      ASSERT_TRUE(file->SetPassword("opening", 2));
      // Closed so that the header with the new password is on disk before the file is opened again
      // for reading.
      ASSERT_TRUE(file->Close());
    }
    auto file = Open(path, kDataFileRead);
    ASSERT_NE(file, nullptr);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "guarded " << guarded << " given 0x" << std::hex << c.given);
      DATAFILE_ATTRIBUTES attributes{};
      attributes.size = DATAFILE_ATTRIBUTES_SIZE;
      attributes.passwordFlags = c.given;
      attributes.logCycles = 7;
      ASSERT_TRUE(file->GetAttributes(&attributes));
      EXPECT_EQ(attributes.passwordFlags, c.expected | (guarded ? 0x20 : 0));
      // The same length is reported with and without a password.
      EXPECT_EQ(attributes.passwordLength, 32);
      EXPECT_EQ(attributes.fileType, 0x200001u);
      EXPECT_EQ(attributes.logCycles, 7u);  // left as the caller had it
    }
  }
}

TEST_F(TemplateFileTest, OnlyTheOpeningLevelTakesAPassword) {
  const std::string path = MakeFile("levels.vtf", nullptr);
  const Bytes before = ReadFile(path);
  auto file = Open(path, kDataFileReadWrite);
  ASSERT_NE(file, nullptr);
  // Level 1 asks for a kind of password this format does not have, and that is an error. Level 0
  // names none, so the call succeeds and does nothing.
  EXPECT_FALSE(file->SetPassword("changing", 1));
  ExpectError(VMAPI_ERR_FILE_NO_PASSWORD, path);
  EXPECT_TRUE(file->SetPassword("anything", 0));
  ASSERT_TRUE(file->Close());
  // Compared after closing, when changes still held back would have reached the disk.
  EXPECT_EQ(ReadFile(path), before);
}

TEST_F(TemplateFileTest, OpeningPasswordIsKeptAsADigest) {
  const std::string longPassword(40, 'L');  // longer than the field: a digest still holds it
  for (const std::string& password : {std::string("Right Pass"), longPassword}) {
    SCOPED_TRACE(password);
    const Bytes image = testsupport::LcgBytes(50, 3);
    const std::string path = MakeFile("guarded.vtf", &image);
    const Bytes plain = ReadFile(path);
    // Level 3 is 1 and 2 together. The opening part alone counts, so both values must leave the
    // same flags in the file, although level 1 by itself is refused.
    for (uint32_t levels : {2u, 3u}) {
      SCOPED_TRACE(levels);
      // Puts the file without a password back, so the second level does not start from the guard
      // the first one set.
      WriteFile(path, plain);
      {
        auto file = Open(path, kDataFileReadWrite);
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(file->SetPassword(password.c_str(), levels));
        ASSERT_TRUE(file->Close());
      }
      const Bytes f = ReadFile(path);
      ASSERT_EQ(f.size(), plain.size());
      EXPECT_EQ(U16(f, 100), 0x0002);
      EXPECT_EQ(f[102], 0x01);  // the digest marker
      // The first 8 characters are searched for, not the whole password: 40 characters cut to fit
      // the 28-byte field would escape a search for the full text.
      EXPECT_FALSE(Contains(f, password.substr(0, 8)));
      EXPECT_TRUE(HeaderVerifies(f));
      // Everything but the flags, the field and the check value is as it was.
      EXPECT_EQ(Bytes(f.begin(), f.begin() + 100), Bytes(plain.begin(), plain.begin() + 100));
      EXPECT_EQ(Bytes(f.begin() + 134, f.end()), Bytes(plain.begin() + 134, plain.end()));

      // The header verifies on reopening, and the password guards opening.
      auto file = OpenDataFile(&connection_, path.c_str(), kDataFileRead);
      ASSERT_NE(file, nullptr) << std::hex << Code();
      enum Given { kRight, kWrong, kMissing, kEmpty };
      struct Case {
        uint32_t ask;
        Given given;
        bool allowed;
      };
      // `ask` is the level requested. Whenever it contains 2, alone or within 3, the right
      // password is needed; 1 alone passes even with a wrong one.
      const Case cases[] = {
          {2, kRight, true},  {2, kWrong, false}, {2, kMissing, false}, {2, kEmpty, false},
          {3, kRight, true},  {3, kWrong, false}, {3, kMissing, false},
          {1, kMissing, true}, {1, kWrong, true},  // changing is not guarded
      };
      std::string otherCase = password;
      // Flipping 0x20 changes the case of a letter, 'R' 0x52 to 'r' 0x72, so the wrong password
      // differs from the right one in case alone.
      otherCase[0] = static_cast<char>(otherCase[0] ^ 0x20);
      for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ask " << c.ask << " given " << c.given);
        const char* given = c.given == kRight   ? password.c_str()
                            : c.given == kWrong ? otherCase.c_str()
                            : c.given == kEmpty ? ""
                                                : nullptr;
        connection_.Error().Set(0, 0, nullptr);
        EXPECT_EQ(file->Authorize(given, c.ask), c.allowed);
        // The code is checked when no characters were given: a guarded level then reports
        // VMAPI_ERR_PASSWORD_CORRUPT, and level 1 leaves 0.
        if (c.given == kMissing || c.given == kEmpty) {
          EXPECT_EQ(Code(), c.allowed ? 0 : VMAPI_ERR_PASSWORD_CORRUPT);
        }
      }
      Bytes loaded;
      EXPECT_TRUE(Load(*file, loaded));
      // The guard sits in the header, so the stored device must come back unchanged after a
      // password was set.
      EXPECT_EQ(loaded, image);
    }
    // A missing password clears the guard and the field.
    {
      auto file = Open(path, kDataFileReadWrite);
      ASSERT_NE(file, nullptr);
      ASSERT_TRUE(file->SetPassword(nullptr, 2));
      ASSERT_TRUE(file->Close());
    }
    const Bytes cleared = ReadFile(path);
    // Equality with the first file shows that the flags, the digest and its marker are gone and
    // that the check value was computed again.
    EXPECT_EQ(cleared, plain);
    auto file = Open(path, kDataFileRead);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->Authorize(nullptr, 2));
  }
}

// Fields an older library wrote as text: compared by length and characters.
TEST_F(TemplateFileTest, OlderTextFieldsAreComparedAsText) {
  const Bytes plain = ReadFile(MakeFile("text.vtf", nullptr));
  const std::string path = PathOf("text-case.vtf");
  const std::string full(28, 'Q');  // fills the field without a NUL
  for (const std::string& text : {std::string("Secret"), full}) {
    SCOPED_TRACE(text);
    Bytes f = plain;
    // Sets the guard flag by hand. The field at 102 then begins with a letter and not with the
    // digest marker 0x01, and that makes it a text field.
    f[100] = 0x02;
    // Copied without a NUL. The short text is ended by the zeros already in the field; the
    // 28-character one reaches up to the check value at 130.
    std::memcpy(f.data() + 102, text.data(), text.size());
    FixHeaderCheck(f);
    WriteFile(path, f);
    auto file = Open(path, kDataFileRead);
    ASSERT_NE(file, nullptr) << std::hex << Code();
    EXPECT_TRUE(file->Authorize(text.c_str(), 2));
    // With the full field this makes 29 characters, of which the first 28 match. It must still be
    // refused, so the length counts too.
    EXPECT_FALSE(file->Authorize((text + "x").c_str(), 2));
    EXPECT_FALSE(file->Authorize(text.substr(1).c_str(), 2));
    std::string otherCase = text;
    otherCase[0] = static_cast<char>(otherCase[0] ^ 0x20);
    EXPECT_FALSE(file->Authorize(otherCase.c_str(), 2));
  }
}

// ---- the stored device ----

TEST_F(TemplateFileTest, DeviceIsSavedReplacedAndLoaded) {
  // The longer image is saved first, so bytes left over from it would show in the size of the file
  // after the 5-byte one replaces it.
  const Bytes first = testsupport::LcgBytes(700, 1);
  const Bytes second = testsupport::LcgBytes(5, 2);
  const std::string path = PathOf("device.vtf");
  {
    auto file = CreateFileObject(&connection_, kFileTypeTemplate, path.c_str(),
                                 kDataFileReadWrite, nullptr);
    ASSERT_NE(file, nullptr);
    StubDevice a(&connection_, first);
    StubDevice b(&connection_, second);
    ASSERT_TRUE(file->SaveDevice(&a, NoRecords()));
    ASSERT_TRUE(file->SaveDevice(&b, NoRecords()));  // one device per file: the second replaces the first
    // Refusing a null device must not disturb the stored one, as the checks on the closed file
    // show.
    EXPECT_FALSE(file->SaveDevice(nullptr, NoRecords()));
    ASSERT_TRUE(file->Close());
  }
  const Bytes f = ReadFile(path);
  // Header, product type, image length, image and checksum: 134 + 4 + 4 + 5 + 4 = 151 bytes.
  ASSERT_EQ(f.size(), 134u + 4 + 4 + second.size() + 4);
  EXPECT_TRUE(HeaderVerifies(f));
  EXPECT_EQ(U32(f, 134), 0xF000u);
  EXPECT_EQ(U32(f, 138), second.size());
  EXPECT_EQ(Bytes(f.begin() + 142, f.end() - 4), second);
  // The device section has a sum of its own, from the product type at 134 to the end of the image
  // and without the sum itself.
  EXPECT_EQ(U32(f, f.size() - 4), RefSum(f, 134, f.size() - 4));

  auto file = OpenDataFile(&connection_, path.c_str(), kDataFileRead);
  ASSERT_NE(file, nullptr);
  Bytes image;
  ASSERT_TRUE(Load(*file, image)) << std::hex << Code();
  EXPECT_EQ(image, second);
  EXPECT_EQ(Code(), 0);
}

TEST_F(TemplateFileTest, DamagedDeviceSectionsAreReported) {
  const Bytes image = testsupport::LcgBytes(40, 4);
  const std::string path = MakeFile("damaged.vtf", &image);
  const Bytes good = ReadFile(path);
  // With 40 image bytes the file is 186 bytes long and the stored checksum begins at 182.
  const size_t checkAt = good.size() - 4;
  struct Case {
    const char* name;
    size_t offset;       // the byte changed (XOR 0x01), or the length cut to
    bool cut;
    bool verify;         // the library compares stored checksums
    int32_t code;        // 0: loads
  };
  const Case cases[] = {
      {"image byte", 150, false, true, VMAPI_ERR_FILE_CORRUPT},
      {"stored checksum", checkAt, false, true, VMAPI_ERR_FILE_CORRUPT},
      {"image byte, not compared", 150, false, false, 0},
      {"stored checksum, not compared", checkAt, false, false, 0},
      {"product type without a device class", 135, false, false, VMAPI_ERR_FILE_FORMAT},
      {"image length past the end", 140, false, false, VMAPI_ERR_FILE_CORRUPT},
      {"cut inside the product type", 136, true, true, VMAPI_ERR_FILE_CORRUPT},
      {"cut before the stored checksum", checkAt, true, false, VMAPI_ERR_FILE_CORRUPT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before the file is opened, since the option belongs to the library and not to a file.
    SetChecksumVerification(c.verify);
    Bytes f = good;
    if (c.cut) {
      f.resize(c.offset);
    } else {
      // XOR changes the byte whatever it holds, while a fixed value could happen to be the one
      // already there.
      f[c.offset] ^= 0x01;
    }
    WriteFile(path, f);
    auto file = Open(path, kDataFileRead);
    // Opening must succeed even here: the header is whole, and the damage shows when the device is
    // loaded.
    ASSERT_NE(file, nullptr);
    Bytes loaded;
    EXPECT_EQ(Load(*file, loaded), c.code == 0);
    if (c.code == 0) {
      // Size alone is compared, because a case with a changed image byte loads with that byte
      // wrong.
      EXPECT_EQ(loaded.size(), image.size());
    } else {
      ExpectError(c.code, path);
    }
  }
}

TEST_F(TemplateFileTest, FileCutToItsHeaderOpensWithoutADevice) {
  const Bytes image = testsupport::LcgBytes(12, 5);
  const std::string path = MakeFile("cut.vtf", &image);
  Bytes f = ReadFile(path);
  // Cut exactly where the header ends, so the file counts as empty. Two bytes more, at 136, would
  // leave part of a product type and be reported as corrupt.
  f.resize(134);
  WriteFile(path, f);
  auto file = OpenDataFile(&connection_, path.c_str(), kDataFileRead);
  ASSERT_NE(file, nullptr);
  // Without the reset, an older code could stand where the check below expects 0.
  connection_.Error().Set(0, 0, nullptr);
  Bytes loaded;
  EXPECT_FALSE(Load(*file, loaded));
  EXPECT_EQ(Code(), 0);
}

TEST_F(TemplateFileTest, FailedSavesLeaveNoPartOfADevice) {
  const Bytes image = testsupport::LcgBytes(30, 6);
  const std::string path = MakeFile("fail.vtf", &image);
  const Bytes before = ReadFile(path);

  // A device that does not answer: nothing is touched.
  {
    auto file = Open(path, kDataFileReadWrite);
    ASSERT_NE(file, nullptr);
    StubDevice silent(&connection_, Bytes(10, 1));
    // The device fails when asked for its version, so the save must give up before the stored
    // device is removed.
    silent.silent = true;
    EXPECT_FALSE(file->SaveDevice(&silent, NoRecords()));
    ASSERT_TRUE(file->Close());
  }
  EXPECT_EQ(ReadFile(path), before);

  // A device that fails half-way through its image: the file is back to its header.
  {
    auto file = Open(path, kDataFileReadWrite);
    ASSERT_NE(file, nullptr);
    StubDevice failing(&connection_, Bytes(100, 7));
    failing.failSave = true;
    EXPECT_FALSE(file->SaveDevice(&failing, NoRecords()));
    // The device's own error must survive the clean-up of the file.
    EXPECT_EQ(Code(), VMAPI_ERR_GENERAL);
    ASSERT_TRUE(file->Close());
  }
  const Bytes after = ReadFile(path);
  // The device saved earlier is not brought back: a save that fails while writing leaves a valid
  // file that holds none.
  EXPECT_EQ(after, Bytes(before.begin(), before.begin() + 134));
  EXPECT_TRUE(HeaderVerifies(after));
}

}  // namespace
