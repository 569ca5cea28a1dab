// The line side shared by the simulated instruments of the fast link (the hand-held probe
// instrument of product type 7 and the base station of product type 15).
//
// Frame, both directions (numbers little-endian):
//   lead byte, address (u16), code (a reply: the request's code + 1), payload length
//   (u16), the payload, CRC-16/X-25 of every byte before it (low byte first).
// An identify (0xA0) is answered at whatever address it was asked at; the instrument tells
// its own address in the reply (payload bytes 10-11), and every other frame must carry it.
// A frame with a bad CRC, another address, or a code the instrument does not know gets no
// reply; bytes before a lead byte are skipped.
//
// Line rates. The instrument starts at 9,600 baud and hears a frame only when the port
// sent it at the rate the instrument listens at. A set-rate request (0xBA; payload rate
// code, 0, 1, 0) to a rate the instrument offers is answered at the new rate, which it
// keeps from then on; rate code 0 or a rate it does not offer gets no reply. The
// comm-settings request (0xB8) is answered with 12 bytes: the rate mask, 0, 0, 0, the
// block limit (u16), zeros.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "tests/devices/simulated_device.h"

namespace simdev {

class FastLinkInstrument : public SimulatedDevice {
 public:
  static constexpr uint32_t kDefaultRate = 9600;

  // CRC-16/X-25 (reflected 0x1021, init and final XOR 0xFFFF).
  static uint16_t Crc(const uint8_t* data, size_t size);

  // A whole frame of a code and payload at an address.
  std::vector<uint8_t> Frame(uint16_t address, uint8_t code,
                             const std::vector<uint8_t>& payload) const;

  void SetAddress(uint16_t address);
  // The rates it offers (a mask, bit 7 115200 ... bit 3 9600) and its largest transfer.
  void SetCommSettings(uint8_t rateMask, uint16_t blockLimit);
  // Pace replies at the rate the instrument talks at (off: send at once).
  void SetPacing(bool pace);
  // Take a request only once its bytes would have crossed the line at the rate it came at
  // (the pseudo-terminal hands it over at once); off by default.
  void SetRequestPacing(bool pace) { paceRequests_.store(pace); }
  uint32_t ListeningRate() const;
  // Listen (and answer) at this rate from now on, as an instrument does that took a change
  // of rate whose reply never reached the computer.
  void ListenAt(uint32_t rate);
  // Frames the instrument took (good CRC, its address, heard at its rate), by code.
  int CountOf(uint8_t code) const;
  // Frames it did not hear because they came at another rate.
  int MisheardCount() const { return misheard_.load(); }
  void ResetCounts();
  // The next request with this code is carried out but its reply is lost.
  void LoseReplyTo(uint8_t code) { lose_.store(code); }

 protected:
  FastLinkInstrument(unsigned comNumber, uint8_t lead);

  // The reply payload to a frame the instrument took (state_ is held); false for none.
  virtual bool Answer(uint8_t code, const uint8_t* payload, size_t size,
                      std::vector<uint8_t>& reply) = 0;
  // The identify payload (64 bytes) before the address goes in (state_ is held).
  virtual std::vector<uint8_t> Identity() = 0;
  uint16_t BlockLimitLocked() const { return blockLimit_; }

  Parse ParseFrame(const uint8_t* data, size_t size) override;
  std::vector<uint8_t> HandleFrame(const uint8_t* frame, size_t size) override;

  mutable std::mutex state_;

 private:
  uint8_t lead_;
  uint16_t address_ = 0x2C41;
  uint8_t rateMask_ = 0x80 | 0x08;
  uint16_t blockLimit_ = 256;
  uint32_t rate_ = kDefaultRate;
  bool pace_ = true;
  int counts_[256] = {};
  std::atomic<int> misheard_{0};
  std::atomic<int> lose_{-1};
  std::atomic<bool> paceRequests_{false};
};

}  // namespace simdev
