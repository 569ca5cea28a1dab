// An upload the user changed nothing in, on every type that can be programmed, through the
// library's C API on a simulated device: every record is read from the device, and the same
// records are written back unchanged, as Program and Configure does when its user clicks
// through. What the device holds afterwards is compared with what it held before, byte by
// byte, in the simulator's own memory (not the library's images): only the fields that
// programming itself must set may differ, and each row names them with why. Then one
// sensor's setting is changed, and only that sensor's fields may change besides them.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/devicelib/api/upload_rows.h"
#include "tests/devices/type7_instrument.h"
#include "tests/support/byte_text.h"
#include "vmapi.h"

namespace {

using namespace uploadrows;

class UnchangedUpload : public ::testing::TestWithParam<Row> {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(UseQuickProfilesOfEveryRow()); }
  void SetUp() override {
    sim_ = GetParam().make();
    sim_->Start();
  }
  void TearDown() override {
    if (handle_ != nullptr) Velmora_CloseDevice(handle_);
  }
  // A new handle on the device, its levels granted as the program's user gets them.
  void Open() {
    if (handle_ != nullptr) Velmora_CloseDevice(handle_);
    handle_ = OpenOn(GetParam());
    ASSERT_NE(handle_, nullptr);
  }
  int32_t Error() const { return Velmora_GetLastError(handle_); }
  std::unique_ptr<simdev::SimulatedDevice> sim_;
  DEVICE_HANDLE* handle_ = nullptr;
};

TEST_P(UnchangedUpload, LeavesWhatTheUserDidNotTouch) {
  const Row& row = GetParam();
  Open();
  if (HasFatalFailure()) return;
  testsupport::DeviceRecords records;
  ASSERT_EQ(ReadAll(handle_, row, records), 1) << std::hex << Error();
  const Holding before = row.holding(*sim_);
  ASSERT_EQ(WriteAll(handle_, row, records), 1) << std::hex << Error();
  const Holding after = row.holding(*sim_);
  const std::vector<std::string> unexplained = Unexplained(before, after, row.programmed);
  EXPECT_TRUE(unexplained.empty()) << "bytes the upload changed unasked:\n" << Joined(unexplained);
}

// Two unchanged uploads in a row, each of the records read just before it: what the first
// set, the second leaves, but for what programming itself sets every time.
TEST_P(UnchangedUpload, ASecondInARowChangesNothingMore) {
  const Row& row = GetParam();
  Open();
  if (HasFatalFailure()) return;
  testsupport::DeviceRecords records;
  ASSERT_EQ(ReadAll(handle_, row, records), 1) << std::hex << Error();
  ASSERT_EQ(WriteAll(handle_, row, records), 1) << std::hex << Error();
  ASSERT_EQ(ReadAll(handle_, row, records), 1) << std::hex << Error();
  const Holding before = row.holding(*sim_);
  ASSERT_EQ(WriteAll(handle_, row, records), 1) << std::hex << Error();
  const Holding after = row.holding(*sim_);
  const std::vector<std::string> unexplained = Unexplained(before, after, row.programmed);
  EXPECT_TRUE(unexplained.empty()) << "bytes the second upload changed unasked:\n" << Joined(unexplained);
}

// An upload reads from the device what it compares its writes with, once: the records
// the identity exchange that opened the call just read are not asked for again.
TEST_P(UnchangedUpload, AsksForNothingTwice) {
  const Row& row = GetParam();
  // Types 7 and 15 speak through a link that switches its rate up and back around the
  // call's exchanges, and types 13 and 14 read their state register again after the control
  // write that restarts them: those frames repeat by design.
  if (row.productType == 7 || row.productType == 15 || row.productType == 13 || row.productType == 14) {
    GTEST_SKIP() << "requests that repeat by design";
  }
  Open();
  if (HasFatalFailure()) return;
  testsupport::DeviceRecords records;
  ASSERT_EQ(ReadAll(handle_, row, records), 1) << std::hex << Error();
  sim_->Log().Clear();
  ASSERT_EQ(WriteAll(handle_, row, records), 1) << std::hex << Error();
  std::map<Bytes, int> asked;
  for (const simdev::LoggedFrame& f : sim_->Log().Frames(simdev::Direction::ToDevice)) ++asked[f.bytes];
  std::vector<std::string> twice;
  for (const auto& [frame, times] : asked) {
    if (times > 1) twice.push_back(testsupport::Hex(frame) + " (" + std::to_string(times) + " times)");
  }
  EXPECT_TRUE(twice.empty()) << "asked more than once:\n" << Joined(twice);
}

TEST_P(UnchangedUpload, OneSensorsChangeChangesOnlyItsFields) {
  const Row& row = GetParam();
  if (!row.change) GTEST_SKIP() << "no sensor settings in this device's records";
  Open();
  if (HasFatalFailure()) return;
  testsupport::DeviceRecords records;
  ASSERT_EQ(ReadAll(handle_, row, records), 1) << std::hex << Error();
  const Holding before = row.holding(*sim_);
  row.change(records);
  ASSERT_EQ(WriteAll(handle_, row, records), 1) << std::hex << Error();
  const Holding after = row.holding(*sim_);
  std::vector<Span> allowed = row.programmed;
  allowed.insert(allowed.end(), row.sensor.begin(), row.sensor.end());
  const std::vector<std::string> unexplained = Unexplained(before, after, allowed);
  EXPECT_TRUE(unexplained.empty()) << "bytes the change did not ask for:\n" << Joined(unexplained);
  for (const Span& s : row.sensor) EXPECT_TRUE(Differs(before, after, s)) << s.part << ": " << s.why;
}

// ---- another program between the search and the upload ----

// What another program changes: one sensor's setting where the device has sensor settings
// in its records, its interval where it logs, else its description.
void AnotherProgramsChange(const Row& row, testsupport::DeviceRecords& r) {
  if (row.change) row.change(r);
  if (row.channels != 0) r.logging.interval = r.logging.interval == 60 ? 120 : 60;
  if (!row.change && row.channels == 0) std::strcpy(r.general.description, "Set elsewhere");
}

// Every way the library writes to a device, each made after the search: the records read
// in the search written back; a template derived in the search applied with every setting
// it offers for the device, without and with the extended kinds it offers; each list read
// in the search written back alone (type 7's checklist, its user table), so that the write
// must keep the other as the device holds it; a new device password; and a restart (new
// start conditions, the settings the logger holds kept).
enum class Upload {
  kRecords,
  kTemplate,
  kTemplateWithLists,
  kChecklist,
  kUserTable,
  kPassword,
  kRestart
};

const char* NameOf(Upload how) {
  switch (how) {
    case Upload::kRecords: return "the records read";
    case Upload::kTemplate: return "a template of them";
    case Upload::kTemplateWithLists: return "a template of them with its lists";
    case Upload::kChecklist: return "the checklist read";
    case Upload::kUserTable: return "the user table read";
    case Upload::kPassword: return "a new password";
    case Upload::kRestart: return "a restart";
  }
  return "";
}

// Whether a device of the row has that way to be written to: lists on type 7, a device
// password where no user logs on, a restart on the loggers. (Whether a template offers
// extended kinds is known once it is made.)
bool Offers(const Row& row, Upload how) {
  switch (how) {
    case Upload::kChecklist:
    case Upload::kUserTable: return row.productType == 7;
    case Upload::kPassword: return row.user == nullptr;
    case Upload::kRestart: return row.channels != 0;
    default: return true;
  }
}

// Type 7's lists: the checklist with its option texts, and the user table.
struct ListForm {
  uint32_t kind;
  uint32_t item;
};
constexpr ListForm kType7Lists[] = {{1, 3}, {4, 1}};

// The lists of a device as read through the API: each whole, its records pointing into it.
struct ListsRead {
  std::vector<Bytes> buffers;
  std::vector<uint32_t> counts;
};

bool ReadLists(DEVICE_HANDLE* h, ListsRead& out) {
  out = ListsRead{};
  for (const ListForm& l : kType7Lists) {
    uint32_t needed = 0;
    uint32_t count = 0;
    if (Velmora_GetExtendedInfo(h, 7, l.kind, l.item, nullptr, 0, &needed, &count, 1) != 1) return false;
    Bytes buffer(needed, 0);
    if (Velmora_GetExtendedInfo(h, 7, l.kind, l.item, buffer.data(), needed, &needed, &count, 0) != 1) {
      return false;
    }
    out.buffers.push_back(std::move(buffer));
    out.counts.push_back(count);
  }
  return true;
}

int32_t WriteList(DEVICE_HANDLE* h, ListsRead& lists, size_t i) {
  return Velmora_SetExtendedInfo(h, 7, kType7Lists[i].kind, kType7Lists[i].item, lists.buffers[i].data(),
                                 static_cast<uint32_t>(lists.buffers[i].size()), lists.counts[i], 1);
}

// Another program's lists: another checklist, and a user added to the table (area 1 holds
// the names, area 3 the passwords).
bool ChangeLists(DEVICE_HANDLE* h) {
  const char* groups[] = {"Bakery", "Deli"};
  const char* items[] = {"Bread", "Ham"};
  EXTENDED_POINT_ENTRY records[2] = {};
  for (int i = 0; i < 2; ++i) {
    records[i].words[2] = 1;
    records[i].textA = items[i];
    records[i].textB = groups[i];
    records[i].valueA = 2.0 + i;
    records[i].valueB = 60.0 + i;
  }
  std::vector<EXTENDED_CHANNEL_TEXTS> users;
  const std::vector<simdev::Type7User> table = type7test::Users();
  for (const simdev::Type7User& u : table) {
    users.push_back({u.rights, u.password.c_str(), u.code.c_str(), u.name.c_str()});
  }
  users.push_back({0x0005, "c4rl", "5550123", "Carl"});
  return Velmora_SetExtendedInfo(h, 7, 1, 1, records, sizeof records, 2, 1) == 1 &&
         Velmora_SetExtendedInfo(h, 7, 4, 1, users.data(),
                                 static_cast<uint32_t>(users.size() * sizeof users[0]),
                                 static_cast<uint32_t>(users.size()), 1) == 1;
}


// Fields an upload sets from the time it is made, which two runs never share: type 2 notes
// the time it is armed in its start time when the start it is given is not at a set time,
// as a template's never is (its merge clears that start mode).
std::vector<Span> SetFromTheClock(const Row& row, Upload how) {
  if (row.productType == 2 && (how == Upload::kTemplate || how == Upload::kTemplateWithLists)) {
    return {{"record 6", 0, 16, "the start time: the time the logger was armed, less a minute"}};
  }
  return {};
}

class AnotherProgram : public UnchangedUpload {
 protected:
  void SetUp() override {}  // each run makes its own device
  void TearDown() override {
    for (DEVICE_HANDLE* h : handles_) Velmora_CloseDevice(h);
    handles_.clear();
    UnchangedUpload::TearDown();
  }
  DEVICE_HANDLE* Another() {
    handle_ = nullptr;  // Open closes the one it holds: this one is kept apart
    Open();
    handles_.push_back(handle_);
    DEVICE_HANDLE* h = handle_;
    handle_ = nullptr;
    return h;
  }
  // A device as the row makes it: searched through one handle, programmed by another
  // program, then uploaded to, through the searched handle or a fresh one. What the device
  // holds at the end; `changed` says whether the other program changed it at all, and
  // `offered` whether the upload could be made at all (a template without extended kinds
  // has no lists to apply).
  Holding Run(Upload how, bool searched, bool& changed, bool& offered) {
    const Row& row = GetParam();
    offered = true;
    for (DEVICE_HANDLE* h : handles_) Velmora_CloseDevice(h);
    handles_.clear();
    sim_.reset();
    sim_ = row.make();
    sim_->Start();
    Holding none;
    DEVICE_HANDLE* user = Another();
    if (HasFatalFailure()) return none;
    testsupport::DeviceRecords seen;
    EXPECT_EQ(ReadAll(user, row, seen), 1) << std::hex << Velmora_GetLastError(user);
    DEVICE_HANDLE* templ = nullptr;
    if (how == Upload::kTemplate || how == Upload::kTemplateWithLists) {
      templ = Velmora_DeriveTemplate(0, user);
      EXPECT_NE(templ, nullptr) << std::hex << Velmora_GetLastError(user);
      if (templ == nullptr) return none;
      handles_.push_back(templ);
      offered = ApplyEverything(templ, how == Upload::kTemplateWithLists);
      if (!offered) return none;
    }
    ListsRead lists;
    if (how == Upload::kChecklist || how == Upload::kUserTable) {
      EXPECT_TRUE(ReadLists(user, lists)) << std::hex << Velmora_GetLastError(user);
    }
    const Holding before = row.holding(*sim_);
    {
      DEVICE_HANDLE* other = Another();
      if (HasFatalFailure()) return none;
      testsupport::DeviceRecords theirs;
      EXPECT_EQ(ReadAll(other, row, theirs), 1) << std::hex << Velmora_GetLastError(other);
      AnotherProgramsChange(row, theirs);
      EXPECT_EQ(WriteAll(other, row, theirs), 1) << std::hex << Velmora_GetLastError(other);
      if (Offers(row, Upload::kChecklist)) {
        EXPECT_TRUE(ChangeLists(other)) << std::hex << Velmora_GetLastError(other);
      }
      EXPECT_EQ(Velmora_CloseConnection(other), 1);
    }
    changed = row.holding(*sim_) != before;
    DEVICE_HANDLE* uploader = searched ? user : Another();
    if (HasFatalFailure()) return none;
    // The same-device check the upload begins with, then the upload.
    ABOUT_INFO about{};
    about.size = ABOUT_INFO_SIZE;
    EXPECT_EQ(Velmora_GetAboutInfo(uploader, &about, VMAPI_READ_FROM_DEVICE), 1);
    int32_t written = 0;
    switch (how) {
      case Upload::kRecords: written = WriteAll(uploader, row, seen); break;
      case Upload::kTemplate:
      case Upload::kTemplateWithLists: {
        TEMPLATE_INFO result{};
        result.size = TEMPLATE_INFO_SIZE;
        written = Velmora_ApplyTemplate(uploader, templ, &result, nullptr, 1);
        const uint16_t applied = result.displayFieldsA | result.generalFieldsA | result.loggingFieldsA;
        EXPECT_NE(applied, 0) << "the template applied nothing";
        // Type 7 takes its checklist and users; a reader's sensor types are only reported.
        if (how == Upload::kTemplateWithLists) {
          EXPECT_EQ(result.extendedKindsA, row.productType == 7 ? 5u : 0u);
        }
        break;
      }
      case Upload::kChecklist: written = WriteList(uploader, lists, 0); break;
      case Upload::kUserTable: written = WriteList(uploader, lists, 1); break;
      case Upload::kPassword:
        written = Velmora_SetPassword(uploader, "4711", VMAPI_TEXT_LENGTH_AUTO, row.levels, 1);
        break;
      case Upload::kRestart: written = Restart(uploader, seen.logging); break;
    }
    EXPECT_EQ(written, 1) << std::hex << Velmora_GetLastError(uploader);
    return row.holding(*sim_);
  }

  std::vector<DEVICE_HANDLE*> handles_;
};

// Another program programs the device after the search and before the upload: the upload
// leaves the device as a fresh handle's upload of the same records (or the same template,
// lists, password or start conditions) leaves it, not with what the other program set where
// the upload says otherwise.
TEST_P(AnotherProgram, TheUploadLeavesWhatAFreshHandlesWould) {
  const Row& row = GetParam();
  for (Upload how : {Upload::kRecords, Upload::kTemplate, Upload::kTemplateWithLists, Upload::kChecklist,
                     Upload::kUserTable, Upload::kPassword, Upload::kRestart}) {
    if (!Offers(row, how)) continue;
    SCOPED_TRACE(NameOf(how));
    bool changed = false;
    bool offered = false;
    const Holding searched = Run(how, true, changed, offered);
    if (HasFatalFailure()) return;
    if (!offered) continue;
    ASSERT_TRUE(changed) << "the other program changed nothing";
    bool again = false;
    const Holding fresh = Run(how, false, again, offered);
    if (HasFatalFailure()) return;
    std::vector<Span> allowed = row.programmed;
    for (const Span& span : SetFromTheClock(row, how)) allowed.push_back(span);
    const std::vector<std::string> unexplained = Unexplained(fresh, searched, allowed);
    EXPECT_TRUE(unexplained.empty()) << "the searched handle's upload against a fresh handle's:\n"
                                     << Joined(unexplained);
  }
}

// The information read of types 13 and 14 wakes the logger with a write of its control
// register before it reads the configuration. Whatever the call asked the logger before
// that write is asked again after it: an upload compares its writes with what the logger
// holds once awake, here another program's upper alarm set at that moment.
TEST(WakeUpBeforeTheProgrammingRead, EndsWhatTheCallMayTakeAgain) {
  ASSERT_TRUE(UseQuickProfilesOfEveryRow());
  // The first write of the control register (164) an upload sends is its information
  // read's: the programming's own come after it.
  const auto wakeUp = [](const std::vector<uint8_t>& f) {
    return f.size() > 5 && f[1] == 7 && f[2] == 164 && f[3] == 0x80 && f[4] == 1;
  };
  constexpr size_t kUpperAlarm = 17;
  for (const Row& row : Rows()) {
    if (row.productType != 13 && row.productType != 14) continue;
    SCOPED_TRACE(row.name);
    std::unique_ptr<simdev::SimulatedDevice> sim = row.make();
    sim->Start();
    DEVICE_HANDLE* h = OpenOn(row);
    ASSERT_NE(h, nullptr);
    testsupport::DeviceRecords seen;
    ASSERT_EQ(ReadAll(h, row, seen), 1) << std::hex << Velmora_GetLastError(h);
    const uint8_t mine = sim->Memory()[kUpperAlarm];
    simdev::SimulatedDevice* device = sim.get();
    sim->BeforeFrame(wakeUp, [device, mine] {
      Bytes m = device->Memory();
      m[kUpperAlarm] = static_cast<uint8_t>(mine + 3);
      device->SetMemory(m);
    });
    EXPECT_EQ(WriteAll(h, row, seen), 1) << std::hex << Velmora_GetLastError(h);
    EXPECT_EQ(device->ActionsRun(), 1) << "the upload's information read sent no wake-up";
    EXPECT_EQ(sim->Memory()[kUpperAlarm], mine) << "the upload kept the upper alarm set at its wake-up";
    Velmora_CloseDevice(h);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryProgrammableType, AnotherProgram, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(EveryProgrammableType, UnchangedUpload, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
