// The template device: records stored and given back, the older information record, type
// records, channel records, the support masks and the mask record, the stored lists in
// their native layout with the conversions of the type-7 point lists, the refused slots,
// and the device section written to and read from a data-file stream (checked with our own
// reader of its layout), including damaged sections.
#include "devicelib/templates/template_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "devicelib/base/connection.h"
#include "devicelib/stream/data_file.h"
#include "devicelib/product/channel_set.h"
#include "devicelib/product/product_factories.h"
#include "devicelib/product/product_model.h"
#include "devicelib/templates/template_list.h"
#include "tests/devicelib/support/stub_model.h"
#include "tests/support/byte_text.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Bytes;
using testsupport::U32;
using testsupport::Put32;
using testsupport::ReadFile;
using testsupport::WriteFile;

// ---- the native element layouts, written out as a caller would declare them ----

using ReaderEntry = EXTENDED_READER_ENTRY;
using PointEntry = EXTENDED_POINT_ENTRY;
using PointEntryWithList = EXTENDED_POINT_ENTRY_WITH_LIST;
using ChannelTexts = EXTENDED_CHANNEL_TEXTS;
using PointListHeader = EXTENDED_POINT_LIST_HEADER;
// Expected sizes further down are worked out from these two constants, while the buffers are built
// from the structs, so a mismatch has to stop the build and not surface as wrong size results.
static_assert(sizeof(PointListHeader) == kPointListHeaderSize);
static_assert(sizeof(PointEntryWithList) - sizeof(PointEntry) == kPointListPointerSize);

// Copies through memcpy because the records sit at arbitrary byte offsets, where a direct uint32_t
// read could be misaligned. The value comes out in the host's byte order.
uint32_t U32At(const void* p, size_t at) {
  uint32_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(p) + at, 4);
  return v;
}
uint16_t U16At(const void* p, size_t at) {
  uint16_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(p) + at, 2);
  return v;
}

// A record of `size` pseudo-random bytes with its size word, in a buffer `room` bytes long
// whose bytes past the size are 0xCD (so that a write past the size shows).
Bytes Record(uint32_t size, uint32_t seed, size_t room = 0) {
  // The size word replaces the first four generated bytes, so `size` must be at least 4. Different
  // seeds let a test notice when two records are mixed up.
  Bytes b = testsupport::LcgBytes(size, seed);
  Put32(b, 0, size);
  // With the default room of 0 the maximum is `size` itself, so the resize never cuts the record
  // short.
  b.resize(std::max<size_t>(room, size), 0xCD);
  return b;
}
// A record of `size` bytes: its size word, then `fill`, then 0xCD up to room.
Bytes Blank(uint32_t size, uint8_t fill = 0xEE, size_t room = 0) {
  // The buffer starts out as 0xCD throughout and the fill then covers its first `size` bytes. The
  // size word goes in last, since the fill would overwrite it. As in Record, a size below 4 has no
  // place for that word.
  Bytes b(std::max<size_t>(room, size), 0xCD);
  std::fill(b.begin(), b.begin() + size, fill);
  Put32(b, 0, size);
  return b;
}
// Checks the half-open range [from, to), and an empty range counts as true. There is no bounds
// check, so `to` must not pass the end of the buffer.
bool AllAre(const Bytes& b, size_t from, size_t to, uint8_t value) {
  for (size_t i = from; i < to; ++i) {
    if (b[i] != value) return false;
  }
  return true;
}
// Gives a null text a visible form, so that a comparison tells a missing text from an empty one
// and a failure message can print it.
std::string TextOf(const char* p) { return p == nullptr ? std::string("<null>") : std::string(p); }


// A stream with no header of its own: the device section starts at offset 0.
class PlainFile : public CDataFile {
 public:
  explicit PlainFile(CConnection* owner) : CDataFile(owner, nullptr, 0) {}
};

// Where the parts of a device section lie, found by our own reading of its layout.
struct SectionMap {
  size_t typeSlots = 0;  // the u32 slot count
  std::vector<size_t> slots;
  size_t listCount = 0;       // the u32 list count
  std::vector<size_t> lists;  // each list's five-u32 head
  size_t templateInfo = 0;
  size_t mask = 0;
  size_t end = 0;
};
// Walks the section from front to back, because each variable part is found only by adding up the
// lengths before it. It follows the counts and lengths without checking them, so it must be given
// an undamaged section; tests map the good bytes first and damage a copy afterwards.
SectionMap MapSection(const Bytes& f) {
  SectionMap m;
  // Skips the 184 bytes ahead of the settings record, then the settings (106), information (264)
  // and logging (74) records at their full stored sizes. The slot count is therefore at 628 and
  // the first slot at 632. A section whose settings record has another length does not fit this
  // map.
  size_t at = 184 + 106 + 264 + 74;
  m.typeSlots = at;
  const uint32_t slots = U32(f, at);
  at += 4;
  for (uint32_t i = 0; i < slots; ++i) {
    m.slots.push_back(at);
    const uint32_t n = U32(f, at);
    // The length word counts itself, and a length below 5 means that nothing follows the word.
    // With a 52-byte record in slot 3 and a 46-byte one in slot 15, the slots take 14 * 4 + 52 +
    // 46 = 154 bytes, which puts the list count at 632 + 154 = 786.
    at += n < 5 ? 4 : n;
  }
  m.listCount = at;
  const uint32_t lists = U32(f, at);
  at += 4;
  for (uint32_t i = 0; i < lists; ++i) {
    m.lists.push_back(at);
    // The fifth word of the head is the length of the block behind it, and it does not include the
    // 20 bytes of the head itself.
    at += 20 + U32(f, at + 16);
  }
  m.templateInfo = at;
  // This record is taken at its fixed 216 bytes without looking at its size word, unlike the slots
  // and the mask record around it.
  at += 216;
  m.mask = at;
  const uint32_t mask = U32(f, at);
  // The mask record follows the same rule as a type slot: below 5 there is only the length word.
  // In a whole section `end` then equals the file size, which the layout tests check.
  at += mask < 5 ? 4 : mask;
  m.end = at;
  return m;
}

// ---- lists a test stores ----

// Three point entries with texts (one empty, one missing, one repeated) and values.
struct PointList {
  // The entries point into this object's own `lists` strings. A copy would keep pointing into the
  // object it was copied from, so copying is ruled out.
  PointList(const PointList&) = delete;
  PointList& operator=(const PointList&) = delete;
  std::vector<std::string> listTexts[3] = {{"a1", "a2"}, {}, {"c1"}};
  std::string lists[3];
  PointEntryWithList entries[3] = {};
  PointList() {
    const char* texts[3][2] = {{"alpha", "beta"}, {"", "delta"}, {"alpha", nullptr}};
    for (int i = 0; i < 3; ++i) {
      PointEntry& e = entries[i].entry;
      // Gives each word its own value, for example 0x200 to 0x203 in the second entry, so swapped
      // words or entries show up.
      for (int w = 0; w < 4; ++w) e.words[w] = static_cast<uint16_t>(0x100 * (i + 1) + w);
      e.textA = texts[i][0];
      e.textB = texts[i][1];
      // These values (20.5, 21.5, 22.5 and -3.25, -6.5, -9.75) are exact in binary, which lets the
      // checks compare doubles with plain equality.
      e.valueA = 20.5 + i;
      e.valueB = -3.25 * (i + 1);
      // Joins the texts in the form a text list has in memory: each text with its NUL, then one
      // more NUL. The first list becomes a1, NUL, a2, NUL, NUL, which is 7 bytes.
      for (const std::string& t : listTexts[i]) lists[i] += t + '\0';
      lists[i] += '\0';
      // The address is taken after the last append, because appending may move the string's
      // storage. An entry without list texts gets a null pointer and not a pointer to an empty
      // list.
      entries[i].textList = listTexts[i].empty() ? nullptr : lists[i].data();
    }
  }
  // Bytes every texts take in a stored block: texts with their NULs, each text list with
  // the empty text that ends it.
  static constexpr uint32_t kTextBytes = 6 + 5 + 1 + 6 + 6 + 1;
  // A null text or null list still costs one NUL in a stored block. The texts come to 6 + 5 + 1 +
  // 6 + 6 + 1 = 25 bytes and the lists to 7 + 1 + 4 = 12, the 1 standing for the missing second
  // list.
  static constexpr uint32_t kListBytes = 7 + 1 + 4;
  // The two header values differ from the 0 and 3 found in a header made up for a list that had
  // none, so a test can tell a header carried through from a made-up one.
  static constexpr uint32_t kHeaderSecond = 7;
  static constexpr uint32_t kHeaderThird = 9;

  // The request buffer of sub-kind 1, 2 or 3.
  Bytes Buffer(uint32_t subKind) const {
    // Builds the request as raw bytes whose pointers lead into this PointList, so the PointList
    // has to live until the store call has returned.
    Bytes b;
    // Sub-kind 1 is bare elements. Sub-kinds 2 and 3 begin with a header, whose `elements` pointer
    // is left null here because the elements follow it directly.
    if (subKind != 1) {
      PointListHeader h{sizeof h, kHeaderSecond, kHeaderThird, nullptr};
      b.resize(sizeof h);
      std::memcpy(b.data(), &h, sizeof h);
    }
    for (const PointEntryWithList& e : entries) {
      // Sub-kinds 1 and 2 take just the leading PointEntry of each element, which needs `entry` to
      // be the first member. Sub-kind 3 takes the text list pointer as well.
      const size_t n = subKind == 3 ? sizeof e : sizeof e.entry;
      const auto* p = reinterpret_cast<const uint8_t*>(&e);
      b.insert(b.end(), p, p + n);
    }
    return b;
  }
  // Gives the length of the stored block in the native layout, so it varies with the platform's
  // pointer size. The length in a data file differs, since pointer slots take four bytes there.
  // The list texts count for sub-kind 3 alone, the one that has a pointer to them.
  static uint32_t StoredLength(uint32_t subKind) {
    switch (subKind) {
      case 1: return 3 * sizeof(PointEntry) + kTextBytes;
      case 2: return sizeof(PointListHeader) + 3 * sizeof(PointEntry) + kTextBytes;
      default:
        return sizeof(PointListHeader) + 3 * sizeof(PointEntryWithList) + kTextBytes + kListBytes;
    }
  }
};

// Checks the point entries at `elements` (stride `stride`) against the list's: words,
// values, texts (empty ones as null), each text pointer inside [low, high).
void ExpectPoints(const PointList& list, const uint8_t* elements, size_t stride, const uint8_t* low,
                  const uint8_t* high) {
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    PointEntry e;
    // Copies the element out before use, because its place in a byte buffer need not suit the
    // alignment of PointEntry.
    std::memcpy(&e, elements + i * stride, sizeof e);
    const PointEntry& want = list.entries[i].entry;
    for (int w = 0; w < 4; ++w) EXPECT_EQ(e.words[w], want.words[w]);
    EXPECT_EQ(e.valueA, want.valueA);
    EXPECT_EQ(e.valueB, want.valueB);
    for (auto [got, expected] : {std::pair{e.textA, want.textA}, std::pair{e.textB, want.textB}}) {
      // Empty and missing texts both take a lone NUL in the stored block, so they can no longer be
      // told apart and both are expected back as null.
      if (expected == nullptr || *expected == '\0') {
        EXPECT_EQ(got, nullptr);
      } else {
        // A failed ASSERT leaves just this helper, and the calling test carries on. It must come
        // before the string comparison and the range check, which need a real pointer.
        ASSERT_NE(got, nullptr);
        EXPECT_STREQ(got, expected);
        // Shows that the pointer was set to the caller's own buffer, and does not still lead to
        // the source texts or to memory of the device.
        EXPECT_TRUE(reinterpret_cast<const uint8_t*>(got) >= low &&
                    reinterpret_cast<const uint8_t*>(got) < high);
      }
    }
  }
}

// ---- fixture ----

class TemplateDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal. Each test gets its own new directory, which TearDown removes with the
    // files in it.
    char templ[] = "/tmp/velmora-template-XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    dir_ = templ;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string PathOf(const std::string& name) const { return (fs::path(dir_) / name).string(); }

  // Reads the error kept in the shared connection. Extra devices made inside a test use the same
  // connection, so their errors are found here too, and an old code stays until something replaces
  // it.
  int32_t Code() const { return connection_.Error().Code(); }

  int32_t StoreList(CTemplateDevice& device, uint32_t type, uint32_t kind, uint32_t subKind,
                    Bytes& buffer, uint32_t count) {
    EXTENDED_REQUEST r{};
    r.productType = type;
    r.kind = kind;
    r.item = subKind;
    r.buffer = buffer.empty() ? nullptr : buffer.data();
    r.bufferSize = static_cast<uint32_t>(buffer.size());
    // On a store this field carries the element count into the call; on a read the same field
    // brings the count back out.
    r.secondResult = count;
    return device.SetExtendedInfo(&r, ReadSource::kImages);
  }
  // A read of a list: the request after the call.
  EXTENDED_REQUEST ReadList(CTemplateDevice& device, uint32_t type, uint32_t kind, uint32_t subKind,
                            Bytes* buffer, int32_t* result = nullptr) {
    EXTENDED_REQUEST r{};
    r.productType = type;
    r.kind = kind;
    r.item = subKind;
    // Junk in both result fields proves that the call sets them. The tests that expect 0 for a
    // refused or empty read would fail if the fields were left alone.
    r.sizeNeeded = 0xDEAD;
    r.secondResult = 0xBEEF;
    // Without a buffer the request keeps a null pointer and size 0, which the tests use to ask for
    // the needed size alone.
    if (buffer != nullptr) {
      r.buffer = buffer->data();
      r.bufferSize = static_cast<uint32_t>(buffer->size());
    }
    const int32_t ok = device.GetExtendedInfo(&r, ReadSource::kImages);
    if (result != nullptr) *result = ok;
    return r;
  }

  // Uses EXPECT, since ASSERT cannot return from a function with a result; the path comes back
  // even after a failed save. The file is closed explicitly so that the close itself is checked
  // before a test reads the bytes.
  std::string Save(CTemplateDevice& device, const std::string& name) {
    const std::string path = PathOf(name);
    PlainFile file(&connection_);
    EXPECT_TRUE(file.Open(path.c_str(), kDataFileReadWrite));
    EXPECT_EQ(device.SaveToFile(&file), 1) << std::hex << Code();
    EXPECT_TRUE(file.Close());
    return path;
  }
  // Hands back the raw result without checking it, because the damaged-section test needs the
  // failure. The file is opened for reading alone.
  int32_t Load(CTemplateDevice& device, const std::string& path) {
    PlainFile file(&connection_);
    EXPECT_TRUE(file.Open(path.c_str(), kDataFileRead));
    return device.LoadFromFile(&file);
  }

  std::string dir_;
  CConnection connection_{0};
  // Must stay below connection_, whose address it takes: members are built in this order and
  // destroyed in reverse, so the connection outlives the device.
  CTemplateDevice device_{&connection_};
};

// ---- a fresh template ----

TEST_F(TemplateDeviceTest, AFreshTemplateIsATemplateWithEmptyRecords) {
  // Both calls succeed although no family or model object comes into being, as the two null checks
  // below confirm.
  EXPECT_EQ(device_.CreateProductFamily(), 1);
  EXPECT_EQ(device_.CreateProductModel(), 1);
  EXPECT_EQ(device_.Family(), nullptr);
  EXPECT_EQ(device_.Model(), nullptr);
  EXPECT_EQ(device_.IsIdentified(0), 1);

  Bytes version = Blank(VERSION_INFO_SIZE, 0xAA);
  EXPECT_EQ(device_.GetVersionInfo(reinterpret_cast<VERSION_INFO*>(version.data()), 0), 1);
  EXPECT_EQ(U32(version, 0), VERSION_INFO_SIZE);
  EXPECT_EQ(U32(version, 4), 0xF000u);
  EXPECT_TRUE(AllAre(version, 8, VERSION_INFO_SIZE, 0));

  Bytes display = Blank(DISPLAY_INFO_SIZE);
  Bytes general = Blank(GENERAL_INFO_SIZE);
  Put32(general, 4, 0);           // names the template's product type, still 0
  general[24] = general[25] = 0;  // flag bits the template does not set stay the caller's
  Bytes logging = Blank(LOGGING_INFO_SIZE);
  Bytes readings = Blank(READINGS_INFO_SIZE);
  Bytes about = Blank(ABOUT_INFO_SIZE);
  INFO_REQUEST request{};
  request.about = reinterpret_cast<ABOUT_INFO*>(about.data());
  request.display = reinterpret_cast<DISPLAY_INFO*>(display.data());
  request.general = reinterpret_cast<GENERAL_INFO*>(general.data());
  request.logging = reinterpret_cast<LOGGING_INFO*>(logging.data());
  request.readingsInfo = reinterpret_cast<READINGS_INFO*>(readings.data());
  EXPECT_EQ(device_.GetInfo(&request, ReadSource::kImages), 1);
  for (const Bytes* b : {&display, &general, &logging, &readings, &about}) {
    // Starts at 4 because the size word stays as the caller set it. Everything behind it must have
    // turned from 0xEE to zero, so a record that the call skipped would show.
    EXPECT_TRUE(AllAre(*b, 4, b->size(), 0)) << testsupport::Hex(*b);
  }
  EXPECT_EQ(device_.StoredListCount(), 0u);
  EXPECT_EQ(device_.StoredMask(), nullptr);
  EXPECT_EQ(device_.StoredTemplateInfo().size, TEMPLATE_INFO_SIZE);
}

// ---- SetInfo and GetInfo ----

TEST_F(TemplateDeviceTest, StoredRecordsComeBackThroughGetInfo) {
  // Product type 2 stands for any type with an extended record of its own; without a
  // model here, so that the records come back exactly as stored (a model completes them
  // with its defaults, which GetInfoCompletesTheRequestWithTheModelsDefaults covers).
  ScopedProductType modelless(2, ProductTypeClasses{});
  Bytes display = Record(DISPLAY_INFO_SIZE, 1);
  Bytes logging = Record(LOGGING_INFO_SIZE, 2);
  GENERAL_INFO general{};
  {
    Bytes g = Record(GENERAL_INFO_SIZE, 3);
    std::memcpy(&general, g.data(), sizeof general);
  }
  // Puts known values over some of the random fields. The rest stay random, so the comparison
  // further down also covers fields that have no special handling.
  general.productType = 2;
  general.channelCount = 3;
  general.flags = 0x00F1;
  // Clears the whole field before copying the text. The information record is later compared byte
  // by byte, and random bytes behind the NUL would not match the zeros expected there.
  std::memset(general.description, 0, sizeof general.description);
  std::strcpy(general.description, "Cold room 4");
  std::memset(general.modelCode, 0, sizeof general.modelCode);
  std::strcpy(general.modelCode, "VX-2 (3 channels)");
  general.limit = 5000;
  Bytes channels;
  for (uint32_t i = 0; i < 3; ++i) {
    Bytes c = Record(CHANNEL_RECORD_SIZE, 10 + i);
    // The records lie back to back in one buffer with no gap, the form in which the request takes
    // them.
    channels.insert(channels.end(), c.begin(), c.end());
  }
  Bytes type2 = Record(2132, 4);
  // The word at offset 4 of a type record names its product type and so decides the slot it is
  // kept in.
  Put32(type2, 4, 2);

  INFO_REQUEST in{};
  in.display = reinterpret_cast<DISPLAY_INFO*>(display.data());
  in.general = &general;
  in.logging = reinterpret_cast<LOGGING_INFO*>(logging.data());
  in.channels = reinterpret_cast<CHANNEL_RECORD*>(channels.data());
  in.channelCount = 3;
  in.extended = reinterpret_cast<EXTENDED_INFO*>(type2.data());
  ASSERT_EQ(device_.SetInfo(&in, ReadSource::kImages), 1);
  EXPECT_EQ(device_.TemplateProductType(), 2u);
  EXPECT_EQ(device_.StoredChannelCount(), 3);
  EXPECT_STREQ(device_.StoredGeneral().modelCode, "VX-2 (3 channels)");
  // The serial stays available through the stored record, though GetInfo and GetAboutInfo do not
  // give it back.
  EXPECT_EQ(0, std::memcmp(device_.StoredGeneral().serial, general.serial, 16));

  // Read back into records of the same sizes; five channel records for three stored.
  Bytes displayOut = Blank(DISPLAY_INFO_SIZE);
  Bytes loggingOut = Blank(LOGGING_INFO_SIZE);
  Bytes generalOut = Blank(GENERAL_INFO_SIZE);
  // The information record is filled only if it names the template's product type, so the 2 has to
  // be set before the call.
  Put32(generalOut, 4, 2);
  // Bit 15 is set by the caller alone, the bits of 0xF0 by the template alone and bit 0 by both.
  // The merged word must be 0x8000 | 0x00F1 = 0x80F1, which shows that neither side wipes out the
  // other.
  const uint16_t callerFlags = 0x8001;
  std::memcpy(generalOut.data() + 24, &callerFlags, 2);
  Bytes typeOut = Blank(2132);
  Put32(typeOut, 4, 2);
  Bytes channelsOut;
  for (int i = 0; i < 5; ++i) {
    Bytes c = Blank(CHANNEL_RECORD_SIZE);
    channelsOut.insert(channelsOut.end(), c.begin(), c.end());
  }
  INFO_REQUEST out{};
  out.display = reinterpret_cast<DISPLAY_INFO*>(displayOut.data());
  out.general = reinterpret_cast<GENERAL_INFO*>(generalOut.data());
  out.logging = reinterpret_cast<LOGGING_INFO*>(loggingOut.data());
  out.extended = reinterpret_cast<EXTENDED_INFO*>(typeOut.data());
  out.channels = reinterpret_cast<CHANNEL_RECORD*>(channelsOut.data());
  // Asks for more records than are stored: the first three must match the stored ones, and the
  // last two keep their size word and are cleared behind it.
  out.channelCount = 5;
  ASSERT_EQ(device_.GetInfo(&out, ReadSource::kImages), 1);

  EXPECT_EQ(displayOut, display);
  EXPECT_EQ(loggingOut, logging);
  EXPECT_EQ(typeOut, type2);
  EXPECT_EQ(Bytes(channelsOut.begin(), channelsOut.begin() + 3 * CHANNEL_RECORD_SIZE), channels);
  for (int i = 3; i < 5; ++i) {
    const size_t at = i * CHANNEL_RECORD_SIZE;
    EXPECT_EQ(U32(channelsOut, at), CHANNEL_RECORD_SIZE);
    EXPECT_TRUE(AllAre(channelsOut, at + 4, at + CHANNEL_RECORD_SIZE, 0)) << i;
  }

  // The information record carries only what a template keeps.
  GENERAL_INFO want{};
  // The fields not set here must come back as zero. Among them are the model code and the serial,
  // both of which the stored record does hold.
  want.size = GENERAL_INFO_SIZE;
  want.productType = 2;
  want.resolution = general.resolution;
  want.channelCount = 3;
  want.channelMask = general.channelMask;
  want.productValue = general.productValue;
  want.memoryCapacity = general.memoryCapacity;
  want.flags = 0x80F1;  // the caller's other bits, the template's clock mode and option bits
  want.maxDescriptionLength = general.maxDescriptionLength;
  want.maxTextLength2 = general.maxTextLength2;
  std::strcpy(want.description, "Cold room 4");
  want.limit = 5000;
  Bytes wantBytes(sizeof want);
  std::memcpy(wantBytes.data(), &want, sizeof want);
  // Compares hex text and not raw structs, so that a failure prints the differing bytes.
  EXPECT_EQ(testsupport::Hex(generalOut), testsupport::Hex(wantBytes));

  // An information record naming another product type (one without a product model, whose
  // defaults would complete it) is not filled.
  Bytes other = Blank(GENERAL_INFO_SIZE);
  Put32(other, 4, 8);
  const Bytes before = other;
  INFO_REQUEST otherRequest{};
  otherRequest.general = reinterpret_cast<GENERAL_INFO*>(other.data());
  // A type that does not match is no error. The call returns 1 and the record keeps each of its
  // bytes.
  EXPECT_EQ(device_.GetInfo(&otherRequest, ReadSource::kImages), 1);
  EXPECT_EQ(other, before);

  // The about record: product type, empty serial, the description.
  ABOUT_INFO about;
  // The 0x55 fill makes sure that the empty serial and the ended description are the work of the
  // call, not of an initialised struct.
  std::memset(&about, 0x55, sizeof about);
  about.size = ABOUT_INFO_SIZE;
  EXPECT_EQ(device_.GetAboutInfo(&about, ReadSource::kImages), 1);
  EXPECT_EQ(about.productType, 2u);
  EXPECT_EQ(about.serial[0], '\0');
  EXPECT_STREQ(about.description, "Cold room 4");
}

// The about record alone is enough to set the template's product type and description; there is no
// information record in this request.
TEST_F(TemplateDeviceTest, AboutRecordGivesProductTypeAndDescription) {
  ABOUT_INFO about{};
  about.size = ABOUT_INFO_SIZE;
  about.productType = 4;
  std::memset(about.description, 'x', sizeof about.description);  // no NUL: cut to 127
  INFO_REQUEST in{};
  in.about = &about;
  ASSERT_EQ(device_.SetInfo(&in, ReadSource::kImages), 1);
  EXPECT_EQ(device_.TemplateProductType(), 4u);
  EXPECT_EQ(std::string(device_.StoredGeneral().description), std::string(127, 'x'));
}

TEST_F(TemplateDeviceTest, OlderInformationRecordsKeepTheirModelTextAndLimit) {
  // A 168-byte record: description at 68 (32 bytes), model text at 100, limit at 164.
  // Product type 8 has no product model whose defaults would complete the records.
  Bytes old = Record(168, 7);
  Put32(old, 4, 8);
  // Clears bytes 68 to 163, the two text fields together, so that both texts are followed by zeros
  // and not by random bytes.
  std::memset(old.data() + 68, 0, 96);
  std::strcpy(reinterpret_cast<char*>(old.data() + 68), "Freezer");
  std::strcpy(reinterpret_cast<char*>(old.data() + 100), "MODEL-OLD");
  Put32(old, 164, 0x12345678);
  INFO_REQUEST in{};
  in.general = reinterpret_cast<GENERAL_INFO*>(old.data());
  ASSERT_EQ(device_.SetInfo(&in, ReadSource::kImages), 1);
  const GENERAL_INFO& stored = device_.StoredGeneral();
  // Whatever its size on the way in, the record is kept in the full form with the full size word.
  EXPECT_EQ(stored.size, GENERAL_INFO_SIZE);
  EXPECT_STREQ(stored.description, "Freezer");
  EXPECT_STREQ(stored.modelCode, "MODEL-OLD");
  EXPECT_EQ(stored.limit, 0x12345678u);
  const auto* description = reinterpret_cast<const uint8_t*>(stored.description);
  // The old field has 32 bytes and the stored one 128. From index 31 on, everything must be zero,
  // which also rules out that part of the neighbouring model text was copied along.
  EXPECT_TRUE(std::all_of(description + 31, description + 128, [](uint8_t c) { return c == 0; }));

  // Read back into records of several sizes: the limit goes to 164 in the older form and
  // to 260 in the full one, and nothing is written past a record's size.
  struct Case {
    uint32_t size;
    uint32_t limitAt;  // 0: not in the record
  };
  // 164 ends just where the older limit would begin, 166 has room for half of it and 168 for all
  // of it. 200 lies between the two forms, and with limitAt 0 the limit check is skipped.
  for (const Case c :
       {Case{164, 0}, Case{166, 164}, Case{168, 164}, Case{200, 0}, Case{GENERAL_INFO_SIZE, 260}}) {
    SCOPED_TRACE(c.size);
    Bytes out = Blank(c.size, 0xEE, 300);
    Put32(out, 4, 8);
    INFO_REQUEST request{};
    request.general = reinterpret_cast<GENERAL_INFO*>(out.data());
    ASSERT_EQ(device_.GetInfo(&request, ReadSource::kImages), 1);
    EXPECT_TRUE(AllAre(out, c.size, out.size(), 0xCD));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data() + 68)), "Freezer");
    if (c.limitAt != 0) {
      // The limit in little-endian order. At size 166 there are 166 - 164 = 2 bytes of room, so
      // only 0x78 and 0x56 are compared.
      Bytes limit = {0x78, 0x56, 0x34, 0x12};
      const size_t n = std::min<size_t>(4, c.size - c.limitAt);
      EXPECT_TRUE(std::equal(limit.begin(), limit.begin() + n, out.begin() + c.limitAt));
    }
    if (c.size < GENERAL_INFO_SIZE) {
      // Seven letters from offset 68 end at 75. The zeros up to 164 cover the rest of the
      // description and the model text at 100, which is stored but not given back.
      EXPECT_TRUE(AllAre(out, 68 + 7, std::min<size_t>(c.size, 164), 0));
    }
  }
}

TEST_F(TemplateDeviceTest, TypeRecordsOfProductTypesOneToFifteen) {
  Bytes type15 = Record(46, 15);
  Put32(type15, 4, 15);
  Bytes type1 = Record(36, 1);
  Put32(type1, 4, 1);
  // A request carries one type record, so two types take two calls. The second call must leave the
  // slot filled by the first one alone.
  for (Bytes* record : {&type15, &type1}) {
    INFO_REQUEST in{};
    in.extended = reinterpret_cast<EXTENDED_INFO*>(record->data());
    ASSERT_EQ(device_.SetInfo(&in, ReadSource::kImages), 1);
  }
  // Types outside 1 to 15 have no slot. Storing one returns 1 all the same, and the record is
  // simply not kept.
  for (uint32_t ignored : {0u, 16u}) {
    Bytes record = Record(40, 99);
    Put32(record, 4, ignored);
    INFO_REQUEST in{};
    in.extended = reinterpret_cast<EXTENDED_INFO*>(record.data());
    EXPECT_EQ(device_.SetInfo(&in, ReadSource::kImages), 1);
  }
  ASSERT_NE(device_.StoredTypeRecord(15), nullptr);
  EXPECT_EQ(device_.StoredTypeRecord(0), nullptr);

  struct Case {
    uint32_t type;
    uint32_t size;
    const Bytes* stored;  // null: none
  };
  // Each stored record is read at its exact size, and type 15 also at a larger and a smaller one.
  // Type 2 has a slot but nothing stored, and type 16 has no slot at all.
  for (const Case c : {Case{15, 46, &type15}, Case{15, 60, &type15}, Case{15, 20, &type15},
                       Case{1, 36, &type1}, Case{2, 40, nullptr}, Case{16, 40, nullptr}}) {
    SCOPED_TRACE(testing::Message() << c.type << "/" << c.size);
    Bytes out = Blank(c.size, 0xEE, 80);
    Put32(out, 4, c.type);
    INFO_REQUEST request{};
    request.extended = reinterpret_cast<EXTENDED_INFO*>(out.data());
    ASSERT_EQ(device_.GetInfo(&request, ReadSource::kImages), 1);
    EXPECT_EQ(U32(out, 0), c.size);
    EXPECT_EQ(U32(out, 4), c.type);
    // With nothing stored only the size and type words survive, hence 8. Otherwise the shorter of
    // request and record decides: a 60-byte request gets 46 bytes and then zeros, and a 20-byte
    // request gets 20.
    const size_t copied = c.stored == nullptr ? 8 : std::min<size_t>(c.size, c.stored->size());
    Bytes expected(c.stored != nullptr ? *c.stored : Bytes(8, 0));
    // The 20-byte request is below 32 and is therefore compared with the stored bytes as they are,
    // while the 46- and 60-byte ones expect the completed word at offset 12.
    if (c.type == 15 && c.size >= 32) {
      // The station's model completes its whole type record with the modes it offers
      // (those a programming sends: no seconds).
      Put32(expected, 12, 0x2B);
    }
    if (c.stored != nullptr) {
      EXPECT_TRUE(std::equal(out.begin() + 8, out.begin() + copied, expected.begin() + 8));
    }
    EXPECT_TRUE(AllAre(out, copied, c.size, 0));
    EXPECT_TRUE(AllAre(out, c.size, out.size(), 0xCD));
  }
}

TEST_F(TemplateDeviceTest, ChannelRecordsAreWalkedByTheirSizeAndDroppedOnATooSmallOne) {
  // Records of 1,876 and 1,000 bytes: each is kept as its bytes in a 1,876-byte record.
  Bytes records = Record(CHANNEL_RECORD_SIZE, 21);
  // The step to the next record follows each record's own size word, so the records of one request
  // may differ in length.
  Bytes shorter = Record(1000, 22);
  records.insert(records.end(), shorter.begin(), shorter.end());
  INFO_REQUEST in{};
  in.channels = reinterpret_cast<CHANNEL_RECORD*>(records.data());
  in.channelCount = 2;
  ASSERT_EQ(device_.SetInfo(&in, ReadSource::kImages), 1);
  ASSERT_NE(device_.StoredChannel(1), nullptr);
  const auto* second = reinterpret_cast<const uint8_t*>(device_.StoredChannel(1));
  EXPECT_EQ(U32At(second, 0), CHANNEL_RECORD_SIZE);
  // The comparison starts at 4 because the kept record has the full size in its size word, where
  // the given one said 1,000.
  EXPECT_TRUE(std::equal(shorter.begin() + 4, shorter.end(), second + 4));
  EXPECT_TRUE(
      std::all_of(second + 1000, second + CHANNEL_RECORD_SIZE, [](uint8_t c) { return c == 0; }));
  EXPECT_EQ(device_.StoredChannel(2), nullptr);

  // A record whose size word is 3 or less drops every stored record.
  for (uint32_t bad : {0u, 3u}) {
    SCOPED_TRACE(bad);
    // Stores the two good records again in each round. Without that, the second round would start
    // with nothing stored and could not show that records are dropped.
    ASSERT_EQ(device_.SetInfo(&in, ReadSource::kImages), 1);
    Bytes damaged = Record(CHANNEL_RECORD_SIZE, 23);
    Bytes tail = Record(CHANNEL_RECORD_SIZE, 24);
    Put32(tail, 0, bad);
    damaged.insert(damaged.end(), tail.begin(), tail.end());
    INFO_REQUEST request{};
    // The first record of this request is whole and only the second is bad, yet neither is kept,
    // and the records stored earlier go as well.
    request.channels = reinterpret_cast<CHANNEL_RECORD*>(damaged.data());
    request.channelCount = 2;
    EXPECT_EQ(device_.SetInfo(&request, ReadSource::kImages), 0);
    EXPECT_EQ(Code(), static_cast<int32_t>(0x20000019));  // record too small
    EXPECT_EQ(device_.StoredChannelCount(), 0);
    EXPECT_EQ(device_.StoredChannel(0), nullptr);
  }
}

// ---- the template record and the mask record ----

TEST_F(TemplateDeviceTest, TemplateInfoGetsTheSupportMasksOfTheProductType) {
  // The template is of product type 2; its stored record has set A and set B filled.
  GENERAL_INFO general{};
  general.size = GENERAL_INFO_SIZE;
  general.productType = 2;
  INFO_REQUEST in{};
  in.general = &general;
  ASSERT_EQ(device_.SetInfo(&in, ReadSource::kImages), 1);
  // The stored record is random also in the places the support masks go to, so a mask that was
  // merged in or left out, and not replaced, would show.
  const Bytes stored = Record(TEMPLATE_INFO_SIZE, 31);
  ASSERT_EQ(
      device_.SetTemplateInfo(0, reinterpret_cast<const TEMPLATE_INFO*>(stored.data()), nullptr),
      1);

  // The word columns are named after their offsets in the record. `channels` counts the six-byte
  // groups from offset 112 whose first word gets `channelMask`, and `kinds` is the word at 212.
  struct Row {
    uint32_t type;
    uint16_t word14, word6, word10;
    int channels;
    uint16_t channelMask;
    uint32_t kinds;
  };
  const Row rows[] = {
      {1, 0x2F, 0x01, 0x05, 2, 0xBFEE, 0},
      {2, 0x2F, 0, 0x05, 9, 0xBFFF, 0},
      {0, 0x2F, 0, 0x05, 9, 0xBFFF, 0},  // the template's own product type
      {3, 0x2F, 0, 0x05, 1, 0x20C6, 0},
      {4, 0x3F, 0, 0x05, 1, 0xBFEE, 0},
      {5, 0, 0x10, 0x0C, 0, 0, 1},
      {9, 0, 0x10, 0x0C, 0, 0, 1},
      {11, 0, 0x10, 0x0C, 0, 0, 1},
      {7, 0, 0x0E, 0x05, 0, 0, 5},
      {10, 0x2F, 0x01, 0x05, 3, 0xBFEE, 0},
      {6, 0, 0, 0, 0, 0, 0},
      {12, 0, 0, 0, 0, 0, 0},
      {15, 0, 0, 0, 0, 0, 0},
      {0xF000, 0, 0, 0, 0, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type);
    Bytes out = Blank(TEMPLATE_INFO_SIZE);
    // Types without any support masks are answered with 1 as well; their mask places are then all
    // zero.
    ASSERT_EQ(
        device_.GetTemplateInfo(row.type, reinterpret_cast<TEMPLATE_INFO*>(out.data()), nullptr),
        1);
    // The expected record is the stored one with the mask places cleared and then filled from the
    // row, so everything outside those places must come through unchanged.
    Bytes want = stored;
    for (size_t at : {6u, 10u, 14u, 212u, 213u, 214u, 215u}) want[at] = 0;
    // Clears all sixteen groups of six bytes, 112 to 207, whatever the row says, because groups
    // past the row's count must come back as zero.
    std::fill(want.begin() + 112, want.begin() + 208, 0);
    auto put16 = [&](size_t at, uint16_t v) {
      want[at] = static_cast<uint8_t>(v);
      want[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    put16(14, row.word14);
    put16(6, row.word6);
    put16(10, row.word10);
    // For product type 2 this writes 0xBFFF at 112, 118 and so on up to 112 + 6 * 8 = 160. The
    // other four bytes of each group stay zero.
    for (int i = 0; i < row.channels; ++i) put16(112 + 6 * i, row.channelMask);
    Put32(want, 212, row.kinds);
    EXPECT_EQ(testsupport::Hex(out), testsupport::Hex(want));
  }

  // A larger record is cleared past 216 and keeps its size; a smaller one is not written
  // past its size.
  Bytes large = Blank(300, 0xEE, 320);
  ASSERT_EQ(device_.GetTemplateInfo(1, reinterpret_cast<TEMPLATE_INFO*>(large.data()), nullptr), 1);
  EXPECT_EQ(U32(large, 0), 300u);
  EXPECT_TRUE(std::equal(large.begin() + 4, large.begin() + 6, stored.begin() + 4));
  EXPECT_EQ(U16At(large.data(), 112), 0xBFEE);
  EXPECT_TRUE(AllAre(large, 216, 300, 0));
  EXPECT_TRUE(AllAre(large, 300, 320, 0xCD));
  // The size of 113 cuts the first channel mask in half: of 0xBFEE the low byte 0xEE lands at 112,
  // and 0xBF would belong at 113, which must still read 0xCD.
  Bytes small = Blank(113, 0x11, 220);
  ASSERT_EQ(device_.GetTemplateInfo(1, reinterpret_cast<TEMPLATE_INFO*>(small.data()), nullptr), 1);
  EXPECT_EQ(U32(small, 0), 113u);
  EXPECT_EQ(small[112], 0xEE);  // the low byte of the first channel mask
  EXPECT_TRUE(AllAre(small, 113, 220, 0xCD));

  // A smaller record given to SetTemplateInfo clears the stored one first.
  Bytes shortRecord = Record(100, 32);
  // Only 96 bytes follow the size word here. The rest of the stored record must turn to zero and
  // not keep what the earlier, full record left there.
  ASSERT_EQ(device_.SetTemplateInfo(0, reinterpret_cast<const TEMPLATE_INFO*>(shortRecord.data()),
                                    nullptr),
            1);
  const auto* now = reinterpret_cast<const uint8_t*>(&device_.StoredTemplateInfo());
  EXPECT_EQ(device_.StoredTemplateInfo().size, TEMPLATE_INFO_SIZE);
  EXPECT_TRUE(std::equal(shortRecord.begin() + 4, shortRecord.begin() + 100, now + 4));
  EXPECT_TRUE(std::all_of(now + 100, now + TEMPLATE_INFO_SIZE, [](uint8_t c) { return c == 0; }));
}

TEST_F(TemplateDeviceTest, MaskRecordIsCopiedWithinBothSizes) {
  // Nothing stored: the caller's record is cleared after its size.
  Bytes out = Blank(16);
  // The template record and the mask record are separate arguments and each may be null, so the
  // mask record can be read or set by itself.
  EXPECT_EQ(device_.GetTemplateInfo(0, nullptr, out.data()), 1);
  EXPECT_EQ(U32(out, 0), 16u);
  EXPECT_TRUE(AllAre(out, 4, 16, 0));

  const Bytes mask = Record(12, 41);
  ASSERT_EQ(device_.SetTemplateInfo(0, nullptr, mask.data()), 1);
  ASSERT_NE(device_.StoredMask(), nullptr);
  struct Case {
    uint32_t size;
    uint32_t copied;
  };
  // The number of bytes copied is the smaller of the caller's size and the stored 12. The caller's
  // size word stays, and what lies between the two sizes is cleared.
  for (const Case c : {Case{8, 8}, Case{12, 12}, Case{20, 12}}) {
    SCOPED_TRACE(c.size);
    Bytes got = Blank(c.size, 0xEE, 24);
    EXPECT_EQ(device_.GetTemplateInfo(0, nullptr, got.data()), 1);
    EXPECT_EQ(U32(got, 0), c.size);
    EXPECT_TRUE(std::equal(got.begin() + 4, got.begin() + c.copied, mask.begin() + 4));
    EXPECT_TRUE(AllAre(got, c.copied, c.size, 0));
    EXPECT_TRUE(AllAre(got, c.size, got.size(), 0xCD));
  }
  // Null parts leave the stored ones alone.
  ASSERT_EQ(device_.SetTemplateInfo(0, nullptr, nullptr), 1);
  ASSERT_NE(device_.StoredMask(), nullptr);
  EXPECT_EQ(0, std::memcmp(device_.StoredMask(), mask.data(), 12));
}

// ---- lists ----

TEST_F(TemplateDeviceTest, PointListStoredInSubKindThreeReadsInSubKindOne) {
  PointList list;
  Bytes in = list.Buffer(3);
  ASSERT_EQ(StoreList(device_, 7, 1, 3, in, 3), 1);

  const uint32_t length = PointList::StoredLength(3);
  // A query without a buffer reports the needed size but a count of 0, because no elements were
  // given out.
  EXTENDED_REQUEST query = ReadList(device_, 7, 1, 1, nullptr);
  // Only the header and the three list pointers are taken off. The 12 bytes of list texts stay in
  // the needed size although sub-kind 1 cannot point to them, so this is 12 more than
  // StoredLength(1).
  EXPECT_EQ(query.sizeNeeded, length - kPointListHeaderSize - 3 * kPointListPointerSize);
  EXPECT_EQ(query.secondResult, 0u);

  Bytes out(query.sizeNeeded, 0xCD);
  int32_t result = 0;
  EXTENDED_REQUEST read = ReadList(device_, 7, 1, 1, &out, &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(read.secondResult, 3u);
  ExpectPoints(list, out.data(), sizeof(PointEntry), out.data(), out.data() + out.size());
}

// A checklist read from an instrument gives an item's option texts as one text of lines,
// with nothing behind it in the caller's buffer: it is stored as that one text.
TEST_F(TemplateDeviceTest, AnOptionListReadFromAnInstrumentIsStoredAsOneText) {
  const char options[] = "Discard\nRe-cool\n";
  const char name[] = "Chicken";
  const char group[] = "Cold room";
  // sizeof counts the closing NULs: 8 + 10 + 17 = 35 bytes of texts.
  const size_t texts = sizeof name + sizeof group + sizeof options;
  Bytes in(sizeof(PointListHeader) + sizeof(PointEntryWithList) + texts, 0);
  // The texts begin right behind the header and the single element, and the three pointers below
  // are set to addresses inside this same buffer.
  char* pool = reinterpret_cast<char*>(in.data() + sizeof(PointListHeader) + sizeof(PointEntryWithList));
  std::memcpy(pool, name, sizeof name);
  std::memcpy(pool + sizeof name, group, sizeof group);
  std::memcpy(pool + sizeof name + sizeof group, options, sizeof options);  // the buffer's last bytes
  PointListHeader header{sizeof header, 0, 3, nullptr};
  std::memcpy(in.data(), &header, sizeof header);
  PointEntryWithList entry{};
  entry.entry.textA = pool;
  entry.entry.textB = pool + sizeof name;
  entry.textList = pool + sizeof name + sizeof group;
  std::memcpy(in.data() + sizeof header, &entry, sizeof entry);
  ASSERT_EQ(StoreList(device_, 7, 1, 3, in, 1), 1) << std::hex << Code();

  EXTENDED_REQUEST query = ReadList(device_, 7, 1, 3, nullptr);
  // The lone NUL behind the options is added when the list is stored. Looking for it in the
  // caller's buffer would read past the end, as the options end on the last byte.
  EXPECT_EQ(query.sizeNeeded, in.size() + 1);  // and the empty text that ends the list
  Bytes out(query.sizeNeeded, 0xCD);
  std::memcpy(out.data(), &header, sizeof header);
  int32_t result = 0;
  ReadList(device_, 7, 1, 3, &out, &result);
  ASSERT_EQ(result, 1);
  PointEntryWithList got{};
  std::memcpy(&got, out.data() + sizeof header, sizeof got);
  EXPECT_STREQ(got.entry.textA, name);
  ASSERT_NE(got.textList, nullptr);
  EXPECT_STREQ(got.textList, options);
  // The byte after the text's own NUL is the added empty text, so walking the list ends after this
  // one text.
  EXPECT_EQ(got.textList[sizeof options], '\0');
}

TEST_F(TemplateDeviceTest, PointListsConvertBetweenTheirSubKinds) {
  const PointList list;
  // n elements, header length h and pointer size p: the needed sizes in the table differ from the
  // stored length by these amounts alone, since the texts are counted in full whatever sub-kind is
  // asked for.
  const uint32_t n = 3;
  const uint32_t h = kPointListHeaderSize;
  const uint32_t p = kPointListPointerSize;
  struct Case {
    uint32_t from;
    uint32_t to;
    int64_t delta;  // needed size minus the stored length
  };
  // Covers the six pairs of different sub-kinds. From 3 to 1 the header and one pointer per
  // element go away, hence -h - 3p; from 1 to 3 the same amount is added.
  const Case cases[] = {
      {2, 1, -int64_t{h}},     {3, 1, -int64_t{h} - n * p}, {1, 2, h},
      {3, 2, -int64_t{n * p}}, {1, 3, h + n * p},           {2, 3, n * p},
  };
  for (const Case c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
    // Each case has a device of its own, so no list from an earlier case can answer the read.
    CTemplateDevice device(&connection_);
    Bytes in = list.Buffer(c.from);
    ASSERT_EQ(StoreList(device, 7, 1, c.from, in, n), 1);
    const uint32_t length = PointList::StoredLength(c.from);
    EXPECT_EQ(ReadList(device, 7, 1, c.from, nullptr).sizeNeeded, length);
    EXPECT_EQ(ReadList(device, 7, 1, 0, nullptr).sizeNeeded, length);  // 0: the stored one
    const uint32_t needed = ReadList(device, 7, 1, c.to, nullptr).sizeNeeded;
    EXPECT_EQ(needed, static_cast<uint32_t>(length + c.delta));

    // One byte short: the size only, nothing written.
    Bytes tooSmall(needed - 1, 0xCD);
    // For sub-kinds with a header the caller's buffer has to state the header's length in its
    // first word before the read. Sub-kind 1 has no such word.
    if (c.to != 1) Put32(tooSmall, 0, h);
    const Bytes before = tooSmall;
    EXTENDED_REQUEST small = ReadList(device, 7, 1, c.to, &tooSmall);
    EXPECT_EQ(small.sizeNeeded, needed);
    EXPECT_EQ(small.secondResult, 0u);
    EXPECT_EQ(tooSmall, before);

    Bytes out(needed, 0xCD);
    if (c.to != 1) Put32(out, 0, h);
    int32_t result = 0;
    EXTENDED_REQUEST read = ReadList(device, 7, 1, c.to, &out, &result);
    ASSERT_EQ(result, 1);
    EXPECT_EQ(read.secondResult, n);
    const uint32_t headerLength = c.to == 1 ? 0 : h;
    const size_t stride = c.to == 3 ? sizeof(PointEntryWithList) : sizeof(PointEntry);
    if (c.to != 1) {
      PointListHeader header;
      std::memcpy(&header, out.data(), sizeof header);
      EXPECT_EQ(header.length, h);
      // A list stored without a header has nothing to carry over, so it gets 0 and 3. Otherwise
      // the stored 7 and 9 come through.
      EXPECT_EQ(header.second, c.from == 1 ? 0u : PointList::kHeaderSecond);
      EXPECT_EQ(header.third, c.from == 1 ? 3u : PointList::kHeaderThird);
      // The pointer in the header is set for the buffer of this read and leads to the first
      // element behind the header.
      EXPECT_EQ(header.elements, out.data() + h);
    }
    // The lower bound is the end of the last element, which also makes sure that no text pointer
    // leads back into the elements.
    ExpectPoints(list, out.data() + headerLength, stride, out.data() + headerLength + n * stride,
                 out.data() + out.size());
    // Sub-kind 3 is reached here from 1 or 2, neither of which stores text lists, so the added
    // pointer has to be null.
    if (c.to == 3) {
      for (uint32_t i = 0; i < n; ++i) {
        PointEntryWithList e;
        std::memcpy(&e, out.data() + h + i * stride, sizeof e);
        EXPECT_EQ(e.textList, nullptr) << i;
      }
    }
  }
}

TEST_F(TemplateDeviceTest, ListsComeBackInTheirOwnSubKindWithTheirTexts) {
  // Reader entries (product type 9), channel texts (7 kind 4), point entries with text
  // lists (7 kind 1 sub-kind 3).
  ReaderEntry readers[2] = {};
  for (int i = 0; i < 2; ++i) {
    const Bytes data = testsupport::LcgBytes(24, 50 + i);
    std::memcpy(readers[i].data, data.data(), 24);
  }
  readers[0].text = "Dock 1";
  readers[1].text = nullptr;
  // Mixes null and empty texts in different columns. Both are expected back as null, and neither
  // may shift the texts that follow.
  ChannelTexts channels[2] = {{0x11223344, "T1", "", "deg C"}, {0x55667788, nullptr, "B", "%RH"}};
  PointList points;

  Bytes readerBytes(sizeof readers);
  std::memcpy(readerBytes.data(), readers, sizeof readers);
  Bytes channelBytes(sizeof channels);
  std::memcpy(channelBytes.data(), channels, sizeof channels);
  Bytes pointBytes = points.Buffer(3);
  ASSERT_EQ(StoreList(device_, 9, 1, 1, readerBytes, 2), 1);
  ASSERT_EQ(StoreList(device_, 7, 4, 1, channelBytes, 2), 1);
  ASSERT_EQ(StoreList(device_, 7, 1, 3, pointBytes, 3), 1);
  EXPECT_EQ(device_.StoredListCount(), 3u);
  // The caller's buffers may go away.
  std::fill(readerBytes.begin(), readerBytes.end(), 0);
  std::fill(channelBytes.begin(), channelBytes.end(), 0);
  std::fill(pointBytes.begin(), pointBytes.end(), 0);

  {
    const uint32_t length = 2 * sizeof(ReaderEntry) + 7 + 1;
    EXPECT_EQ(ReadList(device_, 9, 1, 1, nullptr).sizeNeeded, length);
    // Ten bytes more than needed, so that the check for 0xCD at the end can see a write past the
    // list.
    Bytes out(length + 10, 0xCD);
    // Sub-kind 0 asks for the list in the sub-kind it was stored in, here 1.
    EXTENDED_REQUEST r = ReadList(device_, 9, 1, 0, &out);
    EXPECT_EQ(r.sizeNeeded, length);
    EXPECT_EQ(r.secondResult, 2u);
    ReaderEntry got[2];
    std::memcpy(got, out.data(), sizeof got);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(0, std::memcmp(got[i].data, readers[i].data, 24));
    EXPECT_EQ(TextOf(got[0].text), "Dock 1");
    // The texts follow the last element directly and in element order, so the first text starts
    // where the two elements end.
    EXPECT_EQ(got[0].text, reinterpret_cast<const char*>(out.data() + 2 * sizeof(ReaderEntry)));
    EXPECT_EQ(got[1].text, nullptr);
    EXPECT_TRUE(AllAre(out, length, out.size(), 0xCD));
  }
  {
    // The texts in order: T1 (3), empty (1), deg C (6), missing (1), B (2) and %RH (4), each with
    // its NUL.
    Bytes out(2 * sizeof(ChannelTexts) + 3 + 1 + 6 + 1 + 2 + 4);
    EXTENDED_REQUEST r = ReadList(device_, 7, 4, 1, &out);
    EXPECT_EQ(r.sizeNeeded, out.size());
    EXPECT_EQ(r.secondResult, 2u);
    ChannelTexts got[2];
    std::memcpy(got, out.data(), sizeof got);
    EXPECT_EQ(got[0].value, 0x11223344u);
    EXPECT_EQ(got[1].value, 0x55667788u);
    EXPECT_EQ(TextOf(got[0].a) + "|" + TextOf(got[0].b) + "|" + TextOf(got[0].c),
              "T1|<null>|deg C");
    EXPECT_EQ(TextOf(got[1].a) + "|" + TextOf(got[1].b) + "|" + TextOf(got[1].c), "<null>|B|%RH");
  }
  {
    // The buffer is all zeros, its header length word included, and the read still succeeds: asked
    // for in its own sub-kind, the list brings its whole header along.
    Bytes out(PointList::StoredLength(3));
    EXTENDED_REQUEST r = ReadList(device_, 7, 1, 3, &out);
    EXPECT_EQ(r.secondResult, 3u);
    PointListHeader header;
    std::memcpy(&header, out.data(), sizeof header);
    EXPECT_EQ(header.length, kPointListHeaderSize);
    EXPECT_EQ(header.second, PointList::kHeaderSecond);
    EXPECT_EQ(header.third, PointList::kHeaderThird);
    EXPECT_EQ(header.elements, out.data() + sizeof header);
    const uint8_t* elements = out.data() + sizeof header;
    ExpectPoints(points, elements, sizeof(PointEntryWithList), out.data(), out.data() + out.size());
    for (int i = 0; i < 3; ++i) {
      PointEntryWithList e;
      std::memcpy(&e, elements + i * sizeof e, sizeof e);
      std::vector<std::string> texts;
      // Steps from text to text over each NUL until it meets the empty one. The null check is
      // needed for the second entry, which has no list.
      for (const char* t = e.textList; t != nullptr && *t != '\0'; t += std::strlen(t) + 1) {
        texts.push_back(t);
      }
      EXPECT_EQ(texts, points.listTexts[i]) << i;
      if (points.listTexts[i].empty()) {
        EXPECT_EQ(e.textList, nullptr);
      }
    }
  }

  // A new list of the same product type and kind replaces the old one, whatever its
  // sub-kind; a sub-kind of 0 stores nothing.
  Bytes one = points.Buffer(1);
  // The buffer holds three entries but the count says 1. Only the first is stored, so the length
  // becomes one PointEntry plus alpha (6) and beta (5).
  ASSERT_EQ(StoreList(device_, 7, 1, 1, one, 1), 1);
  EXPECT_EQ(device_.StoredListCount(), 3u);
  EXPECT_EQ(ReadList(device_, 7, 1, 1, nullptr).sizeNeeded, sizeof(PointEntry) + 6 + 5);
  Bytes ignored = points.Buffer(1);
  EXPECT_EQ(StoreList(device_, 5, 1, 0, ignored, 3), 1);
  EXPECT_EQ(device_.StoredListCount(), 3u);
}

TEST_F(TemplateDeviceTest, MissingPointListAnswersWithAnEmptyHeader) {
  for (uint32_t subKind : {2u, 3u}) {
    SCOPED_TRACE(subKind);
    Bytes out(kPointListHeaderSize, 0xCD);
    Put32(out, 0, kPointListHeaderSize);
    int32_t result = 0;
    EXTENDED_REQUEST r = ReadList(device_, 7, 1, subKind, &out, &result);
    EXPECT_EQ(result, 1);
    // A sub-kind with a header needs room for that header even when no list is stored, and a list
    // of no elements counts as success.
    EXPECT_EQ(r.sizeNeeded, kPointListHeaderSize);
    EXPECT_EQ(r.secondResult, 0u);
    EXPECT_EQ(U32(out, 4), 0u);
    EXPECT_EQ(U32(out, 8), 3u);
    // A header that says it is shorter is left alone.
    Bytes shortHeader(kPointListHeaderSize, 0xCD);
    Put32(shortHeader, 0, kPointListHeaderSize - 1);
    const Bytes before = shortHeader;
    ReadList(device_, 7, 1, subKind, &shortHeader);
    EXPECT_EQ(shortHeader, before);
  }
  // Without a header there is nothing at all to give for a missing list, so both results are 0.
  EXTENDED_REQUEST other = ReadList(device_, 7, 1, 1, nullptr);
  EXPECT_EQ(other.sizeNeeded, 0u);
  EXPECT_EQ(other.secondResult, 0u);
}

TEST_F(TemplateDeviceTest, ListsOutsideTheTableAreRefused) {
  PointList points;
  struct Case {
    uint32_t type, kind, subKind;
    uint32_t headerLength;  // 0: a buffer of point entries without a header
    uint32_t count;
    int32_t code;
  };
  // The first six rows name a type, kind and sub-kind that do not go together and get the
  // unsupported code. The last three are a known list in a bad buffer and get the parameter code;
  // the final row claims 4 elements where the buffer holds 3.
  const Case cases[] = {
      {6, 1, 1, 0, 1, VMAPI_ERR_UNSUPPORTED},
      {5, 2, 1, 0, 1, VMAPI_ERR_UNSUPPORTED},
      {5, 1, 2, 0, 1, VMAPI_ERR_UNSUPPORTED},
      {7, 1, 4, 0, 1, VMAPI_ERR_UNSUPPORTED},
      {7, 4, 2, 0, 1, VMAPI_ERR_UNSUPPORTED},
      {7, 2, 1, 0, 1, VMAPI_ERR_UNSUPPORTED},
      {7, 1, 2, kPointListHeaderSize - 1, 1, VMAPI_ERR_PARAMETER},  // header too short
      {7, 1, 2, 4096, 1, VMAPI_ERR_PARAMETER},                      // header past the buffer
      {7, 1, 1, 0, 4, VMAPI_ERR_PARAMETER},                         // elements past the buffer
  };
  for (const Case c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << "/" << c.kind << "/" << c.subKind);
    CTemplateDevice device(&connection_);
    // Rows with a header length start from a well-formed sub-kind 2 buffer and change just its
    // length word, so nothing else can be the cause of the refusal.
    Bytes in = points.Buffer(c.headerLength == 0 ? 1 : 2);
    if (c.headerLength != 0) Put32(in, 0, c.headerLength);
    EXPECT_EQ(StoreList(device, c.type, c.kind, c.subKind, in, c.count), 0);
    EXPECT_EQ(Code(), c.code);
    // A refusal on a device without such a list must not leave an empty entry behind. This differs
    // from the case below, where the entry already exists.
    EXPECT_EQ(device.StoredListCount(), 0u);
  }

  // A refused list in place of a stored one leaves that list empty.
  Bytes good = points.Buffer(2);
  ASSERT_EQ(StoreList(device_, 7, 1, 2, good, 3), 1);
  Bytes bad = points.Buffer(2);
  // 8 is below the header size, so the new list is refused after a good one has been stored under
  // the same type and kind.
  Put32(bad, 0, 8);
  EXPECT_EQ(StoreList(device_, 7, 1, 2, bad, 3), 0);
  // The entry stays in the table with no elements and no length. Code that walks the stored lists
  // must therefore cope with a list of length 0.
  ASSERT_EQ(device_.StoredListCount(), 1u);
  EXPECT_EQ(device_.StoredList(0)->Count(), 0u);
  EXPECT_EQ(device_.StoredList(0)->Length(), 0u);
  EXPECT_EQ(ReadList(device_, 7, 1, 2, nullptr).sizeNeeded, 0u);
  // Read in the other sub-kinds, the empty list gives no elements (with a header when
  // the sub-kind has one).
  {
    Bytes plain(16, 0xCD);
    EXTENDED_REQUEST r1 = ReadList(device_, 7, 1, 1, &plain);
    EXPECT_EQ(r1.secondResult, 0u);
    // With no elements to give and no header in this sub-kind, the buffer stays as it was.
    EXPECT_TRUE(AllAre(plain, 0, plain.size(), 0xCD));
    Bytes header(kPointListHeaderSize, 0xCD);
    Put32(header, 0, kPointListHeaderSize);
    EXTENDED_REQUEST r3 = ReadList(device_, 7, 1, 3, &header);
    EXPECT_EQ(r3.sizeNeeded, kPointListHeaderSize);
    EXPECT_EQ(r3.secondResult, 0u);
    EXPECT_EQ(U32(header, 4), 0u);
    EXPECT_EQ(U32(header, 8), 3u);
  }

  // A list that cannot be given in the sub-kind asked for.
  Bytes readers(sizeof(ReaderEntry), 0);
  ASSERT_EQ(StoreList(device_, 5, 1, 1, readers, 1), 1);
  // Starts at 1 so that the 0 checked below must come from the call.
  int32_t result = 1;
  EXTENDED_REQUEST r = ReadList(device_, 5, 1, 2, nullptr, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Code(), VMAPI_ERR_UNSUPPORTED);
  EXPECT_EQ(r.sizeNeeded, 0u);
  EXPECT_EQ(r.secondResult, 0u);
}

// ---- slots that need a device ----

TEST_F(TemplateDeviceTest, OperationsThatNeedADeviceAreRefused) {
  char text[8] = "secret";
  struct Case {
    const char* name;
    std::function<int32_t()> call;
  };
  CMemBlock* none = nullptr;
  const Case cases[] = {
      {"GetCurrentReadings", [&] { return device_.GetCurrentReadings(nullptr, nullptr); }},
      {"ReadIdentity", [&] { return device_.ReadIdentity(none, ReadSource::kImages); }},
      {"ReadStatus", [&] { return device_.ReadStatus(none, ReadSource::kImages); }},
      {"GetReadings", [&] { return device_.GetReadings(0, nullptr, 0, -1, -1, 0, ReadSource::kImages); }},
      {"SetPassword", [&] { return device_.SetPassword("x", -1, 1, 0); }},
      {"CachePassword", [&] { return device_.CachePassword(1, 1); }},
      {"GetPassword", [&] { return device_.GetPassword(text, sizeof text, 1, ReadSource::kImages); }},
      {"GetSerialNumber", [&] { return device_.GetSerialNumber(text, sizeof text, ReadSource::kImages); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The text is put back before each call, so an emptied buffer is the work of that call and not
    // of an earlier one.
    std::strcpy(text, "secret");
    // Clears the shared error first; otherwise the code left by the previous case would satisfy
    // the check below.
    connection_.Error().Set(0, 0, nullptr);
    EXPECT_EQ(c.call(), 0);
    EXPECT_EQ(Code(), VMAPI_ERR_UNSUPPORTED);
    // The two calls that hand out a text must empty the caller's buffer although they fail, so
    // that the old text is not taken for a result.
    if (std::string(c.name) == "GetPassword" || std::string(c.name) == "GetSerialNumber") {
      EXPECT_EQ(text[0], '\0');
    }
  }
  EXPECT_EQ(device_.HasPassword(), 0);
  EXPECT_EQ(device_.PasswordCount(), 0);
  EXPECT_EQ(device_.GetChecksumKind(), 0);
  Bytes protection = Blank(PASSWORD_INFO_SIZE);
  EXPECT_EQ(device_.PasswordProtection(reinterpret_cast<PASSWORD_INFO*>(protection.data()), 0), 1);
  EXPECT_TRUE(AllAre(protection, 4, PASSWORD_INFO_SIZE, 0));
}

// ---- the product model's defaults ----

class DefaultsModel : public StubModel {
 public:
  // Notes its type in the test's vector on construction, which shows both which model was asked
  // for and how many were made.
  DefaultsModel(CConnection* owner, uint32_t type, std::vector<uint32_t>& made)
      : StubModel(owner, type), type_(type) {
    made.push_back(type);
  }
  bool InitInfoDefaults(INFO_REQUEST* request) override {
    // The interval carries the type in it, so the result tells which model filled it in. A request
    // need not have a logging record, hence the null check.
    if (request->logging != nullptr) request->logging->interval = 600 + type_;
    return true;
  }

 private:
  uint32_t type_;
};

TEST_F(TemplateDeviceTest, GetInfoCompletesTheRequestWithTheModelsDefaults) {
  constexpr uint32_t kTypeA = 0x7E61;
  constexpr uint32_t kTypeB = 0x7E62;
  // The factory below holds a reference to this vector, so it is declared ahead of the two
  // registrations and outlives them.
  std::vector<uint32_t> made;
  ProductTypeClasses classes;
  classes.model = [&made](CConnection* owner, uint32_t type) -> CProductModel* {
    return new DefaultsModel(owner, type, made);
  };
  ScopedProductType a(kTypeA, classes);
  ScopedProductType b(kTypeB, classes);

  // The template's own type (through the about record), else the information record's,
  // else the type record's; none at all asks for no model.
  struct Case {
    uint32_t templateType;
    bool about;
    uint32_t generalType;   // 0xFFFFFFFF: no information record
    uint32_t extendedType;  // 0xFFFFFFFF: no type record
    uint32_t expected;      // 0: no model
  };
  // In the first row the template's own type wins over two others. In the second it is 0, so the
  // information record decides. In the third it is set but goes unused, because no about record
  // was asked for. The fourth leaves only the type record, and the last has type 0 everywhere.
  const Case cases[] = {
      {kTypeA, true, kTypeB, kTypeB, kTypeA},
      {0, true, kTypeB, 0xFFFFFFFF, kTypeB},
      {kTypeA, false, kTypeB, 0xFFFFFFFF, kTypeB},
      {0, false, 0xFFFFFFFF, kTypeB, kTypeB},
      {0, true, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.templateType << " " << c.generalType);
    made.clear();
    CTemplateDevice device(&connection_);
    GENERAL_INFO general{};
    general.size = GENERAL_INFO_SIZE;
    // Storing an information record is what gives the template its own product type.
    general.productType = c.templateType;
    INFO_REQUEST in{};
    in.general = &general;
    ASSERT_EQ(device.SetInfo(&in, ReadSource::kImages), 1);

    ABOUT_INFO about{};
    about.size = ABOUT_INFO_SIZE;
    GENERAL_INFO generalOut{};
    generalOut.size = GENERAL_INFO_SIZE;
    generalOut.productType = c.generalType;
    EXTENDED_INFO extendedOut{EXTENDED_INFO_HEADER_SIZE, c.extendedType};
    LOGGING_INFO logging{};
    logging.size = LOGGING_INFO_SIZE;
    INFO_REQUEST out{};
    out.about = c.about ? &about : nullptr;
    out.general = c.generalType == 0xFFFFFFFF ? nullptr : &generalOut;
    out.extended = c.extendedType == 0xFFFFFFFF ? nullptr : &extendedOut;
    out.logging = &logging;
    ASSERT_EQ(device.GetInfo(&out, ReadSource::kImages), 1);
    if (c.expected == 0) {
      EXPECT_TRUE(made.empty());
      // Nothing was stored in the logging record and no model filled it, so it keeps its zero
      // interval.
      EXPECT_EQ(logging.interval, 0u);
    } else {
      // Equal to a vector of one element: exactly one model is made for a request, and the types
      // that lost are not tried.
      EXPECT_EQ(made, std::vector<uint32_t>{c.expected});
      EXPECT_EQ(logging.interval, 600 + c.expected);
    }
  }
}

// ---- the device section ----

// A template with every part filled: records, type records 3 and 15, three lists, a
// template record and a mask record.
void Fill(CTemplateDevice& device, const PointList& points) {
  Bytes display = Record(DISPLAY_INFO_SIZE, 61);
  Bytes general = Record(GENERAL_INFO_SIZE, 62);
  Put32(general, 4, 7);
  Bytes logging = Record(LOGGING_INFO_SIZE, 63);
  Bytes type3 = Record(52, 64);
  Put32(type3, 4, 3);
  Bytes type15 = Record(46, 65);
  Put32(type15, 4, 15);
  INFO_REQUEST in{};
  in.display = reinterpret_cast<DISPLAY_INFO*>(display.data());
  in.general = reinterpret_cast<GENERAL_INFO*>(general.data());
  in.logging = reinterpret_cast<LOGGING_INFO*>(logging.data());
  in.extended = reinterpret_cast<EXTENDED_INFO*>(type3.data());
  ASSERT_EQ(device.SetInfo(&in, ReadSource::kImages), 1);
  in = INFO_REQUEST{};
  // A request has room for one type record, so the second one goes in with a request of its own
  // that leaves the other parts null.
  in.extended = reinterpret_cast<EXTENDED_INFO*>(type15.data());
  ASSERT_EQ(device.SetInfo(&in, ReadSource::kImages), 1);

  // Takes the bytes by value, so the request points into a copy that lives until the call returns.
  // The seventh value of the request is the element count.
  auto store = [&](uint32_t type, uint32_t kind, uint32_t subKind, Bytes bytes, uint32_t count) {
    EXTENDED_REQUEST r{type, kind,  subKind, bytes.data(), static_cast<uint32_t>(bytes.size()),
                       0,    count, 0,       nullptr};
    ASSERT_EQ(device.SetExtendedInfo(&r, ReadSource::kImages), 1);
  };
  ChannelTexts channels[2] = {{0x01020304, "T1", nullptr, "deg C"}, {0x05060708, "", "B", ""}};
  Bytes channelBytes(sizeof channels);
  std::memcpy(channelBytes.data(), channels, sizeof channels);
  ReaderEntry reader{};
  std::memset(reader.data, 0x5A, sizeof reader.data);
  reader.text = "Dock 7";
  Bytes readerBytes(sizeof reader);
  std::memcpy(readerBytes.data(), &reader, sizeof reader);
  // The order of these three calls is the order of the lists in the saved section, and the tests
  // below rely on it when they use m.lists[0] to m.lists[2].
  store(7, 1, 3, points.Buffer(3), 3);
  store(7, 4, 1, channelBytes, 2);
  store(11, 1, 1, readerBytes, 1);

  const Bytes templateInfo = Record(TEMPLATE_INFO_SIZE, 66);
  const Bytes mask = Record(38, 67);
  ASSERT_EQ(device.SetTemplateInfo(0, reinterpret_cast<const TEMPLATE_INFO*>(templateInfo.data()),
                                   mask.data()),
            1);
}

// The pointer fields of one element of a list, by the caller's declarations.
std::vector<size_t> PointerSlots(const CTemplateList& list) {
  // Must be tested before the plain type-7 branch, which would take the channel texts for point
  // entries.
  if (list.ProductType() == 7 && list.Kind() == 4) {
    return {offsetof(ChannelTexts, a), offsetof(ChannelTexts, b), offsetof(ChannelTexts, c)};
  }
  if (list.ProductType() == 7) {
    std::vector<size_t> slots = {offsetof(PointEntry, textA), offsetof(PointEntry, textB)};
    if (list.SubKind() == 3) slots.push_back(offsetof(PointEntryWithList, textList));
    return slots;
  }
  return {offsetof(ReaderEntry, text)};
}

// Everything a template gives back, as bytes, for comparing two templates. Each list is
// read with GetExtendedInfo; its pointers become offsets into the buffer it was read into
// (+1; null stays 0), so that the comparison also checks where they point.
Bytes Snapshot(CTemplateDevice& device) {
  Bytes all;
  auto add = [&](const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    all.insert(all.end(), b, b + n);
  };
  add(&device.StoredDisplay(), DISPLAY_INFO_SIZE);
  add(&device.StoredGeneral(), GENERAL_INFO_SIZE);
  add(&device.StoredLogging(), LOGGING_INFO_SIZE);
  for (uint32_t t = 1; t <= 15; ++t) {
    const EXTENDED_INFO* r = device.StoredTypeRecord(t);
    if (r != nullptr) add(r, r->size);
    // Written for empty slots too, so a record that moved to another slot changes the bytes even
    // if its content is the same.
    all.push_back(0xFF);
  }
  add(&device.StoredTemplateInfo(), TEMPLATE_INFO_SIZE);
  // The mask record has no fixed length; its own size word tells how many bytes there are.
  if (device.StoredMask() != nullptr) add(device.StoredMask(), U32At(device.StoredMask(), 0));
  for (size_t i = 0; i < device.StoredListCount(); ++i) {
    const CTemplateList& list = *device.StoredList(i);
    Bytes out(list.Length());
    EXTENDED_REQUEST r{list.ProductType(),
                       list.Kind(),
                       list.SubKind(),
                       out.data(),
                       static_cast<uint32_t>(out.size()),
                       0,
                       0,
                       0,
                       nullptr};
    EXPECT_EQ(device.GetExtendedInfo(&r, ReadSource::kImages), 1);
    const uint32_t head[] = {list.ProductType(), list.Kind(), list.SubKind(), r.secondResult,
                             r.sizeNeeded};
    add(head, sizeof head);
    // Replaces a pointer by its distance from the start of the buffer plus 1, as absolute
    // addresses differ from read to read. The 1 keeps a pointer to the very first byte apart from
    // null, which stays 0.
    auto toOffset = [&](size_t at) {
      uintptr_t p;
      std::memcpy(&p, out.data() + at, sizeof p);
      const uintptr_t offset = p == 0 ? 0 : p - reinterpret_cast<uintptr_t>(out.data()) + 1;
      std::memcpy(out.data() + at, &offset, sizeof offset);
    };
    const bool header = CTemplateList::HasHeader(list.ProductType(), list.Kind(), list.SubKind());
    if (header) toOffset(offsetof(PointListHeader, elements));
    // The elements begin where the header's own length word says. Lists without a header start at
    // 0.
    const size_t first = header ? U32(out, 0) : 0;
    const uint32_t size =
        CTemplateList::ElementSize(list.ProductType(), list.Kind(), list.SubKind());
    for (uint32_t e = 0; e < r.secondResult; ++e) {
      // Each pointer slot of each element is rewritten before the bytes are added; a slot that is
      // left out would make two equal templates differ.
      for (size_t slot : PointerSlots(list)) toOffset(first + e * size + slot);
    }
    add(out.data(), out.size());
  }
  return all;
}

TEST_F(TemplateDeviceTest, SaveAndLoadKeepEveryPart) {
  PointList points;
  Fill(device_, points);
  const std::string path = Save(device_, "all.tpl");

  CTemplateDevice loaded(&connection_);
  // Whatever the template held before is replaced.
  Bytes old = Record(36, 70);
  // The saved template has no record of type 1, so this one must be gone after loading and not
  // merged with the loaded ones.
  Put32(old, 4, 1);
  INFO_REQUEST in{};
  in.extended = reinterpret_cast<EXTENDED_INFO*>(old.data());
  ASSERT_EQ(loaded.SetInfo(&in, ReadSource::kImages), 1);
  ASSERT_EQ(Load(loaded, path), 1) << std::hex << Code();
  EXPECT_EQ(loaded.StoredTypeRecord(1), nullptr);
  ASSERT_NE(loaded.StoredTypeRecord(15), nullptr);
  EXPECT_EQ(loaded.StoredListCount(), 3u);
  // Compares records, masks, lists and the places their pointers lead to in one go, as hex so that
  // a difference can be read.
  EXPECT_EQ(testsupport::Hex(Snapshot(loaded)), testsupport::Hex(Snapshot(device_)));

  // The point list's texts and values as the caller declared them.
  Bytes out(PointList::StoredLength(3));
  EXTENDED_REQUEST r{7, 1, 3, out.data(), static_cast<uint32_t>(out.size()), 0, 0, 0, nullptr};
  ASSERT_EQ(loaded.GetExtendedInfo(&r, ReadSource::kImages), 1);
  EXPECT_EQ(r.secondResult, 3u);
  ExpectPoints(points, out.data() + kPointListHeaderSize, sizeof(PointEntryWithList), out.data(),
               out.data() + out.size());
}

TEST_F(TemplateDeviceTest, ChannelRecordsTravelThroughTheFileAsTheTemplatesOwnList) {
  Bytes records = Record(CHANNEL_RECORD_SIZE, 31);
  Bytes second = Record(CHANNEL_RECORD_SIZE, 32);
  records.insert(records.end(), second.begin(), second.end());
  INFO_REQUEST in{};
  in.channels = reinterpret_cast<CHANNEL_RECORD*>(records.data());
  in.channelCount = 2;
  ASSERT_EQ(device_.SetInfo(&in, ReadSource::kImages), 1);
  const std::string path = Save(device_, "channels.tpl");

  // In the file: one list of the template's own, whole records, nothing else.
  const Bytes f = ReadFile(path);
  const SectionMap m = MapSection(f);
  EXPECT_EQ(m.end, f.size());
  // The channel records appear as a list in the file although the device does not count them among
  // its stored lists.
  ASSERT_EQ(m.lists.size(), 1u);
  const size_t at = m.lists[0];
  EXPECT_EQ(U32(f, at), kTemplateChannelRecordsType);
  EXPECT_EQ(U32(f, at + 4), kTemplateChannelRecordsKind);
  EXPECT_EQ(U32(f, at + 8), 1u);
  EXPECT_EQ(U32(f, at + 12), 2u);
  EXPECT_EQ(U32(f, at + 16), 2 * CHANNEL_RECORD_SIZE);
  EXPECT_EQ(testsupport::Hex(Bytes(f.begin() + at + 20, f.begin() + at + 20 + records.size())),
            testsupport::Hex(records));

  CTemplateDevice loaded(&connection_);
  ASSERT_EQ(Load(loaded, path), 1) << std::hex << Code();
  // On loading, the list is turned back into channel records and does not show up as a stored
  // list.
  EXPECT_EQ(loaded.StoredListCount(), 0u);
  EXPECT_EQ(loaded.StoredChannelCount(), 2);
  for (uint32_t i = 0; i < 2; ++i) {
    ASSERT_NE(loaded.StoredChannel(i), nullptr) << i;
    const auto* got = reinterpret_cast<const uint8_t*>(loaded.StoredChannel(i));
    EXPECT_TRUE(std::equal(got, got + CHANNEL_RECORD_SIZE, records.begin() + i * CHANNEL_RECORD_SIZE))
        << i;
  }

  // The list is the template's own: callers cannot store one like it.
  EXTENDED_REQUEST r{kTemplateChannelRecordsType, kTemplateChannelRecordsKind, 1, records.data(),
                     static_cast<uint32_t>(records.size()), 0, 2, 0, nullptr};
  // The buffer itself is well formed; it is the reserved type and kind that get it refused, and
  // nothing is stored.
  EXPECT_EQ(device_.SetExtendedInfo(&r, ReadSource::kImages), 0);
  EXPECT_EQ(Code(), static_cast<int32_t>(VMAPI_ERR_UNSUPPORTED));
  EXPECT_EQ(device_.StoredListCount(), 0u);
}

TEST_F(TemplateDeviceTest, SectionStoresListsInTheirThirtyTwoBitLayout) {
  PointList points;
  Fill(device_, points);
  const Bytes f = ReadFile(Save(device_, "layout.tpl"));
  const SectionMap m = MapSection(f);
  EXPECT_EQ(m.end, f.size());

  EXPECT_EQ(U32(f, 184), DISPLAY_INFO_SIZE);
  EXPECT_EQ(U32(f, 184 + 106), GENERAL_INFO_SIZE);
  EXPECT_EQ(U32(f, 184 + 106 + 264), LOGGING_INFO_SIZE);
  EXPECT_EQ(U32(f, m.typeSlots), 16u);
  ASSERT_EQ(m.slots.size(), 16u);
  for (uint32_t t = 0; t < 16; ++t) {
    const uint32_t expected = t == 3 ? 52 : t == 15 ? 46 : 0;
    // The slots run from 0 to 15 and each takes the type of its index. A slot without a record
    // holds just a zero length word.
    EXPECT_EQ(U32(f, m.slots[t]), expected) << t;
  }
  EXPECT_EQ(U32(f, m.slots[15] + 4), 15u);
  ASSERT_EQ(m.lists.size(), 3u);

  // 7 / 1 / 3: a 16-byte header, 36-byte elements with zero pointer slots, the texts.
  {
    const size_t at = m.lists[0];
    EXPECT_EQ(U32(f, at), 7u);
    EXPECT_EQ(U32(f, at + 4), 1u);
    EXPECT_EQ(U32(f, at + 8), 3u);
    EXPECT_EQ(U32(f, at + 12), 3u);
    const uint32_t length = U32(f, at + 16);
    // 16 for the header, 108 for the elements, 25 for the texts and 12 for the list texts: 161
    // bytes.
    EXPECT_EQ(length, 16 + 3 * 36 + PointList::kTextBytes + PointList::kListBytes);
    const size_t block = at + 20;
    EXPECT_EQ(U32(f, block), 16u);
    EXPECT_EQ(U32(f, block + 4), PointList::kHeaderSecond);
    EXPECT_EQ(U32(f, block + 8), PointList::kHeaderThird);
    EXPECT_EQ(U32(f, block + 12), 0u);
    for (int i = 0; i < 3; ++i) {
      // One element in the file: 8 bytes of words, two 4-byte pointer slots, two 8-byte doubles
      // and one more 4-byte slot, together 36.
      const size_t e = block + 16 + 36 * i;
      const PointEntry& want = points.entries[i].entry;
      EXPECT_EQ(0, std::memcmp(f.data() + e, want.words, 8)) << i;
      // Pointers are written as zero, as an address means nothing in a file. The order of the
      // texts alone ties each text to its slot.
      EXPECT_EQ(U32(f, e + 8), 0u);
      EXPECT_EQ(U32(f, e + 12), 0u);
      EXPECT_EQ(0, std::memcmp(f.data() + e + 16, &want.valueA, 8)) << i;
      EXPECT_EQ(0, std::memcmp(f.data() + e + 24, &want.valueB, 8)) << i;
      EXPECT_EQ(U32(f, e + 32), 0u);
    }
    // In element order textA, textB, then the text list, with a lone NUL for each empty or missing
    // one. The literal's own closing NUL ends the last list, so sizeof gives the full 25 + 12 = 37
    // bytes.
    const char texts[] = "alpha\0beta\0a1\0a2\0\0\0delta\0\0alpha\0\0c1\0";
    EXPECT_EQ(0, std::memcmp(f.data() + block + 16 + 3 * 36, texts, sizeof texts));
  }
  // 7 / 4 / 1: 16-byte elements, a u32 and three zero pointer slots.
  {
    const size_t at = m.lists[1];
    EXPECT_EQ(U32(f, at + 12), 2u);
    // Two 16-byte elements, then T1 (3), missing (1), deg C (6), empty (1), B (2) and empty (1),
    // which makes 46.
    EXPECT_EQ(U32(f, at + 16), 2 * 16 + 3 + 1 + 6 + 1 + 2 + 1);
    EXPECT_EQ(U32(f, at + 20), 0x01020304u);
    for (size_t s : {4u, 8u, 12u, 20u, 24u, 28u}) EXPECT_EQ(U32(f, at + 20 + s), 0u) << s;
    const char texts[] = "T1\0\0deg C\0\0B\0";
    EXPECT_EQ(0, std::memcmp(f.data() + at + 20 + 32, texts, sizeof texts));
  }
  // 11 / 1 / 1: 28-byte elements.
  EXPECT_EQ(U32(f, m.lists[2] + 16), 28u + 7u);
  // The pointer slot follows the 24 data bytes of the element and is zero like the others.
  EXPECT_EQ(U32(f, m.lists[2] + 20 + 24), 0u);
  EXPECT_EQ(U32(f, m.templateInfo), TEMPLATE_INFO_SIZE);
  EXPECT_EQ(U32(f, m.mask), 38u);
}

TEST_F(TemplateDeviceTest, SectionsOfEarlierWritersWithFifteenSlotsLoad) {
  PointList points;
  Fill(device_, points);
  Bytes f = ReadFile(Save(device_, "fifteen.tpl"));
  // Drop slot 15 (the type-15 record) and say 15 slots.
  SectionMap m = MapSection(f);
  // Cuts from slot 15 up to the list count, exactly the 46 bytes of that record. The slot count
  // lies ahead of the cut, so its offset stays valid; the offsets behind the cut do not.
  f.erase(f.begin() + m.slots[15], f.begin() + m.listCount);
  Put32(f, m.typeSlots, 15);
  const std::string path = PathOf("fifteen-slots.tpl");
  WriteFile(path, f);
  CTemplateDevice loaded(&connection_);
  ASSERT_EQ(Load(loaded, path), 1) << std::hex << Code();
  EXPECT_NE(loaded.StoredTypeRecord(3), nullptr);
  EXPECT_EQ(loaded.StoredTypeRecord(15), nullptr);
  // That the lists and the mask record still match shows that reading went on at the right place
  // after the fifteenth slot.
  EXPECT_EQ(loaded.StoredListCount(), 3u);
  EXPECT_EQ(0, std::memcmp(loaded.StoredMask(), device_.StoredMask(), 38));
}

TEST_F(TemplateDeviceTest, SizedRecordsOfOtherLengthsAreCutOrFilled) {
  Fill(device_, PointList());
  const Bytes f = ReadFile(Save(device_, "sized.tpl"));
  // The settings record stored as 50 bytes, as 120 (14 extra bytes skipped), and with a
  // length of 4 or less (cleared; only the length word is there).
  struct Case {
    const char* name;
    uint32_t storedLength;
  };
  for (const Case c :
       {Case{"shorter", 50}, Case{"longer", 120}, Case{"empty", 4}, Case{"zero", 0}}) {
    SCOPED_TRACE(c.name);
    // Puts the section together from the 184 bytes before the settings record, a new settings
    // record, and everything from offset 290 on.
    Bytes g(f.begin(), f.begin() + 184);
    // Record needs at least 4 bytes for its size word, so length 0 is built as 4 and the word is
    // then set back to 0.
    Bytes display = Record(c.storedLength < 4 ? 4 : c.storedLength, 80);
    Put32(display, 0, c.storedLength);
    if (c.storedLength <= 4) display.resize(4);
    g.insert(g.end(), display.begin(), display.end());
    g.insert(g.end(), f.begin() + 184 + 106, f.end());
    const std::string path = PathOf(std::string(c.name) + ".tpl");
    WriteFile(path, g);
    CTemplateDevice loaded(&connection_);
    ASSERT_EQ(Load(loaded, path), 1) << std::hex << Code();
    const auto* stored = reinterpret_cast<const uint8_t*>(&loaded.StoredDisplay());
    EXPECT_EQ(loaded.StoredDisplay().size, DISPLAY_INFO_SIZE);
    // The bytes that should survive, counted with the size word: 50 stay 50, 120 are cut to 106,
    // and lengths 4 and 0 give 4, which leaves no content to compare.
    const size_t kept =
        std::min<size_t>(c.storedLength <= 4 ? 4 : c.storedLength, DISPLAY_INFO_SIZE);
    EXPECT_TRUE(std::equal(stored + 4, stored + kept, display.begin() + 4));
    EXPECT_TRUE(
        std::all_of(stored + kept, stored + DISPLAY_INFO_SIZE, [](uint8_t b) { return b == 0; }));
    // The record right behind the settings must match too, which holds only if exactly the stored
    // number of bytes was passed over.
    EXPECT_EQ(0, std::memcmp(&loaded.StoredGeneral(), &device_.StoredGeneral(), GENERAL_INFO_SIZE));
    EXPECT_EQ(loaded.StoredListCount(), 3u);
  }
}

TEST_F(TemplateDeviceTest, DamagedSectionsAreRefusedAndKeepTheTemplate) {
  PointList points;
  Fill(device_, points);
  const Bytes f = ReadFile(Save(device_, "good.tpl"));
  const SectionMap m = MapSection(f);
  // The texts of the first list begin behind its 20-byte head, the 16-byte header and three
  // 36-byte elements.
  const size_t pointTexts = m.lists[0] + 20 + 16 + 3 * 36;
  // The last byte of the same block, the NUL that ends the final text list.
  const size_t lastText = m.lists[0] + 20 + U32(f, m.lists[0] + 16) - 1;
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
    int32_t code;
  };
  // Each case changes one thing in a good section. Some numbers are chosen to leave the 32-bit
  // range once used: 0x10000000 elements of 36 bytes, or a position added to 0xFFFFFFF0. The
  // cut-short case ends the file after 100 of the 216 bytes of the template record.
  const Case cases[] = {
      {"huge list length", [&](Bytes& g) { Put32(g, m.lists[0] + 16, 0xFFFFFFF0u); },
       VMAPI_ERR_FILE_CORRUPT},
      {"list length past the end", [&](Bytes& g) { Put32(g, m.lists[2] + 16, 1u << 20); },
       VMAPI_ERR_FILE_CORRUPT},
      {"more elements than the block", [&](Bytes& g) { Put32(g, m.lists[0] + 12, 0x10000000u); },
       VMAPI_ERR_FILE_CORRUPT},
      {"header past the block", [&](Bytes& g) { Put32(g, m.lists[0] + 20, 0x7FFFFFFFu); },
       VMAPI_ERR_FILE_CORRUPT},
      {"header too short", [&](Bytes& g) { Put32(g, m.lists[0] + 20, 12); },
       VMAPI_ERR_FILE_CORRUPT},
      {"texts without their end", [&](Bytes& g) { g[lastText] = 'X'; }, VMAPI_ERR_FILE_CORRUPT},
      {"texts missing",
       [&](Bytes& g) { std::fill(g.begin() + pointTexts, g.begin() + lastText + 1, 'x'); },
       VMAPI_ERR_FILE_CORRUPT},
      {"list outside the table", [&](Bytes& g) { Put32(g, m.lists[1] + 4, 9); },
       VMAPI_ERR_FILE_CORRUPT},
      {"seventeen type slots", [&](Bytes& g) { Put32(g, m.typeSlots, 17); },
       VMAPI_ERR_FILE_CORRUPT},
      {"huge type record", [&](Bytes& g) { Put32(g, m.slots[3], 0xFFFFFF00u); },
       VMAPI_ERR_FILE_CORRUPT},
      {"huge mask record", [&](Bytes& g) { Put32(g, m.mask, 0x80000000u); },
       VMAPI_ERR_FILE_CORRUPT},
      {"cut short", [&](Bytes& g) { g.resize(m.templateInfo + 100); }, VMAPI_ERR_FILE_CORRUPT},
      {"huge settings record", [&](Bytes& g) { Put32(g, 184, 0xFFFFFFFFu); },
       VMAPI_ERR_FILE_CORRUPT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes g = f;
    c.damage(g);
    const std::string path = PathOf("damaged.tpl");
    WriteFile(path, g);
    CTemplateDevice loaded(&connection_);
    // Fills the target first, so that a part cleared or lost by the refused load changes the
    // snapshot.
    Fill(loaded, points);
    const Bytes before = Snapshot(loaded);
    // Resets the error so that the code and context checked below come from this load.
    connection_.Error().Set(0, 0, nullptr);
    EXPECT_EQ(Load(loaded, path), 0);
    EXPECT_EQ(Code(), c.code);
    // The error also names the file that was refused, as the full path it was opened with.
    EXPECT_EQ(std::string(connection_.Error().Context()), path);
    // Loading is all or nothing: after a refusal the template still gives back everything it held
    // before.
    EXPECT_EQ(Snapshot(loaded), before);
  }
}

TEST_F(TemplateDeviceTest, TheFactoryMakesATemplateForItsProductType) {
  std::unique_ptr<CDevice> device(CreateDeviceObject(&connection_, kTemplateProductType));
  // The factory's result is typed as the base class, so the cast confirms the actual class; it
  // gives null for another class or a null pointer.
  ASSERT_NE(dynamic_cast<CTemplateDevice*>(device.get()), nullptr);
  EXPECT_EQ(device->Connection(), &connection_);
  // A template has no product model and no channel set. Wrapping the results in unique_ptr frees
  // an object that should turn up against expectation.
  EXPECT_EQ(std::unique_ptr<CProductModel>(CreateProductModel(&connection_, kTemplateProductType)),
            nullptr);
  EXPECT_EQ(std::unique_ptr<CChannelSet>(CreateChannelSet(kTemplateProductType, &connection_)),
            nullptr);
}

}  // namespace
