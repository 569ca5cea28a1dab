// A sensor channel with a plain linear conversion (value = offset + raw * scale) and a kind
// chosen by the test, for the framework tests that need a channel but not a real sensor.
// It counts its destructions and keeps the arguments of its last conversion.
#pragma once

#include <cstdint>
#include <string>

#include "devicelib/channels/sensor_channel.h"

class StubChannel : public CSensorChannel {
 public:
  StubChannel(CConnection* owner, uint16_t kind, int* destroyed = nullptr)
      : CSensorChannel(owner), kind_(kind), destroyed_(destroyed) {}
  ~StubChannel() override {
    if (destroyed_ != nullptr) ++*destroyed_;
  }

  bool RawToValue(uint16_t*, double& out, uint32_t raw, const ChannelArgs& args) const override {
    lastArgs = args;
    out = offset + raw * scale;
    return true;
  }
  bool BuildDisplayTable(uint8_t*, int32_t&, int16_t) const override { return false; }
  bool ValueToRaw(uint16_t&, uint16_t&, double, uint16_t, bool,
                  const ChannelArgs&) const override {
    return false;
  }
  bool GetFullRange(double&, double&, const ChannelArgs&) const override { return false; }
  bool GetRange(double&, double&, const ChannelArgs&) const override { return false; }
  std::string GetSensorText() const override { return "stub"; }
  uint16_t GetKind() const override { return kind_; }

  double offset = 0.0;
  double scale = 1.0;
  mutable ChannelArgs lastArgs;

 private:
  uint16_t kind_;
  int* destroyed_;
};
