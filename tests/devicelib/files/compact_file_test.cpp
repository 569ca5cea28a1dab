// The compact data file: its bytes against the layout (checked with our own CRC and sum
// routines), old revisions, log cycles, items, passwords, custom data, damaged files and
// saves cut short.
#include "tests/devicelib/support/no_records.h"
#include "devicelib/files/compact_file.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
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
#include "devicelib/api/file_factory.h"
#include "platform/clock.h"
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

uint32_t RefCrc32C(const uint8_t* data, size_t n) {
  // Starting from all ones makes leading zero bytes count. Started from 0, a run of zeros at the
  // front would leave the register at 0 and change nothing.
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    // One step per bit, low bit first, which is why the polynomial 0x82F63B78 is the bit-reversed
    // Castagnoli one and the register shifts right.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ ((crc & 1u) ? 0x82F63B78u : 0u);
  }
  return ~crc;
}
// The plain byte sum that the older revisions use, wrapping at 32 bits: {1, 2, 3} gives 6, and so
// does {3, 2, 1}. It cannot see swapped bytes, which the CRC can.
uint32_t RefSum(const uint8_t* data, size_t n) {
  uint32_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum += data[i];
  return sum;
}
// The vector grows first because Put32 fills bytes that already exist. The offset is therefore the
// old size, read back as the new size less 4.
void Append32(Bytes& b, uint32_t v) {
  b.resize(b.size() + 4);
  Put32(b, b.size() - 4, v);
}


// ---- a stand-in device and its image writer ----

class FakeDevice : public CDevice {
 public:
  // productType may carry the 0x10000 bit. The device keeps it as given, and
  // FakeSections::GetProductType takes it off.
  FakeDevice(CConnection* connection, uint32_t productType, Bytes image)
      : CDevice(connection), productType(productType), image(std::move(image)) {}
  // Returns 0 for a device that does not answer. FakeSections::GetProductType turns that 0 into
  // VMAPI_ERR_NO_RESPONSE, which lets a test fail a save before any image byte is written.
  int32_t GetVersionInfo(VERSION_INFO* record, int32_t) override {
    if (silent) return 0;
    if (record != nullptr) record->productType = productType;
    return 1;
  }
  uint32_t productType;
  Bytes image;
  bool silent = false;
};

// The stand-in image: u32 length, then the bytes. abortAfter >= 0 ends the process after
// that many image bytes (a save killed half-way).
class FakeSections : public CCompactDeviceSections {
 public:
  // Reports failure twice, as the return value and as an error on the device's own connection,
  // which in these tests is the fixture's connection_ that Code() reads.
  bool GetProductType(CDevice& device, uint32_t& productType) override {
    VERSION_INFO info{};
    if (device.GetVersionInfo(&info, 0) == 0) {
      SetError(device.Connection(), VMAPI_ERR_NO_RESPONSE, 0, nullptr);
      return false;
    }
    // Drops the variant bit, so the 0x1000D that SaveNew gives a device becomes 13, the value the
    // layout test expects in the file.
    productType = info.productType & ~0x10000u;
    return true;
  }
  // The image goes out in the form LoadImage reads back: the u32 length, then that many bytes. It
  // has two ways to break off, failSave with an error return and abortAfter with the death of the
  // process.
  bool SaveImage(CDevice& device, CDataFile& file, const DEVICE_RECORDS&) override {
    const Bytes& image = static_cast<FakeDevice&>(device).image;
    if (failSave) {
      // Leaves half an image with no length word in front: an image of 100 bytes puts 50 stray
      // bytes into the file. FailedSaveLeavesTheFileAsLongAsBefore checks that none of them
      // survive.
      file.Write(image.data(), image.size() / 2);
      SetError(device.Connection(), VMAPI_ERR_GENERAL, 0, nullptr);
      return false;
    }
    if (!file.WriteDWord(static_cast<uint32_t>(image.size()))) return false;
    for (size_t i = 0; i < image.size(); ++i) {
      // Tested before byte i is written, so 0 dies right after the length word and 2999 dies with
      // one byte of a 3000-byte image to go. A value at or past the image size never fires.
      if (abortAfter >= 0 && i == static_cast<size_t>(abortAfter)) std::abort();
      // Written one byte at a time so that the abort can fall between any two image bytes.
      if (!file.Write(&image[i], 1)) return false;
    }
    return true;
  }
  // Decides which stored product types have a device class: 1 to 15 except 12. The new device has
  // an empty image, which LoadImage fills afterwards. A null return is how the tests produce a
  // type the file cannot load.
  std::unique_ptr<CDevice> MakeDevice(CConnection* connection, uint32_t productType) override {
    if (productType == 0 || productType == 12 || productType > 15) return nullptr;
    return std::make_unique<FakeDevice>(connection, productType, Bytes{});
  }
  // Expects a device made by MakeDevice, since it casts to FakeDevice unchecked.
  bool LoadImage(CDevice& device, CDataFile& file) override {
    uint32_t n = 0;
    if (!file.ReadDWord(n)) return false;
    // The length is bounded at 1 MiB before it sizes the buffer, so a damaged length word ends in
    // an error and not in a huge allocation.
    if (n > (1u << 20)) {
      SetError(file.Owner(), VMAPI_ERR_FILE_CORRUPT, 0, nullptr);
      return false;
    }
    Bytes image(n);
    if (!file.Read(image.data(), n)) return false;
    // The device gets its image only after the whole of it has been read, so a short read leaves
    // the device's image as it was.
    static_cast<FakeDevice&>(device).image = std::move(image);
    return true;
  }
  // Fixed figures apart from the product type. It sets neither finish nor serialNumber, so
  // SummaryOfTheFirstCycle can check what GetSummary itself does with those two.
  bool Describe(CDevice& device, FILE_SUMMARY& summary) override {
    summary.productType = static_cast<FakeDevice&>(device).productType;
    summary.start = plat::SYSTEMTIME{2024, 2, 0, 28, 23, 0, 0, 0};
    summary.interval = 3600;
    summary.readingCount = 3;
    return true;
  }
  // Set on the fixture's sections_ object, which each file opened through the fixture shares, so
  // it affects later saves in the same test too.
  bool failSave = false;
  long abortAfter = -1;
};

// A file as an older library wrote it, by our own writer: revision 0 to 3, cycles of the
// stand-in image, optional password flags and field A text.
Bytes MakeOldFile(uint32_t revision, const std::vector<std::pair<uint32_t, Bytes>>& cycles,
                  uint8_t flags = 0, const std::string& fieldA = "") {
  // Offsets below are absolute. The first 64 bytes hold the header text with zero padding, and the
  // checked part of the header starts at 80.
  Bytes f(64, 0);
  std::memcpy(f.data(), kCompactHeaderText.data(), kCompactHeaderText.size());
  // From revision 2 the header is 30 bytes longer, 220 to 249, with room for the zone, creation
  // time, item block offset and CRC. All of these but the CRC stay zero here.
  f.resize(revision >= 2 ? 250 : 220, 0);
  Put32(f, 80, revision);
  // Byte 119 is the top byte of the little-endian flags word at 116. Its two low bits are the
  // password flags.
  f[119] = flags;
  // Field A holds 32 bytes at most. A shorter text is followed by zeros, but one of exactly 32
  // characters has no terminator, a case ClearingAndOlderTextFields uses.
  std::memcpy(f.data() + 120, fieldA.data(), std::min<size_t>(fieldA.size(), 32));
  if (revision >= 2) {
    // Covers bytes 80 to 245, up to the CRC itself at 246. It is taken last, after every field in
    // that range is set.
    Put32(f, 246, RefCrc32C(f.data() + 80, 166));
  } else {
    // The older check covers bytes 80 to 215 and stands right behind them at 216.
    Put32(f, 216, RefSum(f.data() + 80, 136));
  }
  // Revision 0 has no count word. Cycles therefore start at 220 in revision 0, at 224 in revision
  // 1 and at 254 from revision 2 on.
  if (revision >= 1) Append32(f, static_cast<uint32_t>(cycles.size()));
  for (const auto& [type, image] : cycles) {
    Bytes body;
    Append32(body, type);
    Append32(body, static_cast<uint32_t>(image.size()));
    body.insert(body.end(), image.begin(), image.end());
    // Only revision 3 puts a CRC on its cycles. Revision 2 has the CRC in its header but still a
    // byte sum on each cycle.
    const uint32_t check = revision == 3 ? RefCrc32C(body.data(), body.size())
                                         : RefSum(body.data(), body.size());
    // The stored length counts itself and the check value, 8 bytes more than the body. An image of
    // 40 bytes gives a body of 48 and a length of 56.
    Append32(f, static_cast<uint32_t>(body.size() + 8));
    f.insert(f.end(), body.begin(), body.end());
    Append32(f, check);
    // Without a count word there can be only one cycle, so further ones passed in are dropped.
    // OlderRevisionsLoad passes two and expects one for revision 0.
    if (revision == 0) break;
  }
  return f;
}

class CompactFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char templ[] = "/tmp/velmora-compact-XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    dir_ = templ;
    // The third field is the day of the week, so the time is 31 March 2024, 01:02:03. Expected
    // creation and item times in the tests derive from it.
    plat::SYSTEMTIME now{2024, 3, 0, 31, 1, 2, 3, 0};
    clock_.SetNow(now);
    plat::SetClockForTesting(&clock_);
  }
  void TearDown() override {
    // The clock was installed by address and dies with the fixture, so it must be taken out here
    // or later code would use a dead object.
    plat::SetClockForTesting(nullptr);
    fs::remove_all(dir_);
  }
  std::string PathOf(const std::string& name) const { return (fs::path(dir_) / name).string(); }

  // Returns null when the file refuses to open. The reason stays readable through Code(), because
  // the error lives on the fixture's connection and not on the file object.
  std::unique_ptr<CCompactFile> Open(const std::string& path, uint32_t mode) {
    auto file = std::make_unique<CCompactFile>(&connection_, nullptr, &sections_);
    if (!file->Open(path.c_str(), mode)) return nullptr;
    return file;
  }
  // A new file with one cycle per image, saved and published.
  std::string SaveNew(const std::string& name, const std::vector<Bytes>& images,
                      uint32_t type = 13) {
    const std::string path = PathOf(name);
    // Tests reuse names, delete.lcf for one. An old file left in place would be opened and would
    // gain cycles instead of starting empty.
    fs::remove(path);
    auto file = Open(path, kDataFileReadWrite);
    EXPECT_NE(file, nullptr);
    for (const Bytes& image : images) {
      // The variant bit is set on every device saved here, so any test that looks at the stored
      // type also shows that the bit was removed.
      FakeDevice device(&connection_, type | 0x10000, image);
      EXPECT_TRUE(file->SaveDevice(&device, NoRecords()));
    }
    EXPECT_TRUE(file->Close());
    return path;
  }
  // LoadDevice hands over a device the caller owns, so the image is copied out before the delete.
  // A failed load gives an empty image as well as the recorded failure.
  Bytes LoadImage(CCompactFile& file, uint32_t cycle) {
    CDevice* device = nullptr;
    EXPECT_TRUE(file.LoadDevice(&device, cycle)) << std::hex << connection_.Error().Code();
    if (device == nullptr) return {};
    Bytes image = static_cast<FakeDevice*>(device)->image;
    delete device;
    return image;
  }
  // The last error set on the shared connection. It can be left over from an earlier call, so
  // tests that need a fresh code first clear it with Error().Set(0, 0, nullptr).
  int32_t Code() const { return connection_.Error().Code(); }

  std::string dir_;
  CConnection connection_{0};
  FakeSections sections_;
  // Bias 300 with daylight time in force. The files are expected to store 300 or -300 plus a
  // separate daylight state of 2, so the -60 is not added into the bias.
  plat::FakeClock clock_{0, plat::ZoneInfo{300, -60, plat::DaylightState::Daylight}};
};

// ---- layout ----

TEST_F(CompactFileTest, NewFileAndSavedCyclesFollowTheLayout) {
  const Bytes image1 = testsupport::LcgBytes(700, 1);
  // An odd length of 3 bytes shows that cycles are packed without padding: this one takes 19 bytes
  // in all.
  const Bytes image2 = testsupport::LcgBytes(3, 2);
  const std::string path = SaveNew("layout.lcf", {image1, image2});
  const Bytes f = ReadFile(path);

  EXPECT_EQ(0, std::memcmp(f.data(), "Logger Compact Data File\nv1.00\n\x1A\xE1", 33));
  // The range takes in the stream mode at 64, which is zero, as well as the padding of the header
  // text.
  for (size_t i = 33; i < 80; ++i) ASSERT_EQ(f[i], 0) << "byte " << i;
  EXPECT_EQ(U32(f, 80), 3u);
  // Two version records of the same shape, 16 bytes apart. In a new file both hold the same four
  // numbers; the one at 100 belongs to the last writer.
  for (size_t at : {84u, 100u}) {
    EXPECT_EQ(U32(f, at), 2u);
    EXPECT_EQ(U32(f, at + 4), 5u);
    EXPECT_EQ(U32(f, at + 8), 68u);
    EXPECT_EQ(U32(f, at + 12), 1u);
  }
  EXPECT_EQ(static_cast<int32_t>(U32(f, 220)), -300);  // minutes to add to UTC
  EXPECT_EQ(U16(f, 224), 2);                            // daylight time
  // Six u16 values from year to second. The weekday of the clock's time is not stored.
  const uint16_t created[6] = {2024, 3, 31, 1, 2, 3};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(U16(f, 226 + 2 * i), created[i]);
  EXPECT_EQ(U32(f, 238), 0u);
  // The offset of the item block; 0 stands for no block.
  EXPECT_EQ(U32(f, 242), 0u);
  EXPECT_EQ(U32(f, 246), RefCrc32C(f.data() + 80, 166));
  // The cycle count lies behind the CRC and is not covered by it. A damaged count thus gets past
  // the header check and has to be caught when a cycle is loaded.
  EXPECT_EQ(U32(f, 250), 2u);

  // Walks the cycles by their own length words, as a reader must, since the file has no table of
  // cycle positions.
  size_t at = 254;
  for (const Bytes* image : {&image1, &image2}) {
    const uint32_t length = U32(f, at);
    // Length word, type, image length, image and check value: 716 for the 700-byte image and 19
    // for the one of 3 bytes.
    EXPECT_EQ(length, 4 + 4 + 4 + image->size() + 4);
    EXPECT_EQ(U32(f, at + 4), 13u);  // the variant bit is not stored
    EXPECT_EQ(0, std::memcmp(f.data() + at + 12, image->data(), image->size()));
    // The check leaves out the length word in front and itself at the end, hence length - 8 bytes
    // starting at the type.
    EXPECT_EQ(U32(f, at + length - 4), RefCrc32C(f.data() + at + 4, length - 8));
    at += length;
  }
  // Ending exactly at the file size proves that nothing follows the last cycle.
  EXPECT_EQ(at, f.size());

  auto file = Open(path, kDataFileRead);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(LoadImage(*file, 0), image1);
  EXPECT_EQ(LoadImage(*file, 1), image2);
  CDevice* none = nullptr;
  // Cycles count from 0, so 2 is the first one missing. The number asked for comes back as the
  // extended error code, and the device pointer stays null.
  EXPECT_FALSE(file->LoadDevice(&none, 2));
  EXPECT_EQ(Code(), VMAPI_ERR_NO_LOG_CYCLE);
  EXPECT_EQ(connection_.Error().Extended(), 2u);
  EXPECT_EQ(none, nullptr);
}

TEST_F(CompactFileTest, EmptyNewFileIsOnlyTheHeader) {
  const std::string path = PathOf("empty.lcf");
  auto file = CreateFileObject(&connection_, kFileTypeCompact, path.c_str(), kDataFileReadWrite,
                               nullptr);
  ASSERT_NE(file, nullptr);
  // No cycle was saved, so the whole header and the zero count have to be written without any help
  // from SaveDevice.
  ASSERT_TRUE(file->Close());
  const Bytes f = ReadFile(path);
  // 250 bytes of header and the 4-byte count.
  ASSERT_EQ(f.size(), 254u);
  EXPECT_EQ(U32(f, 246), RefCrc32C(f.data() + 80, 166));
  EXPECT_EQ(U32(f, 250), 0u);
  // OpenDataFile is not told a file type, so it has to settle on the compact format by itself.
  auto reopened = OpenDataFile(&connection_, path.c_str(), kDataFileRead);
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(reopened->GetTypeCode(), kFileTypeCompact);
}

TEST_F(CompactFileTest, OlderRevisionsLoad) {
  const Bytes a = testsupport::LcgBytes(40, 7);
  const Bytes b = testsupport::LcgBytes(9, 8);
  struct Case {
    uint32_t revision;
    uint32_t cycles;
  };
  // The second number is the count the reader must report. It is 1 for revision 0 although two
  // cycles are passed, because MakeOldFile stops after the first.
  for (const Case c : {Case{0, 1}, Case{1, 2}, Case{2, 2}, Case{3, 2}}) {
    SCOPED_TRACE(c.revision);
    const std::string path = PathOf("old.lcf");
    WriteFile(path, MakeOldFile(c.revision, {{4, a}, {10, b}}));
    auto file = Open(path, kDataFileRead);
    ASSERT_NE(file, nullptr) << std::hex << Code();
    EXPECT_EQ(file->FormatRevision(), c.revision);
    DATAFILE_ATTRIBUTES attributes{};
    ASSERT_TRUE(file->GetAttributes(&attributes));
    EXPECT_EQ(attributes.logCycles, c.cycles);
    // The size of a password field in bytes, not the length of a password that is set.
    EXPECT_EQ(attributes.passwordLength, 32);
    EXPECT_EQ(attributes.fileType, kFileTypeCompact);
    EXPECT_EQ(LoadImage(*file, 0), a);
    // Revision 0 holds one cycle and loads it whatever number is asked.
    EXPECT_EQ(LoadImage(*file, c.revision == 0 ? 5 : 1), c.revision == 0 ? a : b);
  }
}

TEST_F(CompactFileTest, DamagedHeadersAreRefused) {
  const Bytes good = MakeOldFile(3, {{13, Bytes{1, 2, 3}}});
  struct Case {
    const char* name;
    size_t offset;
    uint32_t value;  // written as u32 (u16 for the stream mode)
    int32_t code;
  };
  // The CRC is not taken again after a change, so the codes also show the order of the checks:
  // revision 4 breaks the CRC too, yet must be reported as a version error. The padding lies in
  // front of the CRC's range and needs a check of its own.
  const Case cases[] = {
      {"stream mode 1", 64, 1, VMAPI_ERR_FILE_VERSION},
      {"revision 4", 80, 4, VMAPI_ERR_FILE_VERSION},
      {"last-writer version changed", 100, 9, VMAPI_ERR_FILE_CORRUPT},
      {"flags changed", 116, 0x02000000, VMAPI_ERR_FILE_CORRUPT},
      {"header text", 0, 0x6767676C, VMAPI_ERR_FILE_FORMAT},
      {"padding of the header text", 40, 0x5A3C9E17, VMAPI_ERR_FILE_CORRUPT},
      {"last byte of the padding", 60, 0x01000000, VMAPI_ERR_FILE_CORRUPT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes f = good;
    // Only the low byte is set. A u32 here would also write bytes 66 and 67, which lie outside the
    // u16 mode.
    if (c.offset == 64) {
      f[64] = static_cast<uint8_t>(c.value);
    } else {
      Put32(f, c.offset, c.value);
    }
    const std::string path = PathOf("bad.lcf");
    WriteFile(path, f);
    EXPECT_EQ(Open(path, kDataFileRead), nullptr);
    EXPECT_EQ(Code(), c.code);
  }
  // Cut inside the header record.
  const std::string path = PathOf("short.lcf");
  // 200 bytes end inside the header. Any error will do here, as long as one is set.
  WriteFile(path, Bytes(good.begin(), good.begin() + 200));
  EXPECT_EQ(Open(path, kDataFileRead), nullptr);
  EXPECT_NE(Code(), 0);
}

TEST_F(CompactFileTest, RunningChecksumAndUnknownTypeAreReported) {
  const std::string path = SaveNew("cycle.lcf", {Bytes{5, 6, 7, 8}});
  Bytes f = ReadFile(path);
  struct Case {
    const char* name;
    size_t offset;
    uint8_t xorMask;
    int32_t code;
  };
  // The cycle starts at 254: length, type, image length, then 4 image bytes at 266 and the check
  // at 270. The type changed from 13 to 12 also breaks the CRC but must give the format error, so
  // the type is judged first. The length goes from 20 to 84, and the count from 1 to 126.
  const Case cases[] = {
      {"image byte", 254 + 12, 0x01, VMAPI_ERR_FILE_CORRUPT},
      {"stored checksum", 254 + 16, 0x80, VMAPI_ERR_FILE_CORRUPT},
      {"product type without a device class", 254 + 4, 13 ^ 12, VMAPI_ERR_FILE_FORMAT},
      {"cycle length past the end", 254, 0x40, VMAPI_ERR_FILE_CORRUPT},
      {"count the file cannot hold", 250, 0x7F, VMAPI_ERR_FILE_CORRUPT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes damaged = f;
    damaged[c.offset] ^= c.xorMask;
    WriteFile(path, damaged);
    auto file = Open(path, kDataFileRead);
    // Opening looks at the header alone, so all of these files must open; the damage shows up in
    // LoadDevice.
    ASSERT_NE(file, nullptr);
    CDevice* device = nullptr;
    const bool loaded = file->LoadDevice(&device, 0);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(Code(), c.code);
  }
}

// ---- items ----

TEST_F(CompactFileTest, ItemsAreAppendedAndListed) {
  const std::string path = SaveNew("items.lcf", {Bytes{1, 2}});
  const size_t before = ReadFile(path).size();
  {
    auto file = Open(path, kDataFileReadWrite);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->AddItem("Ann Example", "Reviewed"));
    // 61 seconds move the clock from 01:02:03 to 01:03:04, so the two items carry times that can
    // be told apart.
    clock_.Advance(61000);
    // An empty first text is stored as a lone zero byte and listed as a null pointer.
    ASSERT_TRUE(file->AddItem("", "Approved"));
    ASSERT_TRUE(file->Close());
  }
  const Bytes f = ReadFile(path);
  const uint32_t block = U32(f, 242);
  // The block starts where the file ended before, so adding items does not move the cycles.
  EXPECT_EQ(block, before);
  EXPECT_EQ(U32(f, 246), RefCrc32C(f.data() + 80, 166));
  EXPECT_EQ(U32(f, block), 0u);
  const uint32_t length = U32(f, block + 4);
  EXPECT_EQ(block + 8 + length, f.size());
  // Each item is 18 fixed bytes, two texts with their zero bytes and one more zero byte: 40 and 29
  // here. With the check value the length is 73, and the two words in front are not counted.
  EXPECT_EQ(length, (18 + 12 + 9 + 1) + (18 + 1 + 9 + 1) + 4);
  EXPECT_EQ(U32(f, block + 8 + length - 4), RefCrc32C(f.data() + block + 8, length - 4));
  EXPECT_EQ(static_cast<int32_t>(U32(f, block + 8)), 300);  // the bias itself, not negated

  auto file = Open(path, kDataFileRead);
  ASSERT_NE(file, nullptr);
  uint32_t count = 99;
  uint32_t size = 0;
  // Without a buffer the call succeeds, reports no items and gives the size that is needed.
  ASSERT_TRUE(file->GetItems(nullptr, &count, &size));
  EXPECT_EQ(count, 0u);
  ASSERT_GT(size, 2 * sizeof(FILE_ITEM));
  std::vector<uint8_t> buffer(size);
  auto* items = reinterpret_cast<FILE_ITEM*>(buffer.data());
  // One byte short must behave like the size query: it returns true, lists nothing and gives the
  // full size. Callers therefore have to look at the count and not only at the return value.
  uint32_t small = size - 1;
  ASSERT_TRUE(file->GetItems(items, &count, &small));
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(small, size);
  ASSERT_TRUE(file->GetItems(items, &count, &size));
  ASSERT_EQ(count, 2u);
  EXPECT_STREQ(items[0].firstText, "Ann Example");
  EXPECT_STREQ(items[0].secondText, "Reviewed");
  EXPECT_EQ(items[0].timeZoneBias, 300);
  EXPECT_EQ(items[0].daylight, 2);
  EXPECT_EQ(items[0].time.wYear, 2024);
  EXPECT_EQ(items[0].time.wMinute, 2);
  EXPECT_EQ(items[0].time.wSecond, 3);
  EXPECT_EQ(items[1].firstText, nullptr);
  EXPECT_STREQ(items[1].secondText, "Approved");
  EXPECT_EQ(items[1].time.wMinute, 3);
  EXPECT_EQ(items[1].time.wSecond, 4);
  const char* end = reinterpret_cast<const char*>(buffer.data()) + buffer.size();
  // The text pointers lead into the caller's buffer, behind the records, so items are valid only
  // as long as that buffer is.
  EXPECT_LE(items[1].secondText + std::strlen(items[1].secondText) + 1, end);
  // The log cycle in front of the block is untouched.
  EXPECT_EQ(LoadImage(*file, 0), (Bytes{1, 2}));
}

TEST_F(CompactFileTest, AddingAnItemUpgradesOldRevisions) {
  const Bytes a = testsupport::LcgBytes(20, 3);
  for (uint32_t revision : {0u, 1u}) {
    SCOPED_TRACE(revision);
    const std::string path = PathOf("upgrade.lcf");
    const Bytes old = MakeOldFile(revision, {{4, a}});
    WriteFile(path, old);
    {
      auto file = Open(path, kDataFileReadWrite);
      ASSERT_NE(file, nullptr);
      ASSERT_TRUE(file->AddItem("signer", "meaning"));
      ASSERT_TRUE(file->Close());
    }
    const Bytes f = ReadFile(path);
    // Upgraded to 2 and not to 3: revision 2 still uses byte sums on its cycles, so the old cycles
    // can be copied unchanged with their check values intact.
    EXPECT_EQ(U32(f, 80), 2u);
    EXPECT_EQ(U32(f, 250), 1u);
    EXPECT_EQ(U32(f, 246), RefCrc32C(f.data() + 80, 166));
    // A 20-byte image makes a cycle of 36 bytes. It moves from 220 or 224 to 254, behind the
    // longer header, and the item block follows at 290.
    const size_t oldCycleAt = revision == 0 ? 220 : 224;
    EXPECT_EQ(0, std::memcmp(f.data() + 254, old.data() + oldCycleAt, old.size() - oldCycleAt));
    EXPECT_EQ(U32(f, 242), 254 + old.size() - oldCycleAt);
    auto file = Open(path, kDataFileRead);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(LoadImage(*file, 0), a);
    uint32_t count = 0;
    uint32_t size = 4096;
    std::vector<uint8_t> buffer(size);
    ASSERT_TRUE(file->GetItems(reinterpret_cast<FILE_ITEM*>(buffer.data()), &count, &size));
    EXPECT_EQ(count, 1u);
  }
}

// Item blocks that are not whole: every text and item is bounded by the block, the
// length by the file, and the check value is verified.
TEST_F(CompactFileTest, DamagedItemBlocksAreReported) {
  const std::string base = SaveNew("base.lcf", {Bytes{9}});
  const Bytes plain = ReadFile(base);
  // Appends a block to a good file, points the header at it and takes the header CRC again, so
  // that the file opens and the fault can be found only in the block. The length word is given
  // separately, so it can disagree with the data.
  auto withBlock = [&](const Bytes& data, uint32_t lengthWord, uint32_t lead = 0) {
    Bytes f = plain;
    const uint32_t offset = static_cast<uint32_t>(f.size());
    Put32(f, 242, offset);
    Put32(f, 246, RefCrc32C(f.data() + 80, 166));
    Append32(f, lead);
    Append32(f, lengthWord);
    f.insert(f.end(), data.begin(), data.end());
    return f;
  };
  // Adds a correct check value, so that the bad texts and items must be caught by their bounds and
  // not by the CRC.
  auto checked = [](Bytes items) {
    Append32(items, RefCrc32C(items.data(), items.size()));
    return items;
  };
  Bytes twenty(20, 0);  // an item of 20 bytes: one byte short of the smallest
  Bytes unterminated(18, 0);
  unterminated.insert(unterminated.end(), {'a', 'b', 'c', 0, 'd', 'e'});
  Bytes noZeroBehind(18, 0);
  noZeroBehind.insert(noZeroBehind.end(), {'a', 0, 'b', 0, 7});
  Bytes good(18, 0);
  good.insert(good.end(), {'a', 0, 'b', 0, 0});
  // All items are well formed here and only the check value is off, which gives a different code
  // from that for a broken item.
  Bytes badCheck = checked(good);
  badCheck.back() ^= 1;

  struct Case {
    const char* name;
    Bytes file;
    int32_t code;
  };
  const Case cases[] = {
      {"item of 20 bytes", withBlock(checked(twenty), 24), VMAPI_ERR_FILE_CORRUPT},
      {"text runs into the check value", withBlock(checked(unterminated), 28),
       VMAPI_ERR_FILE_CORRUPT},
      {"no zero byte behind the item", withBlock(checked(noZeroBehind), 27),
       VMAPI_ERR_FILE_CORRUPT},
      {"length past the end of the file", withBlock(checked(good), 0x7FFFFFF0),
       VMAPI_ERR_FILE_CORRUPT},
      {"wrong check value", withBlock(badCheck, 27), VMAPI_ERR_INVALID_RESPONSE},
      {"leading word", withBlock(checked(good), 27, 1), VMAPI_ERR_FILE_VERSION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = PathOf("block.lcf");
    WriteFile(path, c.file);
    {
      auto file = Open(path, kDataFileRead);
      ASSERT_NE(file, nullptr);
      // Starts at 7 so that the reset to 0 on failure can be seen.
      uint32_t count = 7;
      uint32_t size = 1000;
      std::vector<uint8_t> buffer(size);
      EXPECT_FALSE(file->GetItems(reinterpret_cast<FILE_ITEM*>(buffer.data()), &count, &size));
      EXPECT_EQ(Code(), c.code);
      EXPECT_EQ(count, 0u);
      DEVICE_HANDLE handle{};
      // GetItems has just set the same code, so without clearing it ReadCustomData could fail
      // silently and still pass.
      connection_.Error().Set(0, 0, nullptr);
      EXPECT_FALSE(file->ReadCustomData(&handle));
      EXPECT_EQ(Code(), c.code);
      EXPECT_EQ(handle.itemBlock, nullptr);
    }
    auto file = Open(path, kDataFileReadWrite);
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(file->AddItem("x", "y"));
    EXPECT_EQ(Code(), c.code);
    // Dropped without Close after the refused item. The file on disk must still match byte for
    // byte.
    file.reset();
    EXPECT_EQ(ReadFile(path), c.file);
  }
}

// ---- custom data ----

TEST_F(CompactFileTest, CustomDataTravelsThroughTheHandle) {
  const std::string first = SaveNew("first.lcf", {Bytes{1}});
  {
    auto file = Open(first, kDataFileReadWrite);
    ASSERT_TRUE(file->AddItem("Ann", "Reviewed"));
    ASSERT_TRUE(file->Close());
  }
  DEVICE_HANDLE handle{};
  {
    auto file = Open(first, kDataFileRead);
    ASSERT_TRUE(file->ReadCustomData(&handle));
  }
  // The handle must stay usable after the file object is gone. It owns two allocations, which the
  // caller releases with std::free as at the end of this test.
  ASSERT_NE(handle.itemBlock, nullptr);
  ASSERT_NE(handle.itemTime, nullptr);
  // The bias has the sign used in the header, the opposite of the one stored in items.
  EXPECT_EQ(handle.itemTimeBias, -300);
  EXPECT_EQ(handle.itemTimeDaylight, 2);
  EXPECT_EQ(handle.itemTime->wDay, 31);

  // Gives the second file a different creation time and zone of its own. Without that, the
  // comparison of the creation fields would hold even if nothing had been copied.
  clock_.Advance(86400000);  // a day later, another zone
  clock_.SetZone(plat::ZoneInfo{-60, -60, plat::DaylightState::Standard});
  const std::string second = SaveNew("second.lcf", {Bytes{2}});
  {
    auto file = Open(second, kDataFileReadWrite);
    ASSERT_TRUE(file->WriteCustomData(&handle));
    ASSERT_TRUE(file->Close());
  }
  const Bytes a = ReadFile(first);
  const Bytes b = ReadFile(second);
  // The 18 bytes from 220 are the bias, the daylight state and the six parts of the creation time.
  EXPECT_EQ(0, std::memcmp(a.data() + 220, b.data() + 220, 18));  // creation kept
  EXPECT_EQ(U32(b, 246), RefCrc32C(b.data() + 80, 166));
  auto file = Open(second, kDataFileRead);
  uint32_t count = 0;
  uint32_t size = 4096;
  std::vector<uint8_t> buffer(size);
  ASSERT_TRUE(file->GetItems(reinterpret_cast<FILE_ITEM*>(buffer.data()), &count, &size));
  ASSERT_EQ(count, 1u);
  EXPECT_STREQ(reinterpret_cast<FILE_ITEM*>(buffer.data())->firstText, "Ann");
  EXPECT_EQ(LoadImage(*file, 0), Bytes{2});
  std::free(handle.itemBlock);
  std::free(handle.itemTime);
}

// ---- deleting log cycles ----

TEST_F(CompactFileTest, DeletingACycleKeepsTheRestConsistent) {
  const std::vector<Bytes> images = {testsupport::LcgBytes(30, 1), testsupport::LcgBytes(50, 2),
                                     testsupport::LcgBytes(70, 3)};
  // First, middle and last cycle. The images differ in length, so a wrong move shows up in the
  // data or in the block offset.
  for (uint32_t victim : {0u, 1u, 2u}) {
    SCOPED_TRACE(victim);
    const std::string path = SaveNew("delete.lcf", images);
    {
      auto file = Open(path, kDataFileReadWrite);
      // Items behind the cycles force the delete to move the block too. With victim 0 the 46-byte
      // cycle goes, and the block moves from 452 to 406.
      ASSERT_TRUE(file->AddItem("Ann", "Reviewed"));
      ASSERT_TRUE(file->AddItem("Bob", "Approved"));
      ASSERT_TRUE(file->Close());
    }
    {
      auto file = Open(path, kDataFileReadWrite);
      ASSERT_TRUE(file->DeleteLogCycles(victim));
      ASSERT_TRUE(file->Close());
    }
    const Bytes f = ReadFile(path);
    EXPECT_EQ(U32(f, 250), 2u);
    EXPECT_EQ(U32(f, 246), RefCrc32C(f.data() + 80, 166));
    const uint32_t block = U32(f, 242);
    // The block must still end the file, so the space of the removed cycle has really been given
    // back.
    EXPECT_EQ(block + 8 + U32(f, block + 4), f.size());

    auto file = Open(path, kDataFileRead);
    ASSERT_NE(file, nullptr);
    std::vector<Bytes> left = images;
    left.erase(left.begin() + victim);
    EXPECT_EQ(LoadImage(*file, 0), left[0]);
    EXPECT_EQ(LoadImage(*file, 1), left[1]);
    uint32_t count = 0;
    uint32_t size = 4096;
    std::vector<uint8_t> buffer(size);
    ASSERT_TRUE(file->GetItems(reinterpret_cast<FILE_ITEM*>(buffer.data()), &count, &size));
    EXPECT_EQ(count, 2u);
    DATAFILE_ATTRIBUTES attributes{};
    ASSERT_TRUE(file->GetAttributes(&attributes));
    EXPECT_EQ(attributes.logCycles, 2u);
  }
  // A cycle that is not there changes nothing.
  const std::string path = SaveNew("delete.lcf", images);
  const Bytes before = ReadFile(path);
  auto file = Open(path, kDataFileReadWrite);
  EXPECT_FALSE(file->DeleteLogCycles(3));
  EXPECT_EQ(Code(), VMAPI_ERR_NO_LOG_CYCLE);
  EXPECT_EQ(connection_.Error().Extended(), 3u);
  // No Close here: the refused delete must leave the bytes on disk alone.
  file.reset();
  EXPECT_EQ(ReadFile(path), before);
}

// ---- passwords ----

TEST_F(CompactFileTest, PasswordTable) {
  // Which level is asked, with which password, against which level was set.
  enum Given { kRight, kWrong, kMissing };
  // Levels are bits: 1 guards changing, 2 guards opening, and 3 means both. The same bits name
  // what is set and what is asked for.
  struct Case {
    uint32_t setLevels;  // 0: no password set
    uint32_t askLevels;
    Given given;
    bool allowed;
  };
  const Case cases[] = {
      {0, 1, kMissing, true}, {0, 2, kMissing, true}, {0, 3, kWrong, true},
      // Opening password: guards opening, changing and saving.
      {2, 2, kRight, true},   {2, 2, kWrong, false},  {2, 2, kMissing, false},
      {2, 1, kRight, true},   {2, 1, kWrong, false},  {2, 1, kMissing, false},
      {2, 3, kRight, true},   {2, 3, kWrong, false},  {2, 3, kMissing, false},
      // Changing password: opening stays free, and the new password opens what it guards.
      {1, 2, kMissing, true}, {1, 1, kRight, true},   {1, 1, kWrong, false},
      {1, 1, kMissing, false}, {1, 3, kRight, true},  {1, 3, kWrong, false},
      {3, 2, kRight, true},   {3, 1, kRight, true},   {3, 3, kMissing, false},
  };
  const std::string base = SaveNew("pw.lcf", {Bytes{4}});
  const Bytes plain = ReadFile(base);
  const std::string path = PathOf("pw-case.lcf");
  // Each round starts again from the unprotected file, so a password from an earlier round cannot
  // linger.
  for (uint32_t set : {0u, 1u, 2u, 3u}) {
    WriteFile(path, plain);
    if (set != 0) {
      auto file = Open(path, kDataFileReadWrite);
      ASSERT_TRUE(file->SetPassword("Right Pass", set));
      ASSERT_TRUE(file->Close());
    }
    const Bytes f = ReadFile(path);
    EXPECT_EQ(U32(f, 246), RefCrc32C(f.data() + 80, 166));
    // The password text is nowhere in the file.
    EXPECT_EQ(std::search(f.begin(), f.end(), std::begin("Right Pass"), std::end("Right Pass") - 1),
              f.end());
    auto file = Open(path, kDataFileRead);
    ASSERT_NE(file, nullptr);
    DATAFILE_ATTRIBUTES attributes{};
    ASSERT_TRUE(file->GetAttributes(&attributes));
    EXPECT_EQ((attributes.passwordFlags & DATAFILE_OPEN_PROTECTED) != 0, (set & 2) != 0);
    // All cases of a round use one file object. Wrong and missing passwords come after right ones
    // and must still fail, so an earlier success is not remembered.
    for (const Case& c : cases) {
      if (c.setLevels != set) continue;
      SCOPED_TRACE(testing::Message() << "set " << c.setLevels << " ask " << c.askLevels
                                      << " given " << c.given);
      // The wrong password differs from the right one only in case.
      const char* password = c.given == kRight ? "Right Pass" : c.given == kWrong ? "right pass" : nullptr;
      connection_.Error().Set(0, 0, nullptr);
      EXPECT_EQ(file->Authorize(password, c.askLevels), c.allowed);
      if (!c.allowed && c.given == kMissing) {
        EXPECT_EQ(Code(), VMAPI_ERR_PASSWORD_CORRUPT);
      }
    }
  }
  // No level bit at all.
  auto file = Open(path, kDataFileRead);
  // Level 4 contains neither of the two known bits and must be refused rather than taken as
  // nothing to check.
  EXPECT_FALSE(file->Authorize("x", 4));
  EXPECT_EQ(Code(), VMAPI_ERR_PASSWORD_CORRUPT);
}

TEST_F(CompactFileTest, ClearingAndOlderTextFields) {
  const std::string path = SaveNew("clear.lcf", {Bytes{4}});
  {
    auto file = Open(path, kDataFileReadWrite);
    ASSERT_TRUE(file->SetPassword("pw", 2));
    // A null password removes the protection of the given level.
    ASSERT_TRUE(file->SetPassword(nullptr, 2));
    ASSERT_TRUE(file->Close());
  }
  Bytes f = ReadFile(path);
  EXPECT_EQ(f[119] & 3, 0);
  // 64 bytes from 120 are two fields of 32. Clearing must wipe the stored data as well as the flag
  // bits.
  EXPECT_EQ(Bytes(f.begin() + 120, f.begin() + 184), Bytes(64, 0));

  // Fields an older library wrote as text: compared by length and characters.
  const std::string full32(32, 'Q');
  for (const std::string& text : {std::string("Secret"), full32}) {
    SCOPED_TRACE(text);
    WriteFile(path, MakeOldFile(3, {{4, Bytes{1}}}, 0x03, text));
    auto file = Open(path, kDataFileRead);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->Authorize(text.c_str(), 2));
    // For the 32-character text this makes 33, more than the field can hold. It must not be cut to
    // 32 and then accepted.
    EXPECT_FALSE(file->Authorize((text + "x").c_str(), 2));
    EXPECT_FALSE(file->Authorize(text.substr(1).c_str(), 2));
    std::string otherCase = text;
    otherCase[0] = static_cast<char>(std::tolower(otherCase[0]));
    EXPECT_FALSE(file->Authorize(otherCase.c_str(), 2));
  }
}

// ---- damage and interrupted saves ----

// Every byte of a small file flipped in turn: the reader reports an error, or what it
// reads is exactly what was written. Never a crash or a read past the file.
TEST_F(CompactFileTest, EveryFlippedByteIsCaughtOrHarmless) {
  // One image, one item and one password, so that each part of the format has bytes to flip, while
  // the file stays small enough to try them all.
  const std::string path = SaveNew("flip.lcf", {testsupport::LcgBytes(16, 5)});
  {
    auto file = Open(path, kDataFileReadWrite);
    ASSERT_TRUE(file->AddItem("Ann", "Ok"));
    ASSERT_TRUE(file->SetPassword("pw", 1));
    ASSERT_TRUE(file->Close());
  }
  const Bytes good = ReadFile(path);
  struct Seen {
    Bytes image;
    Bytes items;
    DATAFILE_ATTRIBUTES attributes{};
    Bytes custom;
    bool ok = false;
  };
  // Reads everything a caller can get from the file. ok is set only when each call has succeeded,
  // so any early return counts as damage noticed.
  auto read = [&](const std::string& p) {
    Seen seen;
    auto file = Open(p, kDataFileRead);
    if (file == nullptr) return seen;
    CDevice* device = nullptr;
    if (!file->LoadDevice(&device, 0)) return seen;
    seen.image = static_cast<FakeDevice*>(device)->image;
    delete device;
    uint32_t count = 0;
    uint32_t size = 0;
    if (!file->GetItems(nullptr, &count, &size)) return seen;
    seen.items.resize(size);
    if (!file->GetItems(reinterpret_cast<FILE_ITEM*>(seen.items.data()), &count, &size)) return seen;
    // Pointers differ between buffers: keep only the texts and fields.
    for (uint32_t i = 0; i < count; ++i) {
      // Turns each text pointer into its offset in the buffer, which makes two reads comparable
      // byte by byte. Null stays distinct, because the records come first and no text has offset
      // 0.
      auto& item = reinterpret_cast<FILE_ITEM*>(seen.items.data())[i];
      item.firstText = item.firstText ? reinterpret_cast<char*>(item.firstText - reinterpret_cast<char*>(seen.items.data())) : nullptr;
      item.secondText = item.secondText ? reinterpret_cast<char*>(item.secondText - reinterpret_cast<char*>(seen.items.data())) : nullptr;
    }
    seen.attributes.size = sizeof seen.attributes;
    if (!file->GetAttributes(&seen.attributes)) return seen;
    DEVICE_HANDLE handle{};
    const bool custom = file->ReadCustomData(&handle);
    // Copied before the frees below, which run before the result is tested so that a failed read
    // does not leak.
    if (handle.itemBlock != nullptr) seen.custom.assign(handle.itemBlock, handle.itemBlock + handle.itemBlockLength);
    std::free(handle.itemBlock);
    std::free(handle.itemTime);
    if (!custom) return seen;
    seen.ok = true;
    return seen;
  };
  const Seen reference = read(path);
  ASSERT_TRUE(reference.ok);
  const std::string flipped = PathOf("flipped.lcf");
  for (size_t i = 0; i < good.size(); ++i) {
    Bytes f = good;
    f[i] ^= 0xFF;
    WriteFile(flipped, f);
    // Cleared so that a nonzero code afterwards must come from this byte.
    connection_.Error().Set(0, 0, nullptr);
    const Seen seen = read(flipped);
    SCOPED_TRACE(testing::Message() << "byte " << i);
    if (!seen.ok) {
      EXPECT_NE(Code(), 0);
      continue;
    }
    EXPECT_EQ(seen.image, reference.image);
    EXPECT_EQ(seen.items, reference.items);
    EXPECT_EQ(std::memcmp(&seen.attributes, &reference.attributes, sizeof seen.attributes), 0);
    EXPECT_EQ(seen.custom, reference.custom);
  }
}

// A save cut short, by a full disk or by the process dying, leaves the old file as it
// was; a save that completes leaves a whole new file.
TEST_F(CompactFileTest, InterruptedSavesLeaveTheOldFile) {
  const std::string path = SaveNew("keep.lcf", {testsupport::LcgBytes(500, 9)});
  const Bytes old = ReadFile(path);
  const Bytes newImage = testsupport::LcgBytes(3000, 10);

  auto runChild = [&](rlim_t sizeLimit, long abortAfter) {
    const pid_t pid = ::fork();
    // The child ignores SIGXFSZ so that passing the size limit makes a write fail instead of
    // killing the process, and restores the default for SIGABRT so that abort ends it.
    if (pid == 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      ::signal(SIGABRT, SIG_DFL);
      // RLIMIT_FSIZE caps the length of any file the child writes, which stands in for a full
      // disk. It is set only in the child and leaves the test process free to write.
      if (sizeLimit != RLIM_INFINITY) {
        rlimit limit{sizeLimit, sizeLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
      }
      // After the fork this changes the child's copy alone, so the parent's sections_ keeps
      // abortAfter at -1.
      sections_.abortAfter = abortAfter;
      auto file = Open(path, kDataFileReadWrite);
      // Each step has its own exit code, 2 to 5. _exit skips exit handlers and buffered output
      // inherited from the parent.
      if (file == nullptr) ::_exit(2);
      FakeDevice device(&connection_, 13, newImage);
      if (!file->SaveDevice(&device, NoRecords())) ::_exit(3);
      if (!file->AddItem("Ann", "Reviewed")) ::_exit(4);
      ::_exit(file->Close() ? 0 : 5);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
  };
  // The finished file is the old one, a cycle of 3016 bytes and an item block of 44.
  for (rlim_t limit : {rlim_t{0}, rlim_t{100}, rlim_t{old.size()}, rlim_t{old.size() + 1000},
                       rlim_t{old.size() + 3016}, rlim_t{old.size() + 3059}}) {
    SCOPED_TRACE(testing::Message() << "size limit " << limit);
    const int status = runChild(limit, -1);
    ASSERT_TRUE(WIFEXITED(status));
    // Any failing step will do, since where the limit strikes depends on its size. The largest
    // limit is one byte short of the finished file, so even the last byte counts.
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadFile(path), old);
  }
  for (long point : {0L, 1L, 1024L, 2999L}) {
    SCOPED_TRACE(testing::Message() << "killed after " << point);
    const int status = runChild(RLIM_INFINITY, point);
    // The child must die from the signal. A normal exit would mean that the abort was never
    // reached.
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(ReadFile(path), old);
  }
  // Without a limit the save completes.
  const int status = runChild(RLIM_INFINITY, -1);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  auto file = Open(path, kDataFileRead);
  ASSERT_NE(file, nullptr);
  // The old cycle is still number 0, and the new one was added behind it as number 1.
  EXPECT_EQ(LoadImage(*file, 1), newImage);
}

TEST_F(CompactFileTest, FailedSaveLeavesTheFileAsLongAsBefore) {
  const std::string path = SaveNew("fail.lcf", {Bytes{1, 2, 3}});
  const Bytes before = ReadFile(path);
  auto file = Open(path, kDataFileReadWrite);
  FakeDevice silent(&connection_, 13, Bytes{4});
  // Fails while the product type is asked for, before SaveImage is reached; the failing device
  // below breaks off in the middle of the image.
  silent.silent = true;
  EXPECT_FALSE(file->SaveDevice(&silent, NoRecords()));
  sections_.failSave = true;
  FakeDevice failing(&connection_, 13, Bytes(100, 7));
  EXPECT_FALSE(file->SaveDevice(&failing, NoRecords()));
  // Close must succeed after two failed saves and must not publish any of the 50 stray bytes.
  ASSERT_TRUE(file->Close());
  EXPECT_EQ(ReadFile(path), before);
}

TEST_F(CompactFileTest, SummaryOfTheFirstCycle) {
  const std::string path = SaveNew("summary.lcf", {Bytes{1}}, 4);
  auto file = Open(path, kDataFileRead);
  FILE_SUMMARY summary;
  // Filled with a nonzero pattern so that a field left unset cannot pass for zero. Describe does
  // not touch serialNumber, so GetSummary has to clear it.
  std::memset(&summary, 0x55, sizeof summary);
  ASSERT_TRUE(file->GetSummary(&summary));
  EXPECT_EQ(summary.productType, 4u);
  EXPECT_EQ(summary.serialNumber[0], 0);
  // 2024 is a leap year: two hours after Feb 28, 23:00 is Feb 29, 01:00.
  EXPECT_EQ(summary.finish.wMonth, 2);
  EXPECT_EQ(summary.finish.wDay, 29);
  EXPECT_EQ(summary.finish.wHour, 1);
}

}  // namespace
