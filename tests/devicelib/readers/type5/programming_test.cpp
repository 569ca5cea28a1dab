// Programming a reader through the C API: only the configuration bytes that changed go
// out, in the exact write frames the reader takes, and they read back. The expected bytes
// are worked out here from the reader's memory map, the frames with this test's own
// CRC-16/KERMIT. Then the reader's password: set, confirmed by each type's case rules,
// reported, and refused when longer than the reader keeps.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devicelib/readers/type5/type5.h"
#include "tests/devicelib/readers/type5/reader_test_support.h"
#include "tests/support/byte_text.h"
#include "vmapi.h"

namespace {

using namespace readertest;
using testsupport::Bytes;
using testsupport::Hex;

// Each test drives the public C API against a simulated reader on this COM port and judges the
// result from the simulator's side, by its memory and the frames it recorded. The fixture's Start
// pairs a fresh simulator with a fresh handle. A test then snapshots the memory, applies the
// expected bytes to the snapshot, clears the recorded writes and makes the API call. The order
// matters: the snapshot has to precede the call, and the clearing has to follow any setup traffic
// that should not be counted.
constexpr unsigned kCom = 71;

// The write frame of bytes [from, to) of a configuration.
Bytes WriteFrame(uint8_t lead, const Bytes& config, size_t from, size_t to) {
  // The last header byte holds the count less one, so a span must hold 1 to 256 bytes. Bytes 22 to
  // 56, for example, give address 00 16 and count byte 0x22 for 35 bytes, a frame of 43 with its
  // CRC.
  Bytes f = {lead, 0x33, 0, static_cast<uint8_t>(from >> 8), static_cast<uint8_t>(from),
             static_cast<uint8_t>(to - from - 1)};
  f.insert(f.end(), config.begin() + static_cast<std::ptrdiff_t>(from), config.begin() + static_cast<std::ptrdiff_t>(to));
  const uint16_t crc = simdev::Crc16Kermit(f.data(), f.size());
  // The CRC covers the header and the data and goes out high byte first.
  f.push_back(static_cast<uint8_t>(crc >> 8));
  f.push_back(static_cast<uint8_t>(crc));
  return f;
}

// One line of hex per frame, so comparing two texts checks the number and order of the frames as
// well as their bytes.
std::string Show(const std::vector<Bytes>& frames) {
  std::string s;
  for (const Bytes& f : frames) s += Hex(f) + "\n";
  return s;
}

// Text that fills the width gets no terminator, and bytes beyond a terminator keep their old
// values. "Dock 7" at 50 fills 50 to 55 and puts the zero at 56.
void PutText(Bytes& m, size_t at, size_t width, const std::string& text) {
  std::memcpy(m.data() + at, text.data(), std::min(width, text.size()));
  if (text.size() < width) m[at + text.size()] = 0;
}

using Records = ReaderRecords;

class ReaderProgramming : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(readertest::UseQuickProfiles()); }
  void TearDown() override {
    if (h_ != nullptr) Velmora_CloseDevice(h_);
  }
  void Start(uint8_t type, uint8_t major) {
    if (h_ != nullptr) Velmora_CloseDevice(h_);
    // The old simulator goes first: make_unique would otherwise build the new one on the same COM
    // port while the old one still existed.
    sim_.reset();
    layout_ = ReaderLayoutOf(type, major, 0);
    sim_ = std::make_unique<SimulatedReader>(kCom, layout_);
    sim_->SetLineRate(0);
    sim_->SetSettings(ReaderSettings{});
    sim_->Start();
    h_ = OpenHandle(kCom, {type});
    ASSERT_NE(h_, nullptr);
    // The state record is the reader's first password level's; the reader has none yet.
    ASSERT_EQ(Velmora_ConfirmPassword(h_, "", 0, 0x1107), 1) << std::hex << Error(h_);
  }
  // The state record needs the reader's levels, granted for its serial number as it is now.
  void Read(Records& r) {
    ASSERT_EQ(Velmora_ConfirmPassword(h_, "", 0, 0x1107), 1) << std::hex << Error(h_);
    ReadReaderRecords(h_, r);
  }
  // The whole records go back even when a test edited one field, so finding what changed is left
  // to the library.
  int32_t Write(Records& r) {
    return Velmora_SetInfo(h_, &r.general, &r.logging, nullptr, 0, nullptr, &r.display,
                           reinterpret_cast<EXTENDED_INFO*>(&r.extended), 1);
  }

  // Start sets this for the type under test; its lead byte opens the expected frames.
  ReaderLayout layout_;
  std::unique_ptr<SimulatedReader> sim_;
  DEVICE_HANDLE* h_ = nullptr;
};

TEST_F(ReaderProgramming, OnlyTheChangedBytesAreWrittenInTheirExactFrames) {
  struct Change {
    const char* name;
    std::function<void(Records&)> edit;    // on the records read
    std::function<void(Bytes&)> expected;  // on the reader's configuration
    // Half-open ranges, one per expected frame. They can be wider than the change: a description
    // at 50 is sent from 22, a serial number in bytes 0 to 3 is sent through 19. An empty list
    // means the call succeeds and sends nothing.
    std::vector<std::pair<size_t, size_t>> spans;
  };
  // Numbers are stored low byte first: 777 is 0x0309, so 09 03. The serial number is packed
  // decimal, with "147" padded to 0147, so 36 90 01 47. The asset number counts only with flag
  // 0x2000 set; without it the same edit must send nothing.
  const Change changes[] = {
      {"nothing", [](Records&) {}, [](Bytes&) {}, {}},
      {"the description", [](Records& r) { std::strcpy(r.general.description, "Dock 7"); },
       [](Bytes& c) { PutText(c, 50, 32, "Dock 7"); }, {{22, 57}}},
      {"the beeper", [](Records& r) { r.extended.options &= static_cast<uint16_t>(~type5::kOptionBeeperOn); },
       [](Bytes& c) { c[15] |= 0x08; }, {{15, 20}}},
      {"the serial number", [](Records& r) { std::strcpy(r.general.serial, "3690-147"); },
       [](Bytes& c) { c[0] = 0x36; c[1] = 0x90; c[2] = 0x01; c[3] = 0x47; }, {{0, 20}}},
      {"the asset number without its flag", [](Records& r) { r.general.limit = 777; }, [](Bytes&) {}, {}},
      {"the asset number", [](Records& r) { r.general.limit = 777; r.general.flags |= 0x2000; },
       [](Bytes& c) { c[20] = 0x09; c[21] = 0x03; }, {{20, 22}}},
      {"the asset number and the description",
       [](Records& r) { r.general.limit = 777; r.general.flags |= 0x2000; std::strcpy(r.general.description, "Dock 7"); },
       [](Bytes& c) { c[20] = 0x09; c[21] = 0x03; PutText(c, 50, 32, "Dock 7"); }, {{20, 57}}},
      {"a length-mode compression of 30,000",
       [](Records& r) { r.extended.print |= type5::kPrintLengthMode; r.extended.compression = 30000; },
       [](Bytes& c) { c[23] = static_cast<uint8_t>((c[23] & ~0x60) | 0x20); c[30] = 0xFF; c[31] = 0xFF; }, {{22, 32}}},
      {"a ratio-mode compression of 750", [](Records& r) { r.extended.compression = 750; },
       [](Bytes& c) { c[30] = 0x58; c[31] = 0x02; }, {{22, 32}}},
      {"the full sensor range", [](Records& r) { r.extended.rangeMode = 1; r.extended.roundingStep = 7.5; },
       [](Bytes& c) { c[24] = 0; c[32] = 50; c[33] = 0; }, {{22, 33}}},
      {"the message lines", [](Records& r) { std::strcpy(r.extended.lines[2].text, "Call 555"); },
       [](Bytes& c) { PutText(c, 148, 25, "Call 555"); }, {{22, 156}}},
  };
  Start(5, 3);
  for (const Change& k : changes) {
    SCOPED_TRACE(k.name);
    // Back to the default settings, so that one case's change does not carry over into the next.
    sim_->SetSettings(ReaderSettings{});
    Records r;
    Read(r);
    // A failed ASSERT inside Read leaves only Read, so the loop has to stop here itself.
    if (HasFatalFailure()) return;
    Bytes expected = sim_->Memory();
    k.expected(expected);
    sim_->ClearWrites();
    k.edit(r);
    ASSERT_EQ(Write(r), 1) << std::hex << Error(h_);
    std::vector<Bytes> frames;
    for (const auto& [from, to] : k.spans) frames.push_back(WriteFrame(layout_.lead, expected, from, to));
    EXPECT_EQ(Show(sim_->Writes()), Show(frames));
    // The whole memory is compared, which also catches a stray change outside the expected spans.
    EXPECT_EQ(Hex(sim_->Memory()), Hex(expected));
    // What was written reads back.
    Records back;
    Read(back);
    if (HasFatalFailure()) return;
    EXPECT_STREQ(back.general.description, r.general.description);
    EXPECT_STREQ(back.general.serial, r.general.serial);
  }
}

TEST_F(ReaderProgramming, APasswordIsSetConfirmedByTheTypesCaseRulesAndReported) {
  struct PasswordCase {
    uint8_t type;
    const char* confirmed;
    bool accepted;
  };
  // Type 5 takes the exact case; types 9 and 11 take either. "gate8" shows that ignoring case
  // still does not let a different text through.
  for (const PasswordCase& k : {PasswordCase{5, "Gate7", true}, PasswordCase{5, "gate7", false},
                                PasswordCase{9, "GATE7", true}, PasswordCase{11, "gate7", true},
                                PasswordCase{11, "gate8", false}}) {
    SCOPED_TRACE(testing::Message() << int{k.type} << " " << k.confirmed);
    Start(k.type, 3);
    EXPECT_EQ(Velmora_HasPassword(h_), 0);
    Bytes expected = sim_->Memory();
    // Bit 0 of byte 36 turns protection on; the text starts at 38.
    expected[36] |= 0x01;
    PutText(expected, 38, 12, "Gate7");
    sim_->ClearWrites();
    ASSERT_EQ(Velmora_SetPassword(h_, "Gate7", VMAPI_TEXT_LENGTH_AUTO, 0x1107, 1), 1) << std::hex << Error(h_);
    // The frame runs from 22 past the flag to the last letter at 42. The terminator at 43 is not
    // sent.
    EXPECT_EQ(Show(sim_->Writes()), Show({WriteFrame(layout_.lead, expected, 22, 43)}));
    EXPECT_EQ(Velmora_HasPassword(h_), 0x1107);
    char text[32] = {};
    ASSERT_EQ(Velmora_GetPassword(h_, text, sizeof text, 0x1107), 1);
    EXPECT_STREQ(text, "Gate7");

    // A new handle has nothing confirmed yet.
    Velmora_CloseDevice(h_);
    h_ = OpenHandle(kCom, {k.type});
    ASSERT_NE(h_, nullptr);
    EXPECT_EQ(Velmora_ConfirmPassword(h_, k.confirmed, VMAPI_TEXT_LENGTH_AUTO, 0x1107), k.accepted ? 1 : 0);
    PASSWORD_INFO info{};
    info.size = PASSWORD_INFO_SIZE;
    ASSERT_EQ(Velmora_PasswordProtection(h_, &info, 0), 1);
    EXPECT_EQ(info.levelsSet, 0x1107);
    EXPECT_EQ(info.maxLength, 12);
    EXPECT_EQ((info.flags & PASSWORD_FLAG_CASE_SENSITIVE) != 0, k.type == 5);
  }
}

TEST_F(ReaderProgramming, APasswordLongerThanTheReaderKeepsIsRefusedAndNothingSent) {
  Start(9, 2);
  // A known password is set first, so each refusal can be shown to leave it in place.
  ASSERT_EQ(Velmora_SetPassword(h_, "Gate7", VMAPI_TEXT_LENGTH_AUTO, 0x1107, 1), 1);
  const Bytes before = sim_->Memory();
  sim_->ClearWrites();
  struct LengthCase {
    const char* text;
    uint32_t length;
    int32_t result;
  };
  // Thirteen characters are one too many, forty are far over, and the last case gives its length,
  // 17, explicitly.
  for (const LengthCase& k : {LengthCase{"ThirteenChars", VMAPI_TEXT_LENGTH_AUTO, 0},
                              LengthCase{"Forty characters would never do for it!!", VMAPI_TEXT_LENGTH_AUTO, 0},
                              LengthCase{"TwelveChars!Extra", 17, 0}}) {
    SCOPED_TRACE(k.text);
    EXPECT_EQ(Velmora_SetPassword(h_, k.text, k.length, 0x1107, 1), k.result);
    EXPECT_EQ(Error(h_), VMAPI_ERR_PARAMETER);
    EXPECT_TRUE(sim_->Writes().empty());
    EXPECT_EQ(Hex(sim_->Memory()), Hex(before));
    char text[32] = {};
    ASSERT_EQ(Velmora_GetPassword(h_, text, sizeof text, 0x1107), 1);
    EXPECT_STREQ(text, "Gate7");
  }
  // Twelve characters are what the reader keeps, and they confirm.
  ASSERT_EQ(Velmora_SetPassword(h_, "TwelveChars!Extra", 12, 0x1107, 1), 1) << std::hex << Error(h_);
  Bytes expected = before;
  // Twelve characters fill bytes 38 to 49 with no terminator, right up to the description at 50.
  // The protection bit is already set in the snapshot.
  std::memcpy(expected.data() + 38, "TwelveChars!", 12);
  EXPECT_EQ(Hex(sim_->Memory()), Hex(expected));
  Velmora_CloseDevice(h_);
  h_ = OpenHandle(kCom, {9});
  ASSERT_NE(h_, nullptr);
  EXPECT_EQ(Velmora_ConfirmPassword(h_, "twelvechars!", VMAPI_TEXT_LENGTH_AUTO, 0x1107), 1);
}

TEST_F(ReaderProgramming, ProtectionOffReportsNoPasswordThoughATextIsKept) {
  Start(11, 4);
  ASSERT_EQ(Velmora_SetPassword(h_, "Gate7", VMAPI_TEXT_LENGTH_AUTO, 0x1107, 1), 1);
  // Setting with no levels clears the protection bit, and the reported levels follow that bit even
  // though a text was passed.
  ASSERT_EQ(Velmora_SetPassword(h_, "Gate7", VMAPI_TEXT_LENGTH_AUTO, 0, 1), 1);
  EXPECT_EQ(sim_->Memory()[36] & 1, 0);
  EXPECT_EQ(Velmora_HasPassword(h_), 0);
  // Without protection any text confirms.
  EXPECT_EQ(Velmora_ConfirmPassword(h_, "anything", VMAPI_TEXT_LENGTH_AUTO, 0x1107), 1);
}

}  // namespace
