// Type 7's list writes against a line that fails at one frame of the write: a garbled
// reply, one cut short, a reply to another request, a late one, or silence from that frame
// on, at every frame that changes the instrument (the opening and closing of the update,
// the level write, every memory write). After each: the call's result says whether the
// instrument holds what it wrote, the same call made again completes it, and a fresh
// handle then logs on as a user of the table written and reads the lists.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/devicelib/readers/type7/type7_test_support.h"
#include "tests/support/byte_text.h"
#include "vmapi.h"

namespace {

using namespace type7test;
using simdev::Arm;
using simdev::Direction;
using simdev::LoggedFrame;

constexpr unsigned kCom = 48;
// Later than any reply window of the quick profile, an update's end included.
constexpr uint32_t kLateMs = 1500;

enum class Fault { kGarbled, kShort, kAnother, kLate, kSilent };
const char* NameOf(Fault f) {
  switch (f) {
    case Fault::kGarbled: return "garbled";
    case Fault::kShort: return "short";
    case Fault::kAnother: return "reply to another";
    case Fault::kLate: return "late";
    case Fault::kSilent: return "silent from then on";
  }
  return "";
}

bool ChangesInstrument(uint8_t code) {
  return code == 0xC0 || code == 0xD0 || code == 0xD2 || code == 0xD6;
}

// A checklist longer than the tests' own: another program grew area 1 with it.
std::vector<Type7Group> TheirChecklist() {
  return {{"Bakery", {{"Bread", 1400, 1000, 0, 0, {"Bake again", "Throw away"}}}},
          {"Cold room", {{"Chicken", 410, 320, 1, 7, {"Discard"}}, {"Fish", 380, 300, 0, 0, {}}}},
          {"Deli", {{"Ham", 410, 320, 0, 2, {}}, {"Salami", 450, 300, 0, 1, {"Slice anew"}}}}};
}

std::vector<Type7User> MoreUsers() {
  std::vector<Type7User> users = Users();
  users.push_back({"Carl", "5550123", 0x0005, "c4rl"});
  return users;
}

// Which write of the table (its index) and the fault: one test each, so that a slow line's
// test stays short.
using WriteAndFault = std::tuple<size_t, Fault>;
constexpr const char* kWriteNames[] = {"grows", "shrinks", "template", "every_list"};

class Type7ListWriteFaults : public ::testing::TestWithParam<WriteAndFault> {
 protected:
  void SetUp() override {
    ASSERT_EQ(SetStoredProfile(QuickProfile(3), 7, COMM_KIND_SERIAL), 1);
    sim_.SetPacing(false);
    SetUpInstrument(sim_, false);
    sim_.Start();
  }
  void TearDown() override {
    Close(handle_);
    if (HasFailure()) fastlinktest::PrintLastFrames(sim_.Log());
  }

  static void Close(DEVICE_HANDLE*& handle) {
    if (handle != nullptr) Velmora_CloseDevice(handle);
    handle = nullptr;
  }
  DEVICE_HANDLE* OpenLoggedOn(const char* name, const char* password) {
    DEVICE_HANDLE* handle = Velmora_CreateDevice();
    EXPECT_NE(handle, nullptr);
    if (handle == nullptr) return nullptr;
    uint32_t order[] = {7};
    EXPECT_EQ(Velmora_InitSerialConnection(handle, kCom, nullptr, 0), 1);
    EXPECT_EQ(Velmora_SetIdentifyOrder(handle, order, 1), 1);
    if (Velmora_LogOn(handle, reinterpret_cast<intptr_t>(name),
                      reinterpret_cast<intptr_t>(password)) != 1) {
      Velmora_CloseDevice(handle);
      return nullptr;
    }
    return handle;
  }

  // A list read whole into buffer.
  static int32_t ReadList(DEVICE_HANDLE* handle, uint32_t kind, uint32_t item,
                          std::vector<uint8_t>& buffer, uint32_t& count) {
    uint32_t needed = 0;
    if (Velmora_GetExtendedInfo(handle, 7, kind, item, nullptr, 0, &needed, &count, 1) != 1) return 0;
    buffer.assign(needed + 8, 0);
    return Velmora_GetExtendedInfo(handle, 7, kind, item, buffer.data(), needed, &needed, &count, 0);
  }

  // Arms the fault for the reply to the step-th frame (from 0) that changes the instrument.
  void ArmAt(size_t step, Fault fault) {
    auto seen = std::make_shared<size_t>(0);
    sim_.BeforeFrame(
        [seen, step](const std::vector<uint8_t>& frame) {
          return frame.size() > 3 && ChangesInstrument(frame[3]) && (*seen)++ == step;
        },
        [this, fault] {
          switch (fault) {
            case Fault::kGarbled: sim_.SetCorruptChecksum(Arm::Next); break;
            case Fault::kShort: sim_.SetCutShort(Arm::Next, 5); break;
            case Fault::kAnother: sim_.SetReplyToAnother(Arm::Next); break;
            case Fault::kLate: sim_.SetDelay(Arm::Next, kLateMs); break;
            case Fault::kSilent: sim_.SetSilent(Arm::Always); break;
          }
        });
  }

  size_t ChangingFrames() {
    size_t n = 0;
    for (const LoggedFrame& f : sim_.Log().Frames(Direction::ToDevice)) {
      if (f.bytes.size() > 3 && ChangesInstrument(f.bytes[3])) ++n;
    }
    return n;
  }

  Type7Instrument sim_{kCom};
  DEVICE_HANDLE* handle_ = nullptr;
};

// One write of the lists: how the instrument starts, the call, and what it holds after.
struct WriteCase {
  const char* name;
  // Sets the instrument up for the call and returns it, ready on a handle logged on as
  // Anna (the handle is the fixture's).
  std::function<bool(Type7ListWriteFaults&)> prepare;
  std::function<int32_t()> call;
  std::vector<uint8_t> area1;  // what the instrument holds once the call went through
  std::vector<uint8_t> area3;
  std::vector<Type7User> users;
  bool oneList = true;
  // Run on the fixture's handle as soon as it is logged on, before the call.
  std::function<void()> opened = [] {};
};

INSTANTIATE_TEST_SUITE_P(EveryFault, Type7ListWriteFaults,
                         ::testing::Combine(::testing::Range(size_t{0}, std::size(kWriteNames)),
                                            ::testing::Values(Fault::kGarbled, Fault::kShort, Fault::kAnother,
                                                              Fault::kLate, Fault::kSilent)),
                         [](const ::testing::TestParamInfo<WriteAndFault>& info) {
                           std::string name = kWriteNames[std::get<0>(info.param)];
                           switch (std::get<1>(info.param)) {
                             case Fault::kGarbled: return name + "_garbled";
                             case Fault::kShort: return name + "_short";
                             case Fault::kAnother: return name + "_another";
                             case Fault::kLate: return name + "_late";
                             case Fault::kSilent: return name + "_silent";
                           }
                           return name;
                         });

}  // namespace

// A write whose steps the line cuts: SetExtendedInfo growing area 1 (users added) and
// shrinking it (a checklist shorter than the one another program wrote), a template
// applied with its lists over a longer checklist, and every list the handle read written
// at once over a longer checklist.
TEST_P(Type7ListWriteFaults, EveryStepOfAListWriteLeavesTheCallTruthfulAndTheWriteCompletable) {
  std::vector<uint8_t> users;
  uint32_t userCount = 0;
  std::vector<uint8_t> checklist;
  uint32_t checklistCount = 0;
  DEVICE_HANDLE* templ = nullptr;
  std::vector<EXTENDED_CHANNEL_TEXTS> moreEntries;
  const std::vector<Type7User> more = MoreUsers();
  for (const Type7User& u : more) {
    moreEntries.push_back({u.rights, u.password.c_str(), u.code.c_str(), u.name.c_str()});
  }

  // The records each call writes, read once from the instrument as the tests set it up.
  {
    SetUpInstrument(sim_, false);
    DEVICE_HANDLE* h = OpenLoggedOn("Anna", "Secret1");
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(ReadList(h, 1, 3, checklist, checklistCount), 1);
    ASSERT_EQ(ReadList(h, 4, 1, users, userCount), 1);
    templ = Velmora_DeriveTemplate(0, h);
    ASSERT_NE(templ, nullptr);
    TEMPLATE_INFO info{};
    info.size = TEMPLATE_INFO_SIZE;
    ASSERT_EQ(Velmora_GetTemplateInfo(templ, 0, &info, nullptr), 1);
    info.extendedKindsA = info.extendedKindsB;
    ASSERT_EQ(Velmora_SetTemplateInfo(templ, 0, &info, nullptr), 1);
    Close(h);
  }
  const auto theirs = [this] {
    sim_.SetArea(1, Type7Instrument::EncodeArea1(TheirChecklist(), Users(), true));
    return true;
  };
  const WriteCase cases[] = {
      {"users added: area 1 grows", [](Type7ListWriteFaults&) { return true; },
       [&] {
         return Velmora_SetExtendedInfo(handle_, 7, 4, 1, moreEntries.data(),
                                        static_cast<uint32_t>(moreEntries.size() * sizeof moreEntries[0]),
                                        static_cast<uint32_t>(moreEntries.size()), 1);
       },
       Type7Instrument::EncodeArea1(Checklist(), MoreUsers(), true), Type7Instrument::EncodeArea3(MoreUsers()),
       MoreUsers()},
      {"a shorter checklist: area 1 shrinks", [&](Type7ListWriteFaults&) { return theirs(); },
       [&] {
         return Velmora_SetExtendedInfo(handle_, 7, 1, 3, checklist.data(),
                                        static_cast<uint32_t>(checklist.size()), checklistCount, 1);
       },
       Type7Instrument::EncodeArea1(Checklist(), Users(), true), Type7Instrument::EncodeArea3(Users()), Users()},
      {"a template with its lists: area 1 shrinks", [&](Type7ListWriteFaults&) {
         // Bob's password changed as well, so that both lists go over.
         std::vector<Type7User> changed = Users();
         changed[1].password = "xyz";
         sim_.SetArea(3, Type7Instrument::EncodeArea3(changed));
         return theirs();
       },
       [&] {
         TEMPLATE_INFO result{};
         result.size = TEMPLATE_INFO_SIZE;
         return Velmora_ApplyTemplate(handle_, templ, &result, nullptr, 1);
       },
       Type7Instrument::EncodeArea1(Checklist(), Users(), true), Type7Instrument::EncodeArea3(Users()), Users(),
       false},
      {"every list from the images: area 1 shrinks", [](Type7ListWriteFaults&) { return true; },
       [&] { return Velmora_SetExtendedInfo(handle_, 7, 0, 0, nullptr, 0, 0, 1); },
       Type7Instrument::EncodeArea1(Checklist(), Users(), true), Type7Instrument::EncodeArea3(Users()), Users(),
       false,
       // The handle reads both lists, then another program writes a longer checklist.
       [&] {
         std::vector<uint8_t> list;
         uint32_t count = 0;
         EXPECT_EQ(ReadList(handle_, 1, 3, list, count), 1);
         EXPECT_EQ(ReadList(handle_, 4, 1, list, count), 1);
         theirs();
       }},
  };

  static_assert(sizeof cases / sizeof cases[0] == std::size(kWriteNames));
  for (const WriteCase& c : cases) {
    if (static_cast<size_t>(&c - cases) != std::get<0>(GetParam())) continue;
    SCOPED_TRACE(c.name);
    // The frames of the write that change the instrument, counted on a line without faults.
    SetUpInstrument(sim_, false);
    ASSERT_TRUE(c.prepare(*this));
    handle_ = OpenLoggedOn("Anna", "Secret1");
    ASSERT_NE(handle_, nullptr);
    c.opened();
    sim_.Log().Clear();
    ASSERT_EQ(c.call(), 1) << std::hex << Velmora_GetLastError(handle_);
    const size_t steps = ChangingFrames();
    ASSERT_GT(steps, 4u);
    ASSERT_EQ(testsupport::Hex(sim_.Area(1)), testsupport::Hex(c.area1));
    ASSERT_EQ(sim_.Area(3), c.area3);
    Close(handle_);

    const Fault fault = std::get<1>(GetParam());
    {
      for (size_t step = 0; step < steps; ++step) {
        SCOPED_TRACE(std::string(NameOf(fault)) + " at step " + std::to_string(step));
        sim_.ClearFaults();
        SetUpInstrument(sim_, false);
        ASSERT_TRUE(c.prepare(*this));
        const std::vector<uint8_t> before1 = sim_.Area(1);
        handle_ = OpenLoggedOn("Anna", "Secret1");
        ASSERT_NE(handle_, nullptr);
        c.opened();
        ArmAt(step, fault);
        const int32_t result = c.call();
        sim_.ClearFaults();
        // A late reply still comes: the instrument answers it before it hears the next call.
        if (fault == Fault::kLate) std::this_thread::sleep_for(std::chrono::milliseconds(kLateMs));
        const bool holds = sim_.Area(1) == c.area1 && sim_.Area(3) == c.area3;
        // Success only for what the instrument holds; a single bad reply never stops a
        // write that went through.
        if (result == 1) EXPECT_TRUE(holds);
        if (fault != Fault::kSilent) EXPECT_EQ(result, holds ? 1 : 0);
        // A write of one list that fails on a line that answers again changed nothing (a
        // template's first list may have gone over before its second failed).
        if (result == 0 && fault != Fault::kSilent && c.oneList) EXPECT_EQ(sim_.Area(1), before1);

        // The same call made again completes it.
        EXPECT_EQ(c.call(), 1) << std::hex << Velmora_GetLastError(handle_);
        EXPECT_EQ(testsupport::Hex(sim_.Area(1)), testsupport::Hex(c.area1));
        EXPECT_EQ(sim_.Area(3), c.area3);
        Close(handle_);

        // A user of the table written logs on with a fresh handle and reads the lists.
        for (const Type7User& u : c.users) {
          DEVICE_HANDLE* fresh = OpenLoggedOn(u.name.c_str(), u.password.c_str());
          EXPECT_NE(fresh, nullptr) << u.name;
          std::vector<uint8_t> list;
          uint32_t count = 0;
          if (fresh != nullptr) EXPECT_EQ(ReadList(fresh, 1, 3, list, count), 1);
          Close(fresh);
        }
        if (HasFailure()) break;
      }
      if (HasFailure()) break;
    }
    if (HasFailure()) break;
  }
  Velmora_CloseDevice(templ);
}
