#include "tests/devices/type15_station.h"

namespace simdev {

Type15Station::Type15Station(unsigned comNumber) : FastLinkInstrument(comNumber, kLead) {
  identity_[0] = 0x05;  // firmware 2.05
  identity_[1] = 0x02;
  identity_[2] = 0x21;  // serial 8765-4321
  identity_[3] = 0x43;
  identity_[4] = 0x65;
  identity_[5] = 0x87;
  identity_[9] = 2;     // 868 MHz
  identity_[12] = 0x0F;
  identity_[24] = 36;
  SetDescription("Cold store");
}

void Type15Station::SetIdentityByte(size_t offset, uint8_t value) {
  std::lock_guard<std::mutex> lock(state_);
  if (offset < sizeof identity_) identity_[offset] = value;
}

void Type15Station::SetDescription(const std::string& text) {
  std::lock_guard<std::mutex> lock(state_);
  settings_ = {0, 0, 10, 30, 200, 0, static_cast<uint8_t>(text.size())};
  settings_.insert(settings_.end(), text.begin(), text.end());
}

std::vector<uint8_t> Type15Station::Identity() {
  return std::vector<uint8_t>(identity_, identity_ + sizeof identity_);
}

bool Type15Station::Answer(uint8_t code, const uint8_t*, size_t, std::vector<uint8_t>& reply) {
  switch (code) {
    case 0xA2: reply = settings_; return true;
    case 0xB4: reply.assign(12, 0); return true;
    default: return false;
  }
}

}  // namespace simdev
