// Simulated loggers of one product type for the wizard tests: units on pseudo-terminals,
// each holding its own number of readings, and the values they hold.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "tests/devicelib/loggers/type10/type10_test_support.h"
#include "tests/devicelib/loggers/type2/type2_test_support.h"

namespace wiztest {

// One product type's simulated units. Unit n holds its own number of readings, so that
// a downloaded logger tells which unit it came from.
class Rig {
 public:
  virtual ~Rig() = default;
  virtual uint32_t Type() const = 0;
  virtual void Start(unsigned com, int n) = 0;
  virtual size_t Count(int n) const { return 60 + 13 * static_cast<size_t>(n); }
  // What unit n holds, channel by channel, in Celsius for a temperature channel.
  virtual std::vector<std::vector<double>> Expected(int n) const = 0;
  virtual bool IsTemperature(int channel) const = 0;
};

// Type 2: two linear inputs (0 to 100.0 over their codes), a flow and a level.
class Type2Rig : public Rig {
 public:
  uint32_t Type() const override { return 2; }
  void Start(unsigned com, int n) override {
    ASSERT_EQ(SetStoredProfile(type2test::QuickProfile(3), 2, COMM_KIND_SERIAL), 1);
    auto sim = std::make_unique<simdev::Type2Logger>(com);
    sim->SetLineRate(0);
    sim->Reset(simdev::Type2Logger::kF302L301);
    type2test::Channel a = type2test::Linear("Flow", "l/m");
    a.resolution = 12;
    type2test::Channel b = type2test::Linear("Level", "cm", 19);
    b.resolution = 10;
    sim->SetChannels({a, b});
    sim->SetResolution(12);
    std::vector<std::vector<uint32_t>> samples;
    for (size_t i = 0; i < Count(n); ++i) samples.push_back({Code(i, 0, n), Code(i, 1, n)});
    sim->LogSamples(samples);
    sim->SetRecord(11, type2test::ClockBytes(2024, 3, 1, 11, 0, 0));
    sim->SetRecord(10, type2test::ClockBytes(2024, 1, 1, 0, 0, 0));
    sim->Start();
    sims_.push_back(std::move(sim));
  }
  std::vector<std::vector<double>> Expected(int n) const override {
    std::vector<std::vector<double>> out(2);
    for (size_t i = 0; i < Count(n); ++i) {
      out[0].push_back(Linear(Code(i, 0, n), 12));
      out[1].push_back(Linear(Code(i, 1, n), 10));
    }
    return out;
  }
  bool IsTemperature(int) const override { return false; }

 private:
  static uint32_t Code(size_t i, unsigned c, int n) {
    const unsigned bits = c == 0 ? 12 : 10;
    return static_cast<uint32_t>((i * 37 + c * 101 + 5 + static_cast<size_t>(n) * 3) % (1u << bits));
  }
  // 0 to 100.0 over the codes below the reserved top ones, to two decimals.
  static double Linear(uint32_t code, unsigned bits) {
    const double all = (1u << bits) - 1;
    const double max = bits > 8 ? all - (1u << (bits - 8)) : all;
    return std::min(100.0, std::round(code * 100.0 / max * 100) / 100);
  }
  std::vector<std::unique_ptr<simdev::Type2Logger>> sims_;
};

// Type 10: one thermistor channel of sensor code 9 at 10 bits.
class Type10Rig : public Rig {
 public:
  uint32_t Type() const override { return 10; }
  void Start(unsigned com, int n) override {
    ASSERT_EQ(SetStoredProfile(type10test::QuickProfile(10), 10, COMM_KIND_SERIAL), 1);
    auto sim = std::make_unique<simdev::Type10Logger>(com);
    sim->SetLineRate(0);
    simdev::Type10Config c;
    c.serial[3] = static_cast<uint8_t>(0x3C + n);
    c.newestTime = simdev::Type10Logger::Packed(2024, 5, 30, 23, 50, 0);
    std::vector<uint8_t> m = simdev::Type10Logger::MakeMemory(c);
    const bool wrapped = simdev::Type10Logger::LogWords(m, Words(n));
    sim->SetMemory(m);
    sim->SetWrapped(wrapped);
    sim->Start();
    sims_.push_back(std::move(sim));
  }
  std::vector<std::vector<double>> Expected(int n) const override {
    std::vector<std::vector<double>> out(1);
    for (uint16_t w : Words(n)) out[0].push_back(type10test::Celsius(w, 10));
    return out;
  }
  bool IsTemperature(int) const override { return true; }

 private:
  std::vector<uint16_t> Words(int n) const {
    std::vector<uint16_t> words(Count(n));
    for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint16_t>(200 + (i * 37 + static_cast<size_t>(n)) % 700);
    return words;
  }
  std::vector<std::unique_ptr<simdev::Type10Logger>> sims_;
};

}  // namespace wiztest
