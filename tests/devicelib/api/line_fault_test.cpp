// Every way the library writes to a logger or a reader, with the line spoilt at one step
// of it: a reply garbled, cut short, one that answers another request, one that comes
// later than the library waits, or silence from that frame on. A device the line fails in
// the middle of a write must be left as the call's result says and usable, and the same
// call made again must complete it; a command that acts each time it arrives (a restart, a
// start) never reaches the device more often than the call sends it on a clean line.
//
// The reference for each row and write is the same write made on a clean line to the same
// device as the row makes it: what the device holds afterwards (in the simulator's own
// memory, not the library's images) and how many frames the write took.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/devicelib/api/upload_rows.h"
#include "vmapi.h"

namespace {

using namespace uploadrows;

constexpr const char* kNewPassword = "4711";
// The longest a device is busy after a command it answered (a restart of the 0xA5 family).
constexpr uint32_t kBusyAfterCommandMs = 4500;

enum class Write { kRecords, kRestart, kTemplate, kPassword };
enum class Fault { kGarbled, kShort, kAnother, kLate, kSilence };

const char* NameOf(Write w) {
  switch (w) {
    case Write::kRecords: return "records";
    case Write::kRestart: return "restart";
    case Write::kTemplate: return "template";
    case Write::kPassword: return "password";
  }
  return "";
}

const char* NameOf(Fault f) {
  switch (f) {
    case Fault::kGarbled: return "garbled";
    case Fault::kShort: return "short";
    case Fault::kAnother: return "another";
    case Fault::kLate: return "late";
    case Fault::kSilence: return "silence";
  }
  return "";
}

// The frames to a device that carry a command acting each time it arrives.
using IsCommand = std::function<bool(const Bytes& frame)>;

// The 0xA5 family's clock-and-start command (E0, which ends the trip the logger holds when
// it arms a start) and its sub-commands (F0, the restart), behind the lead byte.
bool ClockOrSubCommand(const Bytes& f) { return f.size() > 2 && (f[1] == 0xE0 || f[1] == 0xF0); }
// Type 10's restart: EE behind the lead and address bytes.
bool Type10Restart(const Bytes& f) { return f.size() > 2 && f[2] == 0xEE; }
bool NoCommand(const Bytes&) { return false; }

struct Case {
  const char* row;
  Write write;
  Fault fault;
  IsCommand command;
  // How much later than the device's own answer a late reply comes: past everything the
  // library waits for any of the row's replies.
  uint32_t lateMs;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.row << "_" << NameOf(c.write) << "_" << NameOf(c.fault); }

const Row& RowNamed(const char* name) {
  static const std::vector<Row> rows = Rows();
  for (const Row& r : rows) {
    if (std::strcmp(r.name, name) == 0) return r;
  }
  ADD_FAILURE() << "no row " << name;
  return rows.front();
}

std::vector<Case> Cases() {
  struct Plan {
    const char* row;
    std::vector<Write> writes;
    IsCommand command;
    uint32_t lateMs;
    bool repliesNameTheirRequest = true;
  };
  const std::vector<Write> all = {Write::kRecords, Write::kRestart, Write::kTemplate, Write::kPassword};
  // A late reply of the 0xA5 family comes after the 4.5 s the library gives a restart.
  const std::vector<Plan> plans = {
      {"type1_firmware_1_2", all, ClockOrSubCommand, 6000},
      {"type1_firmware_4_0_counter", {Write::kRecords}, ClockOrSubCommand, 2000},
      {"type3_firmware_5_2", all, ClockOrSubCommand, 6000},
      {"type4_firmware_2_0", all, ClockOrSubCommand, 6000},
      {"type2_firmware_3_02", all, NoCommand, 1500},
      {"type2_firmware_2_04", {Write::kRecords}, NoCommand, 1500},
      {"type10_firmware_2_1", all, Type10Restart, 1500},
      {"type13_firmware_1_2", all, NoCommand, 1000, false},
      {"type14_firmware_1_2", {Write::kRecords}, NoCommand, 1000, false},
      {"reader11_firmware_4", {Write::kRecords, Write::kTemplate, Write::kPassword}, NoCommand, 1000},
      {"reader5_firmware_3", {Write::kRecords}, NoCommand, 1000},
      {"type7_firmware_1_20", {Write::kRecords}, NoCommand, 1500},
      {"type15_firmware_2_05", {Write::kRecords, Write::kPassword}, NoCommand, 1500},
  };
  std::vector<Case> cases;
  for (const Plan& p : plans) {
    for (Write w : p.writes) {
      for (Fault f : {Fault::kGarbled, Fault::kShort, Fault::kAnother, Fault::kLate, Fault::kSilence}) {
        // The register replies of types 13 and 14 carry no address: a reply to another
        // read of the same length cannot be told from the one asked. What makes one on a
        // real line, the answer to an earlier copy of a request, the port waits out.
        if (f == Fault::kAnother && !p.repliesNameTheirRequest) continue;
        cases.push_back({p.row, w, f, p.command, p.lateMs});
      }
    }
  }
  return cases;
}

class LineFault : public ::testing::TestWithParam<Case> {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(UseQuickProfilesOfEveryRow()); }
  void TearDown() override { Close(); }

  void Close() {
    for (DEVICE_HANDLE* h : handles_) Velmora_CloseDevice(h);
    handles_.clear();
    sim_.reset();
  }

  // A device as the row makes it, searched through a handle as the program searches: its
  // records read (and, for a template, one derived from it with every setting it offers).
  // False when the write cannot be made on this device.
  bool Prepare() {
    Close();
    const Row& row = RowNamed(GetParam().row);
    sim_ = row.make();
    sim_->Start();
    user_ = Keep(OpenOn(row));
    if (user_ == nullptr) return false;
    const int32_t read = ReadAll(user_, row, seen_);
    EXPECT_EQ(read, 1) << std::hex << Velmora_GetLastError(user_);
    if (read != 1) return false;
    if (GetParam().write == Write::kTemplate) {
      templ_ = Keep(Velmora_DeriveTemplate(0, user_));
      if (templ_ == nullptr || !ApplyEverything(templ_, false)) return false;
    }
    return true;
  }

  // A new handle that confirms whichever password the device holds: the row's, or the
  // one a password write gives.
  DEVICE_HANDLE* OpenFresh() {
    const Row& row = RowNamed(GetParam().row);
    if (GetParam().write != Write::kPassword || row.user != nullptr) return Keep(OpenOn(row));
    std::vector<int32_t> errors;
    for (const char* password : {row.password, kNewPassword}) {
      DEVICE_HANDLE* h = Keep(Velmora_CreateDevice());
      if (h == nullptr || Velmora_InitSerialConnection(h, kCom, nullptr, 0) != 1) return nullptr;
      uint32_t order[] = {row.productType};
      if (Velmora_SetIdentifyOrder(h, order, 1) == 1 &&
          Velmora_ConfirmPassword(h, password, VMAPI_TEXT_LENGTH_AUTO, row.levels) == 1) {
        return h;
      }
      errors.push_back(Velmora_GetLastError(h));
    }
    ADD_FAILURE() << "neither the old password nor the new one is taken: " << std::hex << errors[0] << ", "
                  << errors[1];
    return nullptr;
  }

  DEVICE_HANDLE* Keep(DEVICE_HANDLE* h) {
    if (h != nullptr) handles_.push_back(h);
    return h;
  }

  // The write, through the searched handle.
  int32_t Make() {
    const Row& row = RowNamed(GetParam().row);
    switch (GetParam().write) {
      case Write::kRecords: return WriteAll(user_, row, seen_);
      case Write::kRestart: return Restart(user_, seen_.logging);
      case Write::kTemplate: {
        TEMPLATE_INFO result{};
        result.size = TEMPLATE_INFO_SIZE;
        return Velmora_ApplyTemplate(user_, templ_, &result, nullptr, 1);
      }
      case Write::kPassword: return Velmora_SetPassword(user_, kNewPassword, VMAPI_TEXT_LENGTH_AUTO, row.levels, 1);
    }
    return 0;
  }

  void Arm() {
    simdev::SimulatedDevice& d = *sim_;
    switch (GetParam().fault) {
      case Fault::kGarbled: d.SetCorruptChecksum(simdev::Arm::Next); break;
      case Fault::kShort: d.SetCutShort(simdev::Arm::Next, 2); break;
      case Fault::kAnother: d.SetReplyToAnother(simdev::Arm::Next); break;
      case Fault::kLate: d.SetDelay(simdev::Arm::Next, GetParam().lateMs); break;
      case Fault::kSilence: d.SetSilent(simdev::Arm::Always); break;
    }
  }

  int Commands() {
    int n = 0;
    for (const simdev::LoggedFrame& f : sim_->Log().Frames(simdev::Direction::ToDevice)) {
      if (GetParam().command(f.bytes)) ++n;
    }
    return n;
  }

  std::vector<Span> Allowed() const {
    const Row& row = RowNamed(GetParam().row);
    std::vector<Span> allowed = row.programmed;
    if (row.productType == 2 && GetParam().write == Write::kTemplate) {
      allowed.push_back({"record 6", 0, 16, "the start time: the time the logger was armed, less a minute"});
    }
    return allowed;
  }

  std::unique_ptr<simdev::SimulatedDevice> sim_;
  std::vector<DEVICE_HANDLE*> handles_;
  DEVICE_HANDLE* user_ = nullptr;
  DEVICE_HANDLE* templ_ = nullptr;
  testsupport::DeviceRecords seen_;
};

TEST_P(LineFault, EachStepLeavesTheDeviceAsTheResultSaysAndTheWriteCompletesAgain) {
  const Row& row = RowNamed(GetParam().row);
  // The write on a clean line: what the device holds after it, and its frames.
  if (!Prepare()) {
    if (!HasFailure()) GTEST_SKIP() << "the device takes no such write";
    return;
  }
  sim_->Log().Clear();
  ASSERT_EQ(Make(), 1) << std::hex << Velmora_GetLastError(user_);
  const Holding clean = row.holding(*sim_);
  const size_t steps = sim_->Log().Frames(simdev::Direction::ToDevice).size();
  const int commands = Commands();
  ASSERT_GT(steps, 0u);

  for (size_t step = 0; step < steps; ++step) {
    SCOPED_TRACE("the line fails at frame " + std::to_string(step + 1) + " of " + std::to_string(steps));
    ASSERT_TRUE(Prepare());
    sim_->Log().Clear();
    if (step == 0) {
      Arm();
    } else {
      sim_->AfterFrames(static_cast<int>(step), [this] { Arm(); });
    }
    const int32_t result = Make();
    const int32_t error = Velmora_GetLastError(user_);
    const int sent = Commands();
    sim_->ClearFaults();
    // A command answered late was still acted on: the device gives its late answer and is
    // then busy with it (a restart) before the line is clean again.
    if (GetParam().fault == Fault::kLate && sent > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(GetParam().lateMs + kBusyAfterCommandMs));
    }
    EXPECT_LE(sent, commands) << "a command that acts each time it arrives went again";
    if (result == 1) {
      const std::vector<std::string> unexplained = Unexplained(clean, row.holding(*sim_), Allowed());
      EXPECT_TRUE(unexplained.empty()) << "success, but the device holds otherwise than after a clean write:\n"
                                       << Joined(unexplained);
    } else {
      EXPECT_NE(error, 0) << "a failure without a reason";
    }
    // Usable: a fresh handle reads the device whole.
    {
      DEVICE_HANDLE* fresh = OpenFresh();
      ASSERT_NE(fresh, nullptr);
      testsupport::DeviceRecords records;
      EXPECT_EQ(ReadAll(fresh, row, records), 1) << "a fresh handle cannot read the device: " << std::hex
                                                 << Velmora_GetLastError(fresh);
      Velmora_CloseConnection(fresh);
    }
    // The same write again, on a clean line, ends as the clean write did.
    EXPECT_EQ(Make(), 1) << "the write made again: " << std::hex << Velmora_GetLastError(user_);
    // A restart made again is a second restart when the first took: its trip is another.
    if (GetParam().write != Write::kRestart) {
      const std::vector<std::string> unexplained = Unexplained(clean, row.holding(*sim_), Allowed());
      EXPECT_TRUE(unexplained.empty()) << "the write made again leaves otherwise than a clean write:\n"
                                       << Joined(unexplained);
    }
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryWrite, LineFault, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.row) + "_" + NameOf(info.param.write) + "_" +
                                  NameOf(info.param.fault);
                         });

}  // namespace
