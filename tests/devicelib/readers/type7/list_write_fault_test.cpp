// Type 7's list writes against a line that fails at one frame of the write: a garbled
// reply, one cut short, a reply to another request, a late one, or silence from that frame
// on, at every frame that changes the instrument (the opening and closing of the update,
// the level writes, every memory write). The checklists take two and more pieces of area
// 1. After each: the call's result says whether the instrument holds what it wrote; right
// after the fault a fresh handle logs on and reads the lists, which are the old or the new
// ones (a checklist being replaced may read empty between its pieces); the same call made
// again, by the same handle or by a fresh one, completes it, and the instrument then holds
// the lists the caller gave or read, a user of them logging on.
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
#include "vmapi.h"

namespace {

using namespace type7test;
using simdev::Arm;
using simdev::Direction;
using simdev::LoggedFrame;
using simdev::Type7Lists;

constexpr unsigned kCom = 48;
// Later than any reply window of the quick profile, an update's end included.
constexpr uint32_t kLateMs = 1500;
// The instrument's largest transfer: 120 bytes of an area a write.
constexpr uint16_t kBlockLimit = 128;

enum class Fault { kGarbled, kShort, kAnother, kLate, kSilent };
constexpr const char* kFaultNames[] = {"garbled", "short", "another", "late", "silent"};
// Who makes the call again after the fault: the handle that made it, or a fresh one.
enum class Again { kSameHandle, kFreshHandle };

bool ChangesInstrument(uint8_t code) {
  return code == 0xC0 || code == 0xD0 || code == 0xD2 || code == 0xD6;
}

// A checklist whose area 1 (with Users()) fits one piece.
std::vector<Type7Group> ShortChecklist() { return {{"Deli", {{"Ham", 410, 320, 0, 2, {}}}}}; }

// A checklist longer than the tests' own, as another program writes it.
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

std::vector<Type7User> BobsNewPassword() {
  std::vector<Type7User> users = Users();
  users[1].password = "xyz";
  return users;
}

enum class Call { kChecklist, kUsers, kTemplate, kEveryList };

// One write of the lists: what the instrument holds before it and after it.
struct WriteCase {
  const char* name;
  Call call;
  std::vector<Type7Group> groupsBefore;
  std::vector<Type7User> usersBefore;
  std::vector<Type7Group> groups;
  std::vector<Type7User> users;
};

const WriteCase kCases[] = {
    {"checklist_grows", Call::kChecklist, ShortChecklist(), Users(), Checklist(), Users()},
    {"checklist_shrinks", Call::kChecklist, TheirChecklist(), Users(), Checklist(), Users()},
    {"checklist_shrinks_to_one_piece", Call::kChecklist, TheirChecklist(), Users(), ShortChecklist(), Users()},
    {"user_added", Call::kUsers, Checklist(), Users(), Checklist(), MoreUsers()},
    {"user_removed", Call::kUsers, Checklist(), MoreUsers(), Checklist(), Users()},
    // Bob's password changed as well, so that both lists go over.
    {"template", Call::kTemplate, TheirChecklist(), BobsNewPassword(), Checklist(), Users()},
    // The handle reads both lists; another program then writes a longer checklist and
    // adds a user.
    {"every_list", Call::kEveryList, TheirChecklist(), MoreUsers(), Checklist(), Users()},
};

// Which write, which fault, who makes the call again, and whether the even or the odd
// steps: one test each, so that a slow line's test stays short.
using WriteFaultAgain = std::tuple<size_t, Fault, Again, size_t>;

class Type7ListWriteFaults : public ::testing::TestWithParam<WriteFaultAgain> {
 protected:
  void SetUp() override {
    ASSERT_EQ(SetStoredProfile(QuickProfile(3), 7, COMM_KIND_SERIAL), 1);
    sim_.SetPacing(false);
    Hold(c_.groups, c_.users);
    sim_.Start();
  }
  void TearDown() override {
    Close(handle_);
    if (templ_ != nullptr) Velmora_CloseDevice(templ_);
    if (HasFailure()) fastlinktest::PrintLastFrames(sim_.Log());
  }

  // The instrument holds these lists, no stored readings, and takes 128-byte transfers.
  void Hold(const std::vector<Type7Group>& groups, const std::vector<Type7User>& users) {
    SetUpInstrument(sim_, false);
    sim_.SetCommSettings(0x88, kBlockLimit);
    sim_.SetArea(1, Type7Instrument::EncodeArea1(groups, users, true));
    sim_.SetArea(3, Type7Instrument::EncodeArea3(users));
  }

  static void Close(DEVICE_HANDLE*& handle) {
    if (handle != nullptr) Velmora_CloseDevice(handle);
    handle = nullptr;
  }
  static DEVICE_HANDLE* OpenLoggedOn(const char* name, const char* password) {
    DEVICE_HANDLE* handle = Velmora_CreateDevice();
    EXPECT_NE(handle, nullptr);
    if (handle == nullptr) return nullptr;
    uint32_t order[] = {7};
    EXPECT_EQ(Velmora_InitSerialConnection(handle, kCom, nullptr, 0), 1);
    EXPECT_EQ(Velmora_SetIdentifyOrder(handle, order, 1), 1);
    if (Velmora_LogOn(handle, reinterpret_cast<intptr_t>(name), reinterpret_cast<intptr_t>(password)) != 1) {
      Velmora_CloseDevice(handle);
      return nullptr;
    }
    return handle;
  }
  // A list read whole into buffer.
  static int32_t ReadList(DEVICE_HANDLE* handle, uint32_t kind, uint32_t item, std::vector<uint8_t>& buffer,
                          uint32_t& count) {
    uint32_t needed = 0;
    if (Velmora_GetExtendedInfo(handle, 7, kind, item, nullptr, 0, &needed, &count, 1) != 1) return 0;
    buffer.assign(needed + 8, 0);
    return Velmora_GetExtendedInfo(handle, 7, kind, item, buffer.data(), needed, &needed, &count, 0);
  }
  static int32_t ReadBoth(DEVICE_HANDLE* handle) {
    std::vector<uint8_t> list;
    uint32_t count = 0;
    return ReadList(handle, 1, 3, list, count) == 1 && ReadList(handle, 4, 1, list, count) == 1 ? 1 : 0;
  }

  // The records the calls write, read from an instrument that holds the lists after the
  // write: the checklist, the users, and a template of both.
  void MakeRecords() {
    DEVICE_HANDLE* h = OpenLoggedOn("Anna", "Secret1");
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(ReadList(h, 1, 3, checklist_, checklistCount_), 1);
    for (const Type7User& u : c_.users) {
      entries_.push_back({u.rights, u.password.c_str(), u.code.c_str(), u.name.c_str()});
    }
    templ_ = Velmora_DeriveTemplate(0, h);
    ASSERT_NE(templ_, nullptr);
    TEMPLATE_INFO info{};
    info.size = TEMPLATE_INFO_SIZE;
    ASSERT_EQ(Velmora_GetTemplateInfo(templ_, 0, &info, nullptr), 1);
    info.extendedKindsA = info.extendedKindsB;
    ASSERT_EQ(Velmora_SetTemplateInfo(templ_, 0, &info, nullptr), 1);
    Close(h);
  }

  // The instrument as it is before the call, and the handle that makes it, ready.
  void Prepare() {
    if (c_.call == Call::kEveryList) {
      Hold(c_.groups, c_.users);
      handle_ = OpenLoggedOn("Anna", "Secret1");
      ASSERT_NE(handle_, nullptr);
      ASSERT_EQ(ReadBoth(handle_), 1);
    }
    sim_.SetArea(1, Type7Instrument::EncodeArea1(c_.groupsBefore, c_.usersBefore, true));
    sim_.SetArea(3, Type7Instrument::EncodeArea3(c_.usersBefore));
    if (handle_ == nullptr) handle_ = OpenLoggedOn("Anna", "Secret1");
    ASSERT_NE(handle_, nullptr);
  }

  int32_t Call(DEVICE_HANDLE* h) {
    switch (c_.call) {
      case Call::kChecklist:
        return Velmora_SetExtendedInfo(h, 7, 1, 3, checklist_.data(), static_cast<uint32_t>(checklist_.size()),
                                       checklistCount_, 1);
      case Call::kUsers:
        return Velmora_SetExtendedInfo(h, 7, 4, 1, entries_.data(),
                                       static_cast<uint32_t>(entries_.size() * sizeof entries_[0]),
                                       static_cast<uint32_t>(entries_.size()), 1);
      case Call::kTemplate: {
        TEMPLATE_INFO result{};
        result.size = TEMPLATE_INFO_SIZE;
        return Velmora_ApplyTemplate(h, templ_, &result, nullptr, 1);
      }
      case Call::kEveryList: return Velmora_SetExtendedInfo(h, 7, 0, 0, nullptr, 0, 0, 1);
    }
    return 0;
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

  static bool Holds(const Type7Lists& lists, const std::vector<Type7Group>& groups,
                    const std::vector<Type7User>& users) {
    return lists.whole && lists.groups == groups && lists.users == users;
  }

  const WriteCase& c_ = kCases[std::get<0>(GetParam())];
  Type7Instrument sim_{kCom};
  DEVICE_HANDLE* handle_ = nullptr;
  DEVICE_HANDLE* templ_ = nullptr;
  std::vector<uint8_t> checklist_;
  uint32_t checklistCount_ = 0;
  std::vector<EXTENDED_CHANNEL_TEXTS> entries_;
};

}  // namespace

TEST_P(Type7ListWriteFaults, AtEveryStepTheListsReadAndTheSameCallCompletesTheWrite) {
  const Fault fault = std::get<1>(GetParam());
  const bool fresh = std::get<2>(GetParam()) == Again::kFreshHandle;
  MakeRecords();
  ASSERT_FALSE(HasFailure());

  // The frames of the write that change the instrument, counted on a line without faults.
  Prepare();
  sim_.Log().Clear();
  ASSERT_EQ(Call(handle_), 1) << std::hex << Velmora_GetLastError(handle_);
  const size_t steps = ChangingFrames();
  ASSERT_GT(steps, 4u);
  ASSERT_TRUE(Holds(sim_.Lists(), c_.groups, c_.users));
  Close(handle_);

  for (size_t step = std::get<3>(GetParam()); step < steps && !HasFailure(); step += 2) {
    SCOPED_TRACE("step " + std::to_string(step));
    sim_.ClearFaults();
    Prepare();
    ASSERT_FALSE(HasFailure());
    const Type7Lists before = sim_.Lists();
    ArmAt(step, fault);
    const int32_t result = Call(handle_);
    sim_.ClearFaults();
    // A late reply still comes: the instrument answers it before it hears the next call.
    if (fault == Fault::kLate) std::this_thread::sleep_for(std::chrono::milliseconds(kLateMs));
    const Type7Lists between = sim_.Lists();
    const bool holds = Holds(between, c_.groups, c_.users);
    // Success only for what the instrument holds; a single bad reply never stops a write
    // that went through.
    if (result == 1) {
      EXPECT_TRUE(holds);
    }
    if (fault != Fault::kSilent) {
      EXPECT_EQ(result, holds ? 1 : 0);
    }
    // A call that fails on a line that answers again changed nothing (a template's first
    // list may have gone over before its second failed).
    if (result == 0 && fault != Fault::kSilent && c_.call != Call::kTemplate) {
      EXPECT_TRUE(Holds(between, before.groups, before.users));
    }

    // Right after the fault the lists read: the old or the new users, the old or the new
    // checklist (or none while one replaces another), and a fresh handle logs on.
    EXPECT_TRUE(between.whole);
    EXPECT_TRUE(between.users == before.users || between.users == c_.users);
    EXPECT_TRUE(between.groups == before.groups || between.groups == c_.groups ||
                (between.groups.empty() && c_.groups != c_.groupsBefore));
    {
      DEVICE_HANDLE* look = OpenLoggedOn("Anna", "Secret1");
      EXPECT_NE(look, nullptr);
      if (look != nullptr) {
        EXPECT_EQ(ReadBoth(look), 1) << std::hex << Velmora_GetLastError(look);
      }
      Close(look);
    }

    // The same call made again completes it.
    if (fresh) {
      Close(handle_);
      handle_ = OpenLoggedOn("Anna", "Secret1");
      ASSERT_NE(handle_, nullptr);
    }
    // Every list a fresh handle writes is what it read: what the instrument holds now.
    const bool asRead = fresh && c_.call == Call::kEveryList;
    if (asRead) {
      ASSERT_EQ(ReadBoth(handle_), 1);
    }
    const Type7Lists read = sim_.Lists();
    EXPECT_EQ(Call(handle_), 1) << std::hex << Velmora_GetLastError(handle_);
    const std::vector<Type7Group>& groups = asRead ? read.groups : c_.groups;
    const std::vector<Type7User>& users = asRead ? read.users : c_.users;
    EXPECT_TRUE(Holds(sim_.Lists(), groups, users));
    Close(handle_);
    // The last user of the table written logs on with a fresh handle and reads the lists.
    DEVICE_HANDLE* h = OpenLoggedOn(users.back().name.c_str(), users.back().password.c_str());
    EXPECT_NE(h, nullptr);
    if (h != nullptr) {
      EXPECT_EQ(ReadBoth(h), 1);
    }
    Close(h);
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryFault, Type7ListWriteFaults,
    ::testing::Combine(::testing::Range(size_t{0}, std::size(kCases)),
                       ::testing::Values(Fault::kGarbled, Fault::kShort, Fault::kAnother, Fault::kLate,
                                         Fault::kSilent),
                       ::testing::Values(Again::kSameHandle, Again::kFreshHandle),
                       ::testing::Values(size_t{0}, size_t{1})),
    [](const ::testing::TestParamInfo<WriteFaultAgain>& info) {
      return std::string(kCases[std::get<0>(info.param)].name) + "_" +
             kFaultNames[static_cast<int>(std::get<1>(info.param))] +
             (std::get<2>(info.param) == Again::kFreshHandle ? "_fresh" : "_same") +
             (std::get<3>(info.param) == 0 ? "_even" : "_odd");
    });
