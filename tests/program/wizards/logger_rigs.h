// Simulated loggers of the product types the library serves besides types 13 and 14,
// for the wizard tests: each rig starts units of its type on COM ports, unit n holding
// its own number of readings, and says what each unit holds.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/devicelib/loggers/type1/a5_test_support.h"
#include "tests/devicelib/loggers/type10/type10_test_support.h"
#include "tests/devicelib/loggers/type2/type2_test_support.h"
#include "tests/devicelib/loggers/type4/type4_test_support.h"
#include "tests/devicelib/support/test_type_product.h"
#include "tests/program/document/document_test_support.h"
#include "tests/program/wizards/type2_inputs.h"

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

// The loggers of the 0xA5 family and its sibling: unit n's simulator, so that a test can
// change what the logger reads now.
class A5Rig : public Rig {
 public:
  simdev::A5Logger& Sim(int n) { return *sims_.at(static_cast<size_t>(n)); }

 protected:
  std::vector<std::unique_ptr<simdev::A5Logger>> sims_;
};

// A maker of R's rigs for a table of cases.
template <typename R, typename Base = Rig>
std::function<std::unique_ptr<Base>()> MakeRig() {
  return [] { return std::make_unique<R>(); };
}

// Types 1 and 3: thermistor table D on every channel.
class Type1Rig : public A5Rig {
 public:
  uint32_t Type() const override { return 1; }
  void Start(unsigned com, int n) override {
    ASSERT_TRUE(a5test::UseQuickProfiles());
    auto sim = std::make_unique<simdev::A5Logger>(com, simdev::A5Type1Layout(2, 2, 0, 8192, 0x1F00));
    sim->SetLineRate(0);
    a5test::Bytes m(8192, 0);
    const uint8_t serial[4] = {0x07, 0x21, 0x04, static_cast<uint8_t>(0x56 + n)};
    std::memcpy(m.data(), serial, 4);
    m[4] = 5;      // minutes
    m[12] = 0x83;  // logging, both channels
    m[16] = 0x99;  // thermistor D on both
    m[20] = 30;
    a5test::PutBE(m, 9, 3, a5test::Minutes(2020, 2024, 7, 1, 6, 0));
    a5test::PutBE(m, 61, 2, 0x1F00);
    m[64] = 0xFF;
    sim->LogReadings(m, Codes(n));
    sim->SetMemory(m);
    sim->Start();
    sims_.push_back(std::move(sim));
  }
  std::vector<std::vector<double>> Expected(int n) const override {
    std::vector<std::vector<double>> out(2);
    for (const auto& set : Codes(n))
      for (int c = 0; c < 2; ++c) out[static_cast<size_t>(c)].push_back(a5test::TableDCelsius(set[static_cast<size_t>(c)]));
    return out;
  }
  bool IsTemperature(int) const override { return true; }

 private:
  std::vector<std::vector<uint8_t>> Codes(int n) const {
    std::vector<std::vector<uint8_t>> codes(Count(n));
    for (size_t i = 0; i < codes.size(); ++i)
      codes[i] = {static_cast<uint8_t>(30 + (i * 7 + static_cast<size_t>(n)) % 100), static_cast<uint8_t>(200 - i % 90)};
    return codes;
  }
};

// A one-channel logger of the 0xA5 family or its sibling (types 3 and 4) with table D codes,
// its clock on the morning after its latest reading.
class OneChannelA5Rig : public A5Rig {
 public:
  std::vector<std::vector<double>> Expected(int n) const override {
    std::vector<std::vector<double>> out(1);
    for (uint8_t c : Codes(n)) out[0].push_back(a5test::TableDCelsius(c));
    return out;
  }
  bool IsTemperature(int) const override { return true; }

 protected:
  // Logs unit n's codes into the memory and starts the logger on com.
  void Launch(unsigned com, const simdev::A5Layout& layout, a5test::Bytes memory, uint32_t startMinutes, int n) {
    ASSERT_TRUE(a5test::UseQuickProfiles());
    auto sim = std::make_unique<simdev::A5Logger>(com, layout);
    sim->SetLineRate(0);
    std::vector<std::vector<uint8_t>> sets;
    for (uint8_t c : Codes(n)) sets.push_back({c});
    sim->LogReadings(memory, sets);
    sim->SetMemory(memory);
    sim->SetClock(a5test::Minutes(2020, 2024, 5, 2, 9, 0), 12);
    sim->SetStart(startMinutes);
    sim->Start();
    sims_.push_back(std::move(sim));
  }

 private:
  std::vector<uint8_t> Codes(int n) const {
    std::vector<uint8_t> codes(Count(n));
    for (size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<uint8_t>(30 + (i * 11 + static_cast<size_t>(n)) % 190);
    return codes;
  }
};

class Type3Rig : public OneChannelA5Rig {
 public:
  uint32_t Type() const override { return 3; }
  void Start(unsigned com, int n) override {
    a5test::Type3Header h;
    h.serial[3] = static_cast<uint8_t>(0xD7 + n);
    h.latestMinutes = a5test::Minutes(2020, 2024, 5, 1, 18, 0);
    h.startMinutes = a5test::Minutes(2020, 2024, 4, 1, 0, 0);
    Launch(com, simdev::A5Type3Layout(2), a5test::Type3Memory(h), h.startMinutes, n);
  }
};

// Type 4: unit 0 of firmware 1.3, unit 1 of firmware 2.1 (another header layout and a
// larger readings area).
class Type4Rig : public OneChannelA5Rig {
 public:
  uint32_t Type() const override { return 4; }
  void Start(unsigned com, int n) override {
    const type4test::Map& map = type4test::kMaps[n == 0 ? 3 : 5];
    const simdev::A5Layout layout = type4test::LayoutOf(map);
    type4test::Header h;
    h.serial[3] = static_cast<uint8_t>(0x2C + n);
    h.latestMinutes = a5test::Minutes(2020, 2024, 5, 1, 18, 0);
    Launch(com, layout, type4test::MemoryOf(map, h, layout.memorySize), h.startMinutes, n);
  }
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

// Type 10: one thermistor channel of sensor code 9 at 10 bits, unless `shape` changes the
// units' configuration.
class Type10Rig : public Rig {
 public:
  explicit Type10Rig(std::function<void(simdev::Type10Config&)> shape = {}) : shape_(std::move(shape)) {}
  uint32_t Type() const override { return 10; }
  void Start(unsigned com, int n) override {
    ASSERT_EQ(SetStoredProfile(type10test::QuickProfile(10), 10, COMM_KIND_SERIAL), 1);
    auto sim = std::make_unique<simdev::Type10Logger>(com);
    sim->SetLineRate(0);
    Load(*sim, n);
    sim->Start();
    sims_.push_back(std::move(sim));
  }
  // Unit n takes the place of the first unit started, on its port.
  void Swap(int n) { Load(*sims_.front(), n); }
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
  void Load(simdev::Type10Logger& sim, int n) const {
    simdev::Type10Config c;
    c.serial[3] = static_cast<uint8_t>(0x3C + n);
    c.newestTime = simdev::Type10Logger::Packed(2024, 5, 30, 23, 50, 0);
    if (shape_) shape_(c);
    std::vector<uint8_t> m = simdev::Type10Logger::MakeMemory(c);
    const bool wrapped = simdev::Type10Logger::LogWords(m, Words(n));
    sim.SetMemory(m);
    sim.SetWrapped(wrapped);
  }
  std::function<void(simdev::Type10Config&)> shape_;
  std::vector<std::unique_ptr<simdev::Type10Logger>> sims_;
};

// The test-only product type: one linear channel, reading n holds the value n.
class TestTypeRig : public Rig {
 public:
  uint32_t Type() const override { return testtype::kTypeA; }
  void Start(unsigned com, int n) override {
    if (!types_) types_ = std::make_unique<testtype::RegisterTestTypes>();
    auto sim = std::make_unique<testtype::Sim>(testtype::kLeadA, com);
    sim->SetMemory(testtype::Sim::MakeMemory("TT00012" + std::to_string(n), "", Count(n)));
    sim->Start();
    sims_.push_back(std::move(sim));
  }
  std::vector<std::vector<double>> Expected(int n) const override {
    std::vector<std::vector<double>> out(1);
    for (size_t i = 0; i < Count(n); ++i) out[0].push_back(static_cast<double>(i % 256));
    return out;
  }
  bool IsTemperature(int) const override { return false; }

 private:
  std::unique_ptr<testtype::RegisterTestTypes> types_;
  std::vector<std::unique_ptr<testtype::Sim>> sims_;
};

}  // namespace wiztest
