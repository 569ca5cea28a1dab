// The template exports end to end: a simulated type-13 logger on a pseudo-terminal,
// templates made, derived from it, saved, loaded and applied to it through the C API.
// What the template must hold is read from the logger through the same API.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "devicelib/context/comm_profile.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/channels/sensor_channel_settings.h"
#include "tests/devicelib/loggers/type12/type12_test_support.h"
#include "tests/devices/type13_logger.h"
#include "tests/support/byte_text.h"
#include "vmapi.h"

namespace {

namespace fs = std::filesystem;
using simdev::Type13Config;
using simdev::Type13Logger;
using testsupport::Bytes;
using testsupport::ReadFile;
using testsupport::HexOf;
using testsupport::Hex;

// Drives the template functions of the C API against a simulated logger that runs beside the test.
// The fixture starts the simulator and opens a handle on its port; the tests then make or derive a
// template and save, load or apply it. ReadConfiguration puts the same request to a logger handle
// and to a template handle, so Differences can compare the answers byte by byte. Reading settings
// or deriving from a handle needs Confirm on that handle first. The simulator's memory, write log
// and request count show what reached the logger, whatever the API reports.
constexpr unsigned kCom = 59;
// The product type a newly made template reports; the same value stands as a word at offset 134 of
// a saved template file.
constexpr uint32_t kTemplateType = 0xF000;

// Returns a copy. EXPECT_EQ takes its arguments by reference, and a field of a packed record
// cannot be bound to one, while the temporary returned here can.
template <typename T>
T V(T value) {
  return value;
}

// The bytes in which two buffers differ, as "offset: a/b" (empty when equal).
std::string Differences(const uint8_t* a, const uint8_t* b, size_t size) {
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    if (a[i] == b[i]) continue;
    // Room for the longest entry: 20 digits of a 64-bit offset, eight more characters and the NUL
    // make 29. Bytes 0A and FF at offset 5 give "5: 0A/FF ".
    char text[32];
    std::snprintf(text, sizeof text, "%zu: %02X/%02X ", i, a[i], b[i]);
    out += text;
  }
  return out;
}
// Compares the whole object, padding included, so both sides must be prepared alike. Given an
// array such as `extended`, T is the array type and sizeof covers its 34 bytes, not the size of a
// pointer.
template <typename T>
std::string Differences(const T& a, const T& b) {
  return Differences(reinterpret_cast<const uint8_t*>(&a), reinterpret_cast<const uint8_t*>(&b),
                     sizeof a);
}

// The configuration records as a device or a template answers them.
struct Configuration {
  GENERAL_INFO general{};
  LOGGING_INFO logging{};
  CHANNEL_RECORD channel{};
  DISPLAY_INFO display{};
  // Raw bytes, aligned as EXTENDED_INFO so that the address can be cast to that type for the call.
  alignas(EXTENDED_INFO) uint8_t extended[34] = {};
};

// Temperatures are asked for in `unit`.
int32_t ReadConfiguration(DEVICE_HANDLE* h, Configuration& c, uint32_t productType,
                          uint16_t unit = 1) {
  // Drops what an earlier read left, so a field that is not filled reads as zero on both sides of
  // a comparison. It has to come before the sizes and the type, which it would wipe.
  c = Configuration{};
  c.general.size = GENERAL_INFO_SIZE;
  c.general.productType = productType;  // a template answers for its own type only
  c.logging.size = LOGGING_INFO_SIZE;
  c.channel.size = CHANNEL_RECORD_SIZE;
  // Each block carries its own unit, so all of them are set. Values read in different units would
  // differ although the setting is the same.
  for (MEASUREMENT_BLOCK& b : c.channel.blocks) b.unit = unit;
  c.display.size = DISPLAY_INFO_SIZE;
  // Byte 0 carries the buffer's length, 34, and byte 4 the product type. The type is cut to one
  // byte: 13 fits, a type above 255 would lose its upper part.
  c.extended[0] = sizeof c.extended;
  c.extended[4] = static_cast<uint8_t>(productType);
  return Velmora_GetInfo(h, &c.general, &c.logging, nullptr, 1, &c.channel, &c.display,
                         reinterpret_cast<EXTENDED_INFO*>(c.extended), 0);
}


// Gives each test a freshly started logger, a folder of its own and live_, a handle on which no
// password has been confirmed. TearDown runs before the members are destroyed, so the handles are
// closed while the simulator still exists.
class TemplateExportsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SetStoredProfile(type12test::QuickProfile(), 12, COMM_KIND_SERIAL), 1);
    // mkdtemp writes the final name over the X characters, so it needs a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/velmora-templates-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    dir_ = folder;
    // The tests rely on these values: the description is compared as text, and 15 minutes must
    // come back through the API as an interval of 900 seconds.
    Type13Config c;
    c.description = "Cold room 3";
    c.intervalMinutes = 15;
    c.upperAlarm = 120;
    c.lowerAlarm = 90;
    // Minutes, not seconds: 1 February 2024 at 8:00 is 8797 days and 8 hours after the start of
    // 2000, which makes 12668160.
    c.startMinutes = static_cast<uint32_t>(Type13Logger::SecondsSince2000(2024, 2, 1, 8) / 60);
    c.statusWord = 1234;
    c.tripNumber = 7;
    sim_.SetLineRate(0);
    // The memory is filled before the simulator starts, so the first request already finds a
    // configured logger.
    sim_.SetMemory(Type13Logger::MakeMemory(c));
    sim_.Start();
    live_ = Open();
  }
  void TearDown() override {
    for (DEVICE_HANDLE* h : handles_) Velmora_CloseDevice(h);
    // With an error code passed in, a folder that cannot be removed does not throw out of
    // TearDown.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // A handle on the logger's port, closed at the end of the test.
  DEVICE_HANDLE* Open() {
    // EXPECT and not ASSERT, because an ASSERT needs a function that returns void. After a failure
    // the handle is still returned and the test goes on.
    DEVICE_HANDLE* h = Keep(Velmora_CreateDevice());
    EXPECT_EQ(Velmora_InitSerialConnection(h, kCom, nullptr, 0), 1);
    // Type 13 is the sole entry in the order, so identification has no other type to go through.
    const uint32_t order[] = {13};
    EXPECT_EQ(Velmora_SetIdentifyOrder(h, order, 1), 1);
    return h;
  }
  // Hands the handle to TearDown for closing and passes it through. Null is returned but not
  // stored, so the caller can still assert on it. Call it once for a handle, since each stored
  // entry is closed.
  DEVICE_HANDLE* Keep(DEVICE_HANDLE* h) {
    if (h != nullptr) handles_.push_back(h);
    return h;
  }
  // The confirmation belongs to the handle: confirming another handle on the same port leaves
  // live_ refused. A failed ASSERT leaves just this helper, and the calling test continues with
  // the failure recorded.
  void Confirm(DEVICE_HANDLE* h) {
    ASSERT_EQ(Velmora_ConfirmPassword(h, "", 0, 0x3), 1) << std::hex << Velmora_GetLastError(h);
  }
  std::string PathOf(const char* name) const { return (fs::path(dir_) / name).string(); }

  Type13Logger sim_{kCom};
  std::string dir_;
  DEVICE_HANDLE* live_ = nullptr;
  std::vector<DEVICE_HANDLE*> handles_;
};

// Starts from an empty template, so no password is needed and nothing depends on the logger's
// settings.
TEST_F(TemplateExportsEndToEnd, ATemplateTakesItsRecordsThroughTheExports) {
  DEVICE_HANDLE* templ = Keep(Velmora_CreateTemplate(77));
  ASSERT_NE(templ, nullptr);
  VERSION_INFO version{};
  version.size = VERSION_INFO_SIZE;
  ASSERT_EQ(Velmora_GetVersionInfo(templ, &version), 1);
  EXPECT_EQ(version.productType, kTemplateType);

  TEMPLATE_INFO in{};
  in.size = TEMPLATE_INFO_SIZE;
  in.displayFieldsA = 0x000E;
  in.generalFieldsA = 0x0004;
  in.channelsA[3].channelFields = 0x1234;
  in.extendedKindsA = 0x0001;
  in.extendedKindsB = 0xFFFF;  // set B is the library's: never taken from the caller
  // A mask record is four size bytes, low byte first, and then its data: 6 bytes in all, of which
  // two are the mask 0F 00.
  const uint8_t mask[6] = {6, 0, 0, 0, 0x0F, 0x00};
  // Set under product type 0 and read back under 7, so the caller's own fields must not depend on
  // the type named in the call.
  ASSERT_EQ(Velmora_SetTemplateInfo(templ, 0, &in, mask), 1);

  // Read back for product type 7, whose set B the library fills in.
  TEMPLATE_INFO out{};
  out.size = TEMPLATE_INFO_SIZE;
  // The record claims 6 of the buffer's 10 bytes. The four EE bytes behind it are guards that show
  // a write past the claimed size.
  uint8_t maskOut[6 + 4] = {6, 0, 0, 0, 0xAA, 0xAA, 0xEE, 0xEE, 0xEE, 0xEE};
  ASSERT_EQ(Velmora_GetTemplateInfo(templ, 7, &out, maskOut), 1);
  // Set A must return as it was given. In set B the library's values for type 7 stand instead, so
  // the 0xFFFF passed in comes back as 5.
  TEMPLATE_INFO expected = in;
  expected.displayFieldsB = 0x0E;
  expected.generalFieldsB = 0x05;
  expected.extendedKindsB = 5;
  EXPECT_EQ(HexOf(out), HexOf(expected));
  EXPECT_EQ(Hex(maskOut, sizeof maskOut), "06 00 00 00 0F 00 EE EE EE EE");

  // A mask record that claims far more than any mask record holds is taken only as far
  // as the largest one goes.
  std::vector<uint8_t> huge(64, 0x5A);
  const uint32_t claimed = 0x7FFFFFFF;
  std::memcpy(huge.data(), &claimed, sizeof claimed);
  ASSERT_EQ(Velmora_SetTemplateInfo(templ, 0, nullptr, huge.data()), 1);
  std::vector<uint8_t> back(64, 0xEE);
  const uint32_t room = static_cast<uint32_t>(back.size());
  std::memcpy(back.data(), &room, sizeof room);
  // This record states its true room of 64 bytes. Offset 37 is the last one taken from the input,
  // so the largest record is 38 bytes long, its size included. Byte 38 reads 00 and not EE, so the
  // rest of the room is cleared.
  ASSERT_EQ(Velmora_GetTemplateInfo(templ, 2, nullptr, back.data()), 1);
  EXPECT_EQ(back[4], 0x5A);
  EXPECT_EQ(back[37], 0x5A);
  EXPECT_EQ(back[38], 0x00) << "nothing beyond the largest mask record was taken";

  // Other handles hold no template: 0, and nothing filled.
  DEVICE_HANDLE* plain = Keep(Velmora_CreateDevice());
  TEMPLATE_INFO untouched{};
  untouched.size = TEMPLATE_INFO_SIZE;
  // One handle has no connection and the other is on the logger's port; both must be refused
  // alike.
  for (DEVICE_HANDLE* h : {plain, live_}) {
    EXPECT_EQ(Velmora_GetTemplateInfo(h, 7, &untouched, nullptr), 0);
    EXPECT_EQ(Velmora_SetTemplateInfo(h, 7, &in, nullptr), 0);
  }
  EXPECT_EQ(untouched.displayFieldsA, 0);
  EXPECT_EQ(Velmora_GetTemplateInfo(nullptr, 7, &out, nullptr), 0);
  // There is no handle to ask, so the error is read from the thread.
  EXPECT_EQ(GetThreadLastError(), VMAPI_ERR_INVALID_HANDLE);

  // A template is not connected to a port.
  EXPECT_EQ(Velmora_InitSerialConnection(templ, kCom, nullptr, 0), 0);
  EXPECT_EQ(GetThreadLastError(), VMAPI_ERR_TEMPLATE_CONNECTION);
}

TEST_F(TemplateExportsEndToEnd, ADerivedTemplateHoldsTheLoggersRecords) {
  // No password was confirmed on the handle: the settings are not to be read, neither
  // directly nor through a template made of them.
  LOGGING_INFO logging{};
  logging.size = LOGGING_INFO_SIZE;
  EXPECT_EQ(Velmora_GetInfo(live_, nullptr, &logging, nullptr, 0, nullptr, nullptr, nullptr, 0),
            0);
  EXPECT_EQ(Velmora_GetLastError(live_), VMAPI_ERR_AUTHORITY);
  // A failed derivation gives no template handle, so its error is found on the source handle.
  EXPECT_EQ(Velmora_DeriveTemplate(5, live_), nullptr);
  EXPECT_EQ(Velmora_GetLastError(live_), VMAPI_ERR_AUTHORITY);
  // The refused read has left the record as it was prepared.
  EXPECT_EQ(logging.interval, 0u);

  Confirm(live_);
  // The number passed here is not the type the template reports: as the checks below show, it
  // takes over the logger's 13.
  DEVICE_HANDLE* templ = Keep(Velmora_DeriveTemplate(5, live_));
  ASSERT_NE(templ, nullptr) << std::hex << Velmora_GetLastError(live_);
  // The template asked for the library's default scale.
  Configuration logger;
  // The logger is asked in the library's default scale, because the channel blocks are compared
  // byte by byte with the template's and the limits must be in the same unit.
  ASSERT_EQ(ReadConfiguration(live_, logger, 13, ChannelDefaultTempScale()), 1)
      << std::hex << Velmora_GetLastError(live_);
  Configuration held;
  ASSERT_EQ(ReadConfiguration(templ, held, 13), 1) << std::hex << Velmora_GetLastError(templ);

  ABOUT_INFO about{};
  about.size = ABOUT_INFO_SIZE;
  ASSERT_EQ(Velmora_GetAboutInfo(templ, &about, 0), 1);
  EXPECT_EQ(about.productType, 13u);
  EXPECT_STREQ(about.description, "Cold room 3");
  // A template takes over the settings but not the identity of the logger it was derived from.
  EXPECT_EQ(about.serial[0], '\0');

  EXPECT_EQ(V(held.logging.interval), 900u);
  EXPECT_EQ(Differences(held.logging, logger.logging), "");
  EXPECT_EQ(Differences(held.display, logger.display), "");
  EXPECT_EQ(Differences(held.extended, logger.extended), "");
  EXPECT_EQ(Differences(held.channel, logger.channel), "");
  // The general record carries what a template keeps.
  EXPECT_EQ(held.general.productType, 13u);
  EXPECT_STREQ(held.general.description, "Cold room 3");
  EXPECT_EQ(held.general.channelCount, logger.general.channelCount);
  EXPECT_EQ(held.general.channelMask, logger.general.channelMask);
  EXPECT_EQ(held.general.resolution, logger.general.resolution);
  EXPECT_EQ(held.general.memoryCapacity, logger.general.memoryCapacity);
  EXPECT_EQ(held.general.maxDescriptionLength, logger.general.maxDescriptionLength);

  // A handle whose device cannot be reached derives nothing.
  sim_.AnswerOnly(0);
  // A new handle is needed, since live_ has already identified the logger. Open still succeeds
  // although nothing answers as type 13; the failure shows when the derivation needs the device.
  DEVICE_HANDLE* unreachable = Open();
  EXPECT_EQ(Velmora_DeriveTemplate(5, unreachable), nullptr);
  EXPECT_NE(Velmora_GetLastError(unreachable), 0);
}

// Follows one template through saving and loading. The field selections and the settings are
// checked separately, as they are set through different calls.
TEST_F(TemplateExportsEndToEnd, ASavedTemplateLoadsBackAsATemplate) {
  Confirm(live_);
  DEVICE_HANDLE* templ = Keep(Velmora_DeriveTemplate(0, live_));
  ASSERT_NE(templ, nullptr) << std::hex << Velmora_GetLastError(live_);
  TEMPLATE_INFO fields{};
  fields.size = TEMPLATE_INFO_SIZE;
  // A mark to look for after loading: it shows that the file keeps the field selections besides
  // the configuration.
  fields.loggingFieldsA = 0x0026;
  ASSERT_EQ(Velmora_SetTemplateInfo(templ, 0, &fields, nullptr), 1);

  // Saved as a template file whatever type code the settings name.
  const std::string path = PathOf("cold.ltf");
  FILE_SAVE_INFO settings{};
  settings.size = FILE_SAVE_INFO_SIZE;
  settings.fileType = VMAPI_FILE_COMPACT;
  ASSERT_EQ(Velmora_SaveFileEx(templ, path.c_str(), nullptr, &settings), 1)
      << std::hex << Velmora_GetLastError(templ);
  const Bytes file = ReadFile(path);
  // Makes sure the offsets read below exist before they are indexed.
  ASSERT_GT(file.size(), 138u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 25), "Logger Template Data File");
  // The word is stored low byte first, so the bytes 00 F0 give 0xF000.
  EXPECT_EQ(file[134] | file[135] << 8, 0xF000);
  DATAFILE_ATTRIBUTES attributes{};
  attributes.size = DATAFILE_ATTRIBUTES_SIZE;
  ASSERT_EQ(Velmora_GetFileAttributes(templ, path.c_str(), &attributes), 1);
  EXPECT_EQ(attributes.fileType, static_cast<uint32_t>(VMAPI_FILE_TEMPLATE));
  // Masked, so that other flags in the word do not matter here.
  EXPECT_EQ(attributes.passwordFlags & DATAFILE_IS_TEMPLATE, DATAFILE_IS_TEMPLATE);

  // An ordinary device handle; loading the template file is what turns it into a template.
  DEVICE_HANDLE* loaded = Keep(Velmora_CreateDevice());
  ASSERT_EQ(Velmora_LoadFile(loaded, path.c_str(), nullptr, 0), 1)
      << std::hex << Velmora_GetLastError(loaded);
  TEMPLATE_INFO back{};
  back.size = TEMPLATE_INFO_SIZE;
  ASSERT_EQ(Velmora_GetTemplateInfo(loaded, 0, &back, nullptr), 1);
  EXPECT_EQ(back.loggingFieldsA, 0x0026);
  // Both handles are read with the same type and unit, so a differing byte can come from saving or
  // loading alone. The general records are compared whole here, as both sides are templates.
  Configuration original, reloaded;
  ASSERT_EQ(ReadConfiguration(templ, original, 13), 1);
  ASSERT_EQ(ReadConfiguration(loaded, reloaded, 13), 1) << std::hex << Velmora_GetLastError(loaded);
  EXPECT_EQ(Differences(reloaded.general, original.general), "");
  EXPECT_EQ(Differences(reloaded.logging, original.logging), "");
  EXPECT_EQ(Differences(reloaded.display, original.display), "");
  EXPECT_EQ(Differences(reloaded.extended, original.extended), "");
  EXPECT_EQ(Differences(reloaded.channel, original.channel), "");

  // A loaded template is a template: it takes no port.
  EXPECT_EQ(Velmora_InitSerialConnection(loaded, kCom, nullptr, 0), 0);
  EXPECT_EQ(GetThreadLastError(), VMAPI_ERR_TEMPLATE_CONNECTION);
}

TEST_F(TemplateExportsEndToEnd, ApplyingNeedsAWholeResultRecord) {
  DEVICE_HANDLE* templ = Keep(Velmora_CreateTemplate(0));
  ASSERT_NE(templ, nullptr);
  Confirm(live_);
  TEMPLATE_INFO result{};
  // The filling makes a write visible: a field the library left alone still reads 0xEEEE.
  std::memset(&result, 0xEE, sizeof result);
  // One byte short is enough for refusal. The size is set after memset, which would overwrite it.
  result.size = TEMPLATE_INFO_SIZE - 1;
  // Cleared after Confirm, so the log holds just what applying sends. The password is in place,
  // which leaves the result record as the reason for the refusal.
  sim_.ClearWrites();
  EXPECT_EQ(Velmora_ApplyTemplate(live_, templ, &result, nullptr, 0), 0);
  EXPECT_EQ(GetThreadLastError(), VMAPI_ERR_PARAMETER);
  EXPECT_EQ(result.displayFieldsA, 0xEEEE);  // not touched
  EXPECT_EQ(Velmora_ApplyTemplate(live_, templ, nullptr, nullptr, 0), 0);
  EXPECT_EQ(GetThreadLastError(), VMAPI_ERR_PARAMETER);
  EXPECT_TRUE(sim_.Writes().empty());
}

TEST_F(TemplateExportsEndToEnd, ApplyingWithoutTheLoggingPasswordReadsNothing) {
  // A second handle on the same port supplies the template, while live_ stays without a confirmed
  // password.
  DEVICE_HANDLE* confirmed = Open();
  Confirm(confirmed);
  DEVICE_HANDLE* templ = Keep(Velmora_DeriveTemplate(0, confirmed));
  ASSERT_NE(templ, nullptr) << std::hex << Velmora_GetLastError(confirmed);
  // What checking the handle and reading the logger's identity costs.
  ABOUT_INFO about{};
  about.size = ABOUT_INFO_SIZE;
  // The first call may carry one-time work such as connecting and identifying. The second is the
  // one counted, so the figure is the steady cost.
  ASSERT_EQ(Velmora_GetAboutInfo(live_, &about, 0), 1);
  int before = sim_.RequestCount();
  ASSERT_EQ(Velmora_GetAboutInfo(live_, &about, 0), 1);
  const int identityRequests = sim_.RequestCount() - before;

  sim_.ClearWrites();
  TEMPLATE_INFO result{};
  result.size = TEMPLATE_INFO_SIZE;
  before = sim_.RequestCount();
  EXPECT_EQ(Velmora_ApplyTemplate(live_, templ, &result, nullptr, 0), 0);
  EXPECT_EQ(Velmora_GetLastError(live_), VMAPI_ERR_AUTHORITY);
  // An equal count means that applying stopped after the identity check: reading even one setting
  // would add a request.
  EXPECT_EQ(sim_.RequestCount() - before, identityRequests);
  EXPECT_TRUE(sim_.Writes().empty());
}

TEST_F(TemplateExportsEndToEnd, ApplyingRefusesHandlesOfTheWrongKind) {
  Confirm(live_);
  DEVICE_HANDLE* templ = Keep(Velmora_DeriveTemplate(0, live_));
  ASSERT_NE(templ, nullptr) << std::hex << Velmora_GetLastError(live_);
  // A device rebuilt from a data file.
  const std::string path = PathOf("trip.lcf");
  ASSERT_EQ(Velmora_SaveFile(live_, path.c_str(), nullptr, VMAPI_FILE_COMPACT, 0), 1)
      << std::hex << Velmora_GetLastError(live_);
  // This handle holds a logger's records but has no port, so there is nothing to program through
  // it.
  DEVICE_HANDLE* fromFile = Keep(Velmora_CreateDevice());
  ASSERT_EQ(Velmora_LoadFile(fromFile, path.c_str(), nullptr, 0), 1);

  // Each case has one handle of the wrong kind or none. Passing live_ twice makes just the
  // template wrong, passing templ twice just the device.
  const struct {
    const char* name;
    DEVICE_HANDLE* device;
    DEVICE_HANDLE* templ;
  } cases[] = {
      {"a template that is a device", live_, live_},
      {"no template", live_, nullptr},
      {"a device that is a template", templ, templ},
      {"a device from a file", fromFile, templ},
      {"no device", nullptr, templ},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TEMPLATE_INFO result;
    std::memset(&result, 0xEE, sizeof result);
    result.size = TEMPLATE_INFO_SIZE;
    sim_.ClearWrites();
    EXPECT_EQ(Velmora_ApplyTemplate(c.device, c.templ, &result, nullptr, 0), 0);
    // With a result record of the right size, a refusal clears it down to its size field. A record
    // of the wrong size is left untouched instead.
    TEMPLATE_INFO cleared{};
    cleared.size = TEMPLATE_INFO_SIZE;
    EXPECT_EQ(HexOf(result), HexOf(cleared));
    EXPECT_TRUE(sim_.Writes().empty());
  }
}

TEST_F(TemplateExportsEndToEnd, ApplyingProgramsTheLoggerWithWhatItSupports) {
  Confirm(live_);
  DEVICE_HANDLE* templ = Keep(Velmora_DeriveTemplate(0, live_));
  ASSERT_NE(templ, nullptr) << std::hex << Velmora_GetLastError(live_);
  // The template asks for every field and differs from the logger in several; type 13
  // supports none of them.
  Configuration changed;
  // Read first and then changed in a few fields, so the rest of what is written back is what the
  // template already held.
  ASSERT_EQ(ReadConfiguration(templ, changed, 13), 1);
  std::strcpy(changed.general.description, "Other room");
  changed.logging.interval = 1800;
  changed.logging.readingLimit = 100;
  changed.channel.blocks[3].highLimit = 3.0;
  ASSERT_EQ(Velmora_SetInfo(templ, &changed.general, &changed.logging, nullptr, 1, &changed.channel,
                            &changed.display, reinterpret_cast<EXTENDED_INFO*>(changed.extended),
                            0),
            1);
  // All bits set select every field in both sets. The size goes in after memset, since it lies in
  // the overwritten range.
  TEMPLATE_INFO all;
  std::memset(&all, 0xFF, sizeof all);
  all.size = TEMPLATE_INFO_SIZE;
  ASSERT_EQ(Velmora_SetTemplateInfo(templ, 0, &all, nullptr), 1);

  Configuration before;
  ASSERT_EQ(ReadConfiguration(live_, before, 13), 1);
  // A copy taken before applying, for the byte comparison that follows.
  const std::vector<uint8_t> memory = sim_.Memory();
  sim_.ClearWrites();
  TEMPLATE_INFO result;
  std::memset(&result, 0xEE, sizeof result);
  result.size = TEMPLATE_INFO_SIZE;
  // Again 6 claimed bytes with four guard bytes behind them; the EE in the two data bytes shows
  // whether they are really cleared.
  uint8_t extended[6 + 4] = {6, 0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  ASSERT_EQ(Velmora_ApplyTemplate(live_, templ, &result, extended, 1), 1)
      << std::hex << Velmora_GetLastError(live_);

  TEMPLATE_INFO nothing{};
  nothing.size = TEMPLATE_INFO_SIZE;
  EXPECT_EQ(HexOf(result), HexOf(nothing));
  EXPECT_EQ(Hex(extended, sizeof extended), "06 00 00 00 00 00 EE EE EE EE");
  // The logger was programmed (which sets it logging anew) with its own settings.
  EXPECT_FALSE(sim_.Writes().empty());
  const std::vector<uint8_t> now = sim_.Memory();
  // Just the settings are compared, because starting anew changes other bytes of the memory. The
  // entry {17, 2} covers bytes 17 and 18.
  const struct {
    size_t offset;
    size_t length;
  } kept[] = {
      {0, 16},                               // description
      {Type13Logger::kIntervalOffset, 1},
      {17, 2},                               // alarm limits
      {Type13Logger::kLimitOffset, 2},
  };
  for (const auto& field : kept) {
    for (size_t at = field.offset; at < field.offset + field.length; ++at) {
      EXPECT_EQ(now[at], memory[at]) << "configuration byte " << at;
    }
  }
  Configuration after;
  ASSERT_EQ(ReadConfiguration(live_, after, 13), 1);
  EXPECT_STREQ(after.general.description, "Cold room 3");
  EXPECT_EQ(V(after.logging.interval), 900u);
  // Compared with the earlier reading, since SetUp gives no value for this field.
  EXPECT_EQ(V(after.logging.readingLimit), V(before.logging.readingLimit));
  EXPECT_EQ(V(after.channel.blocks[3].highLimit), V(before.channel.blocks[3].highLimit));
}

}  // namespace
