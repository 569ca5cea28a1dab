// Records of every size and values of every kind from the caller: each bad one is refused
// with its code before a field of it is read, and none crashes the library. Every case
// runs in a process of its own, so that a crash fails that case alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "tests/devicelib/loggers/type12/type12_test_support.h"
#include "tests/devices/type13_logger.h"
#include "vmapi.h"

namespace {

namespace fs = std::filesystem;
using simdev::Type13Config;
using simdev::Type13Logger;

constexpr unsigned kCom = 43;

// A record of the given type whose size field says `size`, in a buffer as large as the
// record itself (so a library that trusted a bigger size would still stay in bounds and
// only the size rule is tested).
template <typename Record>
std::unique_ptr<Record> Sized(uint32_t size) {
  auto record = std::make_unique<Record>();
  std::memset(record.get(), 0, sizeof(Record));
  record->size = size;
  return record;
}

// Text with no NUL up to the end of a readable page; the next page is not readable, so
// a library that looks for the NUL past the longest password faults.
class UnterminatedText {
 public:
  UnterminatedText() {
    const long page = sysconf(_SC_PAGESIZE);
    base_ = static_cast<char*>(mmap(nullptr, static_cast<size_t>(page) * 2, PROT_READ | PROT_WRITE,
                                    MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    mprotect(base_ + page, static_cast<size_t>(page), PROT_NONE);
    std::memset(base_, '7', static_cast<size_t>(page));
    text_ = base_;
  }
  const char* Text() const { return text_; }

 private:
  char* base_ = nullptr;
  const char* text_ = nullptr;
};

struct Case {
  const char* name;
  // Runs the call on a handle holding a loaded type-13 trip; its result and the handle's
  // error code are compared with the expected ones.
  std::function<int32_t(DEVICE_HANDLE*)> call;
  int32_t result;
  int32_t code;  // the handle's error after a refused call
};

int32_t GetInfoWith(DEVICE_HANDLE* h, GENERAL_INFO* g, LOGGING_INFO* l, READINGS_INFO* r,
                    uint32_t count, CHANNEL_RECORD* c, DISPLAY_INFO* d, EXTENDED_INFO* e) {
  return Velmora_GetInfo(h, g, l, r, count, c, d, e, 0);
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  const int32_t kParam = VMAPI_ERR_PARAMETER;
  for (uint32_t size : {0u, 4u, 25u, 163u}) {
    cases.push_back({"general too small to read", [size](DEVICE_HANDLE* h) {
                       auto g = Sized<GENERAL_INFO>(size);
                       return GetInfoWith(h, g.get(), nullptr, nullptr, 0, nullptr, nullptr, nullptr);
                     }, 0, kParam});
    cases.push_back({"general too small to program", [size](DEVICE_HANDLE* h) {
                       auto g = Sized<GENERAL_INFO>(size);
                       g->flags = 0x30;  // would ask for the merge if it were read
                       return Velmora_SetInfo(h, g.get(), nullptr, nullptr, 0, nullptr, nullptr,
                                              nullptr, 0);
                     }, 0, kParam});
  }
  cases.push_back({"general of the older form", [](DEVICE_HANDLE* h) {
                     auto g = Sized<GENERAL_INFO>(GENERAL_INFO_OLD_SIZE);
                     return GetInfoWith(h, g.get(), nullptr, nullptr, 0, nullptr, nullptr, nullptr);
                   }, 1, 0});
  cases.push_back({"logging below its smallest form", [](DEVICE_HANDLE* h) {
                     auto l = Sized<LOGGING_INFO>(LOGGING_INFO_MIN_SIZE - 1);
                     return GetInfoWith(h, nullptr, l.get(), nullptr, 0, nullptr, nullptr, nullptr);
                   }, 0, kParam});
  cases.push_back({"readings record one byte short", [](DEVICE_HANDLE* h) {
                     auto r = Sized<READINGS_INFO>(READINGS_INFO_SIZE - 1);
                     return GetInfoWith(h, nullptr, nullptr, r.get(), 0, nullptr, nullptr, nullptr);
                   }, 0, kParam});
  cases.push_back({"display record one byte short", [](DEVICE_HANDLE* h) {
                     auto d = Sized<DISPLAY_INFO>(DISPLAY_INFO_SIZE - 1);
                     return GetInfoWith(h, nullptr, nullptr, nullptr, 0, nullptr, d.get(), nullptr);
                   }, 0, kParam});
  cases.push_back({"channel record of size 0", [](DEVICE_HANDLE* h) {
                     std::vector<CHANNEL_RECORD> c(2);
                     c[0].size = 0;
                     c[1].size = CHANNEL_RECORD_SIZE;
                     return GetInfoWith(h, nullptr, nullptr, nullptr, 2, c.data(), nullptr, nullptr);
                   }, 0, kParam});
  // The trip's logger has one channel: a record after it is neither read nor refused.
  cases.push_back({"second channel record of size 0", [](DEVICE_HANDLE* h) {
                     std::vector<CHANNEL_RECORD> c(2);
                     c[0].size = CHANNEL_RECORD_SIZE;
                     c[1].size = 0;
                     return GetInfoWith(h, nullptr, nullptr, nullptr, 2, c.data(), nullptr, nullptr);
                   }, 1, 0});
  cases.push_back({"extended record without its header", [](DEVICE_HANDLE* h) {
                     auto e = Sized<EXTENDED_INFO>(EXTENDED_INFO_HEADER_SIZE - 1);
                     return GetInfoWith(h, nullptr, nullptr, nullptr, 0, nullptr, nullptr, e.get());
                   }, 0, kParam});
  cases.push_back({"about record one byte short", [](DEVICE_HANDLE* h) {
                     auto a = Sized<ABOUT_INFO>(ABOUT_INFO_SIZE - 1);
                     return Velmora_GetAboutInfo(h, a.get(), 0);
                   }, 0, kParam});
  cases.push_back({"version record one byte short", [](DEVICE_HANDLE* h) {
                     auto v = Sized<VERSION_INFO>(VERSION_INFO_SIZE - 1);
                     return Velmora_GetVersionInfo(h, v.get());
                   }, 0, kParam});
  cases.push_back({"plain readings request one byte short", [](DEVICE_HANDLE* h) {
                     auto r = Sized<READINGS_REQUEST>(47);
                     return Velmora_GetReadings(h, r.get(), 0, 0, 10, 0);
                   }, 0, kParam});
  for (double bad : {std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()}) {
    cases.push_back({"a non-finite alarm value", [bad](DEVICE_HANDLE* h) {
                       CHANNEL_RECORD c{};
                       c.size = CHANNEL_RECORD_SIZE;
                       c.blocks[0].alarmA = bad;
                       return Velmora_SetInfo(h, nullptr, nullptr, nullptr, 1, &c, nullptr, nullptr, 0);
                     }, 0, VMAPI_ERR_BAD_TIMES});
    cases.push_back({"a non-finite display value", [bad](DEVICE_HANDLE* h) {
                       auto d = Sized<DISPLAY_INFO>(DISPLAY_INFO_SIZE);
                       d->value2 = bad;
                       return Velmora_SetInfo(h, nullptr, nullptr, nullptr, 0, nullptr, d.get(),
                                              nullptr, 0);
                     }, 0, VMAPI_ERR_BAD_TIMES});
  }
  cases.push_back({"a password text without its NUL", [](DEVICE_HANDLE* h) {
                     UnterminatedText text;
                     // The logger has no password, so any text opens it; what matters is
                     // that the text is never read to its (missing) end.
                     return Velmora_ConfirmPassword(h, text.Text(), 0xFFFFFFFFu, 0x1);
                   }, 1, -1});
  cases.push_back({"readings far past the newest", [](DEVICE_HANDLE* h) {
                     std::vector<READING_ENTRY> e(64);
                     READINGS_REQUEST_KIND2 r{};
                     r.size = READINGS_REQUEST_KIND2_SIZE64;
                     r.entries = e.data();
                     const int32_t ok = Velmora_GetReadingsEx(h, READING_KIND_TIMED, &r, 0,
                                                              0x7FFFFFF0u, 0xFFFFFFFEu, 0);
                     return ok == 1 && r.count == 0 ? 1 : 0;
                   }, 1, 0});
  return cases;
}

class BadInput : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = fs::temp_directory_path() / ("velmora-bad-input-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    path_ = (dir_ / "trip.lcf").string();
    ASSERT_EQ(SetStoredProfile(type12test::QuickProfile(2), 12, COMM_KIND_SERIAL), 1);
    Type13Config config;
    std::vector<uint8_t> memory = Type13Logger::MakeMemory(config);
    Type13Logger::LogReadings(memory, std::vector<uint8_t>(40, 90));
    {
      // A real download, saved; the logger and its thread are gone before any case forks.
      Type13Logger sim(kCom);
      sim.SetLineRate(0);
      sim.SetMemory(memory);
      sim.Start();
      DEVICE_HANDLE* live = Velmora_CreateDevice();
      ASSERT_EQ(Velmora_InitSerialConnection(live, kCom, nullptr, 0), 1);
      const uint32_t order[] = {13};
      ASSERT_EQ(Velmora_SetIdentifyOrder(live, order, 1), 1);
      ASSERT_EQ(Velmora_ConfirmPassword(live, "", 0, 0x3), 1);
      FILE_SAVE_INFO settings{};
      settings.size = FILE_SAVE_INFO_SIZE;
      settings.fileType = 0x100001;
      ASSERT_EQ(Velmora_SaveFileEx(live, path_.c_str(), nullptr, &settings), 1)
          << std::hex << Velmora_GetLastError(live);
      Velmora_CloseDevice(live);
    }
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  static fs::path dir_;
  static std::string path_;
};

fs::path BadInput::dir_;
std::string BadInput::path_;

TEST_F(BadInput, EachIsRefusedWithItsCodeAndNoneCrashes) {
  GTEST_FLAG_SET(death_test_style, "fast");
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          DEVICE_HANDLE* handle = Velmora_CreateDevice();
          if (Velmora_LoadFile(handle, path_.c_str(), nullptr, 0) != 1) std::_Exit(90);
          const int32_t result = c.call(handle);
          const int32_t code = Velmora_GetLastError(handle);
          const bool codeOk = c.code == -1 || code == c.code;
          std::_Exit(result == c.result && codeOk ? 0 : (result == c.result ? 92 : 91));
        },
        ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
