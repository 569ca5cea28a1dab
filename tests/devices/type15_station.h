// A simulated base station of product type 15: the fast link's line
// (fast_link_instrument.h) with lead byte 0x54.
//
// Commands besides the link's own:
//   A0 identify           -> 64 bytes: 0 firmware minor (BCD), 1 major (BCD), 2-5 serial,
//                            9 band code (1 916 MHz, 2 868 MHz, 3 433 MHz), 10-11 address,
//                            12-15 identity word, 24-25 a value, 28 status (bit 5: battery
//                            low), 37-41 password state and characters
//   A2 read settings      -> flags (bit 7 Fahrenheit), flags 2, values 1-3, 0, description
//                            length, description
//   B4 read clock         -> 12 bytes of its clock (not decoded by the library)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/devices/fast_link_instrument.h"

namespace simdev {

class Type15Station final : public FastLinkInstrument {
 public:
  static constexpr uint8_t kLead = 0x54;

  // Firmware 2.05 on 868 MHz, serial 0x87654321, "Cold store" as its description.
  explicit Type15Station(unsigned comNumber = 0);
  ~Type15Station() override { Stop(); }

  void SetIdentityByte(size_t offset, uint8_t value);
  void SetDescription(const std::string& text);

 protected:
  bool Answer(uint8_t code, const uint8_t* p, size_t n, std::vector<uint8_t>& reply) override;
  std::vector<uint8_t> Identity() override;

 private:
  uint8_t identity_[64] = {};
  std::vector<uint8_t> settings_;
};

}  // namespace simdev
