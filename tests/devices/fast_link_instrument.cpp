/*
 * Frames and answers the requests that reach a simulated instrument. ParseFrame finds where a
 * frame begins and ends, then HandleFrame checks line rate, checksum and address before it counts
 * the request. Identify, comm-settings and set-rate are answered here; other codes go to the
 * subclass through Answer. Address, settings, rate and counts sit under state_, which HandleFrame
 * holds while it calls Identity and Answer, so neither may lock it again.
 */
#include "tests/devices/fast_link_instrument.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace simdev {
namespace {

uint32_t Get16(const uint8_t* p) { return p[0] | (p[1] << 8); }

// The highest set bit picks the rate: 0x08 gives 9600, 0x88 gives 115200, and 0 gives 0, which
// HandleFrame takes as a refusal.
uint32_t RateOfCode(uint8_t code) {
  static const uint32_t kRates[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
  for (int bit = 7; bit >= 0; --bit) {
    if ((code & (1u << bit)) != 0) return kRates[bit];
  }
  return 0;
}

}  // namespace

FastLinkInstrument::FastLinkInstrument(unsigned comNumber, uint8_t lead)
    : SimulatedDevice(comNumber), lead_(lead) {
  SetSendRateLocked(rate_, pace_);  // the thread has not started yet
}

uint16_t FastLinkInstrument::Crc(const uint8_t* data, size_t size) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int b = 0; b < 8; ++b) crc = (crc & 1) != 0 ? static_cast<uint16_t>((crc >> 1) ^ 0x8408) : crc >> 1;
  }
  return static_cast<uint16_t>(~crc);
}

std::vector<uint8_t> FastLinkInstrument::Frame(uint16_t address, uint8_t code,
                                               const std::vector<uint8_t>& payload) const {
  std::vector<uint8_t> f = {lead_, static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8),
                            code, static_cast<uint8_t>(payload.size()),
                            static_cast<uint8_t>(payload.size() >> 8)};
  f.insert(f.end(), payload.begin(), payload.end());
  const uint16_t crc = Crc(f.data(), f.size());
  f.push_back(static_cast<uint8_t>(crc));
  f.push_back(static_cast<uint8_t>(crc >> 8));
  return f;
}

void FastLinkInstrument::SetAddress(uint16_t address) {
  std::lock_guard<std::mutex> lock(state_);
  address_ = address;
}

void FastLinkInstrument::SetCommSettings(uint8_t rateMask, uint16_t blockLimit) {
  std::lock_guard<std::mutex> lock(state_);
  rateMask_ = rateMask;
  blockLimit_ = blockLimit;
}

void FastLinkInstrument::SetPacing(bool pace) {
  uint32_t rate = 0;
  {
    std::lock_guard<std::mutex> lock(state_);
    pace_ = pace;
    rate = rate_;
  }
  // Called once state_ is released; rate 0 turns pacing off.
  SetBaudRate(pace ? rate : 0);
}

uint32_t FastLinkInstrument::ListeningRate() const {
  std::lock_guard<std::mutex> lock(state_);
  return rate_;
}

void FastLinkInstrument::ListenAt(uint32_t rate) {
  WithImage([&](std::vector<uint8_t>&) {
    std::lock_guard<std::mutex> lock(state_);
    rate_ = rate;
    SetSendRateLocked(rate_, pace_);
  });
}

int FastLinkInstrument::CountOf(uint8_t code) const {
  std::lock_guard<std::mutex> lock(state_);
  return counts_[code];
}

void FastLinkInstrument::ResetCounts() {
  std::lock_guard<std::mutex> lock(state_);
  std::fill(std::begin(counts_), std::end(counts_), 0);
  misheard_.store(0);
}

SimulatedDevice::Parse FastLinkInstrument::ParseFrame(const uint8_t* data, size_t size) {
  if (data[0] != lead_) {
    // Drops bytes up to the next lead byte, or all of them if there is none: a lead at index 3
    // skips 3.
    const uint8_t* lead = static_cast<const uint8_t*>(std::memchr(data, lead_, size));
    return Parse::Skip(lead == nullptr ? size : static_cast<size_t>(lead - data));
  }
  if (size < 6) return Parse::More();
  // Six header bytes, the payload and two CRC bytes: a payload of 4 makes 12.
  const size_t length = 6 + Get16(data + 4) + 2;
  if (size < length) return Parse::More();
  return Parse::Frame(length);
}

std::vector<uint8_t> FastLinkInstrument::HandleFrame(const uint8_t* frame, size_t size) {
  if (paceRequests_.load()) {
    uint32_t rate = FrameLineRate();
    if (rate == 0) rate = ListeningRate();
    // Ten bits a byte: 12 bytes at 9600 baud wait 12,500 microseconds. The wait comes before
    // state_ is taken, as ListeningRate locks it too.
    std::this_thread::sleep_for(std::chrono::microseconds(10'000'000LL * static_cast<int64_t>(size) / rate));
  }
  std::lock_guard<std::mutex> lock(state_);
  if (FrameLineRate() != 0 && FrameLineRate() != rate_) {
    // Bytes at another rate are garbage to the instrument.
    ++misheard_;
    return {};
  }
  if (Crc(frame, size - 2) != Get16(frame + size - 2)) return {};
  const uint16_t address = static_cast<uint16_t>(Get16(frame + 1));
  const uint8_t code = frame[3];
  if (code != 0xA0 && address != address_) return {};
  // Counted before the code is looked at, so a refused set-rate counts as well.
  ++counts_[code];
  const uint8_t* p = frame + 6;
  const size_t n = size - 8;
  std::vector<uint8_t> payload;
  bool answered = true;
  if (code == 0xA0) {
    payload = Identity();
    // Makes sure that bytes 10 and 11 exist, whatever length Identity returned.
    payload.resize(64, 0);
    payload[10] = static_cast<uint8_t>(address_);
    payload[11] = static_cast<uint8_t>(address_ >> 8);
  } else if (code == 0xB8) {
    payload.assign(12, 0);
    payload[0] = rateMask_;
    payload[4] = static_cast<uint8_t>(blockLimit_);
    payload[5] = static_cast<uint8_t>(blockLimit_ >> 8);
  } else if (code == 0xBA) {
    const uint32_t rate = n >= 4 ? RateOfCode(p[0]) : 0;
    answered = rate != 0 && (rate == kDefaultRate || (p[0] & rateMask_) != 0);
    if (answered) {
      rate_ = rate;
      // Set before the reply is returned, so that the reply goes out at the new rate.
      SetSendRateLocked(rate_, pace_);
      payload = {0};
    }
  } else {
    answered = Answer(code, p, n, payload);
  }
  if (!answered) return {};
  int lost = code;
  // Swaps the armed code for -1 if it is this one. The request has taken effect by now, so a rate
  // change stands though its reply is lost.
  if (lose_.compare_exchange_strong(lost, -1)) return {};
  return Frame(address, static_cast<uint8_t>(code + 1), payload);
}

}  // namespace simdev
