/*
 * Emulates a reader that answers version, read and write frames from two stores: the memory image,
 * which holds the configuration, and data_, which holds the records. The layout decides the lead
 * byte, the size of the image and which command reaches the records. ParseFrame cuts checked
 * frames out of the incoming bytes and HandleFrame turns each into a reply, applying the answer
 * limit and the data-read faults a test has set. Test-side setters and the frame handler share the
 * fields under stateMutex_, while counters and the line rate are atomics.
 */
#include "tests/devices/reader_device.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace simdev {
namespace {

constexpr size_t kVersionFrame = 4;
constexpr size_t kTransferFrame = 8;  // lead, command, 3 address bytes, count, CRC
// The reader's data memory: the area the records fill, and zeros behind them.
constexpr size_t kDataCapacity = 1 << 20;

void Put16(std::vector<uint8_t>& m, size_t at, uint32_t v) {
  m[at] = static_cast<uint8_t>(v);
  m[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Text longer than width is cut and shorter text is padded with zeros, so a text that fills its
// field has no terminator.
void PutText(std::vector<uint8_t>& m, size_t at, size_t width, const std::string& text) {
  for (size_t i = 0; i < width; ++i) m[at + i] = i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
}

// The CRC goes out high byte first, the opposite of the order Put16 uses in the configuration
// block.
void AppendCrc(std::vector<uint8_t>& frame) {
  const uint16_t crc = Crc16Kermit(frame.data(), frame.size());
  frame.push_back(static_cast<uint8_t>(crc >> 8));
  frame.push_back(static_cast<uint8_t>(crc));
}

}  // namespace

uint16_t Crc16Kermit(const uint8_t* data, size_t size) {
  // Reflected form of polynomial 0x1021: 0x8408, bit by bit.
  uint16_t crc = 0;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) != 0 ? static_cast<uint16_t>((crc >> 1) ^ 0x8408) : static_cast<uint16_t>(crc >> 1);
  }
  return crc;
}

// Type 5 at 2.2 has big = 3 and counts as newer through its minor number: 1256 extension bytes,
// memory option at 530, data from 0. At 2.1 it is older: no extension, and data from 8736.
ReaderLayout ReaderLayoutOf(uint8_t productType, uint8_t major, uint8_t minor, uint8_t subCode) {
  ReaderLayout l;
  l.productType = productType;
  l.lead = productType == 5 ? 0x15 : productType == 9 ? 0x51 : 0xAB;
  l.major = major;
  l.minor = minor;
  l.subCode = subCode;
  const uint8_t big = productType == 5 ? 3 : 2;
  const bool newer = major >= big || minor >= 2;
  l.extensionBytes = major >= big ? 1520 : newer ? 1256 : 0;
  l.dataCommand = newer;
  l.memoryOptionAddress = !newer ? 0 : major <= 1 ? 794 : 530;
  l.dataStart = newer ? 0 : SimulatedReader::kOlderDataStart;
  return l;
}

SimulatedReader::SimulatedReader(unsigned comNumber, ReaderLayout layout)
    : SimulatedDevice(comNumber) {
  SetLayout(layout);
  SetBaudRate(kBaudRate);
  lineBaud_.store(kBaudRate);
}

// Rebuilds the image from default settings, so earlier settings are lost and the used length
// returns to 0, while data_ keeps its bytes. Set the layout before the settings.
void SimulatedReader::SetLayout(ReaderLayout layout) {
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    layout_ = layout;
  }
  SetMemory(MakeConfig(ReaderSettings{}, layout));
}

ReaderLayout SimulatedReader::Layout() const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return layout_;
}

// The two rates belong together: SetBaudRate paces the replies, lineBaud_ the delay HandleFrame
// adds for a request.
void SimulatedReader::SetLineRate(uint32_t baud) {
  SetBaudRate(baud);
  lineBaud_.store(baud);
}

std::vector<uint8_t> SimulatedReader::MakeConfig(const ReaderSettings& s, const ReaderLayout& layout) {
  std::vector<uint8_t> m(kConfigBytes + layout.extensionBytes, 0);
  std::memcpy(m.data(), s.serial, 4);
  m[5] = 33;
  m[7] = s.emptyTenths;
  m[8] = s.fullTenths;
  m[9] = 40;
  m[10] = s.middleTenths;
  m[14] = s.hardwareCode;
  m[15] = s.optionBits;
  m[16] = s.minutesOff;
  m[17] = s.dateBits;
  m[18] = s.unitBits;
  Put16(m, 20, s.asset);
  m[22] = s.listBits;
  m[23] = s.graphBits;
  m[24] = s.rangeMode;
  m[25] = s.increments;
  Put16(m, 30, s.compression);
  // The cast keeps the two's complement bits: -25 becomes 0xFFE7 and is stored as E7 FF.
  Put16(m, 32, static_cast<uint16_t>(s.roundingTenths));
  m[34] = s.hardwareMajor;
  m[35] = s.hardwareMinor;
  m[36] = s.protectedOn ? 1 : 0;
  PutText(m, 38, 12, s.password);
  PutText(m, 50, 32, s.description);
  PutText(m, 82, 16, s.text16);
  // The fields start at 98, 123, 148 and 173, so the last one ends at 197, just before the used
  // length at 198.
  for (size_t n = 0; n < 4; ++n) PutText(m, 98 + 25 * n, 25, s.lines[n]);
  if (layout.memoryOptionAddress != 0 && layout.memoryOptionAddress < m.size()) {
    m[layout.memoryOptionAddress] = s.memoryOption;
  }
  return m;
}

void SimulatedReader::SetSettings(const ReaderSettings& settings) {
  std::vector<uint8_t> m = MakeConfig(settings, Layout());
  const std::vector<uint8_t> old = Memory();
  // The used length stays with the data area.
  if (old.size() >= kUsedLengthOffset + 4) {
    std::copy(old.begin() + kUsedLengthOffset, old.begin() + kUsedLengthOffset + 4,
              m.begin() + kUsedLengthOffset);
  }
  SetMemory(std::move(m));
}

void SimulatedReader::SetDataArea(std::vector<uint8_t> area) {
  // Taken before the move below empties area.
  const uint32_t used = static_cast<uint32_t>(area.size());
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    data_ = std::move(area);
  }
  SetUsedLength(used);
}

// Changes the length the configuration reports and nothing else; record counting and data reads go
// by data_.size(). A length of 300 is stored as 2C 01 00 00.
void SimulatedReader::SetUsedLength(uint32_t length) {
  std::vector<uint8_t> m = Memory();
  for (size_t i = 0; i < 4; ++i) m[kUsedLengthOffset + i] = static_cast<uint8_t>(length >> (8 * i));
  SetMemory(std::move(m));
}

std::vector<uint8_t> SimulatedReader::DataArea() const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return data_;
}

void SimulatedReader::SetBattery(uint8_t steps) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  battery_ = steps;
}

void SimulatedReader::SetVersionFlag(bool on) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  flag_ = on;
}

void SimulatedReader::SetGroupCount(int count) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  groups_ = count;
}

std::vector<std::vector<uint8_t>> SimulatedReader::Writes() const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return writes_;
}

void SimulatedReader::ClearWrites() {
  std::lock_guard<std::mutex> lock(stateMutex_);
  writes_.clear();
}

std::vector<std::pair<size_t, size_t>> SimulatedReader::DataReads() const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return dataRanges_;
}

// Also restarts the read numbering that SetDataFault's from is compared with, so the next data
// read is number 1 again.
void SimulatedReader::ClearDataReads() {
  std::lock_guard<std::mutex> lock(stateMutex_);
  dataRanges_.clear();
  dataReads_.store(0);
}

void SimulatedReader::SetDataFault(DataFault fault, int from) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  fault_ = fault;
  faultFrom_ = from;
}

// The caller holds stateMutex_. The stored length spans the whole record, class byte included: 0A
// 00 00 after the class byte puts the next record 10 bytes on.
int SimulatedReader::CountRecordsLocked() const {
  if (groups_ >= 0) return groups_;
  int count = 0;
  for (size_t at = 0; at + 4 <= data_.size();) {
    const size_t length = data_[at + 1] | size_t{data_[at + 2]} << 8 | size_t{data_[at + 3]} << 16;
    // A zero length would never advance the loop; a length past the end marks a cut-off record,
    // which is not counted.
    if (length == 0 || length > data_.size() - at) break;
    ++count;
    at += length;
  }
  return count;
}

// ---- the line ----

SimulatedDevice::Parse SimulatedReader::ParseFrame(const uint8_t* data, size_t size) {
  if (data[0] != Layout().lead) return Parse::Skip(1);
  if (size < 2) return Parse::More();
  size_t length = 0;
  switch (data[1]) {
    case kVersion: length = kVersionFrame; break;
    case kRead:
    case kReadData: length = kTransferFrame; break;
    case kWrite:
      // The count byte at index 5 must be in before the length is known. It holds n - 1, so 0
      // means a 9-byte frame and 255 one of 264.
      if (size < 6) return Parse::More();
      length = kTransferFrame + data[5] + 1u;
      break;
    default: return Parse::Skip(1);
  }
  if (size < length) return Parse::More();
  const uint16_t crc = static_cast<uint16_t>(data[length - 2] << 8 | data[length - 1]);
  // A frame whose CRC does not hold may be noise that happened to start with a lead byte.
  if (Crc16Kermit(data, length - 2) != crc) return Parse::Skip(1);
  return Parse::Frame(length);
}

std::vector<uint8_t> SimulatedReader::HandleFrame(const uint8_t* frame, size_t size) {
  // The pseudo-terminal hands the request over at once; on the line its last byte comes in
  // only after every byte has crossed it.
  if (const uint32_t baud = lineBaud_.load(); baud != 0) {
    // Ten bit times per byte, in microseconds: 8 bytes at 9600 baud wait 8333. The sleep comes
    // before the lock, so setters are not held up by it.
    std::this_thread::sleep_for(std::chrono::microseconds(10'000'000LL * static_cast<int64_t>(size) / baud));
  }
  const int number = ++requests_;
  const int limit = answerLimit_.load();
  // Requests over the limit are still counted, but a write among them is neither stored nor
  // logged.
  if (limit >= 0 && number > limit) return {};

  std::lock_guard<std::mutex> lock(stateMutex_);
  std::vector<uint8_t>& memory = Image();
  // Read directly because Layout() would lock the non-recursive stateMutex_ a second time.
  const uint8_t lead = layout_.lead;
  std::vector<uint8_t> reply;
  // A version frame has just 4 bytes, so the address and count bytes must not be read from it.
  const bool transfer = size >= kTransferFrame;
  const size_t address = transfer ? size_t{frame[2]} << 16 | size_t{frame[3]} << 8 | frame[4] : 0;
  const size_t n = transfer ? frame[5] + 1u : 0;
  switch (frame[1]) {
    case kVersion: {
      const int groups = CountRecordsLocked();
      reply = {lead,
               kVersion,
               layout_.major,
               layout_.minor,
               layout_.subCode,
               static_cast<uint8_t>(flag_ ? 1 : 0),
               battery_,
               0,
               0,
               static_cast<uint8_t>(groups >> 8),
               static_cast<uint8_t>(groups)};
      break;
    }
    case kRead:
    case kReadData: {
      reply.assign(frame, frame + 6);
      const bool dataCommand = frame[1] == kReadData;
      size_t offset = 0;
      // A plain read that fits the image is served here and gets its CRC after the switch. One
      // that does not fit goes on to the data area, which older firmware reaches with this same
      // command: address 8800 becomes offset 64.
      if (!dataCommand && address + n <= memory.size()) {
        reply.insert(reply.end(), memory.begin() + static_cast<std::ptrdiff_t>(address),
                     memory.begin() + static_cast<std::ptrdiff_t>(address + n));
        break;
      }
      // Rejects the command of the other firmware generation, and addresses between the image and
      // the data area, where the subtraction below would wrap.
      if (dataCommand != layout_.dataCommand || address < layout_.dataStart) return {};
      offset = address - layout_.dataStart;
      if (offset + n > kDataCapacity) return {};
      // Rejected ranges never reach this count. A silent fault does count its read but leaves no
      // entry in dataRanges_.
      const int read = ++dataReads_;
      const bool faulty = fault_ != DataFault::kNone && read >= faultFrom_;
      if (faulty && fault_ == DataFault::kSilent) return {};
      // Bytes past the stored records read as zeros, up to kDataCapacity.
      for (size_t i = 0; i < n; ++i) reply.push_back(offset + i < data_.size() ? data_[offset + i] : 0);
      dataRanges_.emplace_back(offset, offset + n);
      AppendCrc(reply);
      if (faulty && fault_ == DataFault::kBadCrc) reply.back() ^= 0xFF;
      // Equality arms this for a single read, unlike the other faults, which persist. A 256-byte
      // read has a 264-byte reply, so 132 is passed.
      if (faulty && fault_ == DataFault::kVanish && read == faultFrom_) ArmVanishLocked(reply.size() / 2);
      return reply;
    }
    case kWrite: {
      // Writes reach the image alone, never data_; one that would run past its end changes nothing
      // and is not logged.
      if (address + n > memory.size()) return {};
      std::memcpy(memory.data() + address, frame + 6, n);
      writes_.emplace_back(frame, frame + size);
      reply.assign(frame, frame + 6);
      break;
    }
    default: return {};
  }
  AppendCrc(reply);
  return reply;
}

}  // namespace simdev
