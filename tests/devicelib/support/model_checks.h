// What the tests of the product models share: blocks of memory the test lays out, the
// fields and numbers of a logger's bytes as the tests read them, and the checks of a
// model's capability answers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <span>

#include "devicelib/base/mem_block.h"
#include "devicelib/product/capabilities.h"
#include "devicelib/product/product_model.h"
#include "tests/support/byte_text.h"

namespace modeltest {

using testsupport::Bytes;

// A block of key holding bytes from address on.
inline CMemBlock BlockOf(int32_t key, uint32_t address, const Bytes& bytes) {
  CMemBlock block;
  block.SetData(bytes.data(), bytes.size());
  block.SetRange(key, address, static_cast<int32_t>(bytes.size()));
  return block;
}

inline Bytes BytesOf(const CMemBlock& block) {
  return Bytes(block.GetDataAt(0), block.GetDataAt(0) + block.PayloadLength());
}

// The position of a mask's lowest bit: a field under it is shifted down by this much.
inline int MaskShift(uint8_t mask) {
  int s = 0;
  while (s < 7 && (mask & (1u << s)) == 0) ++s;
  return s;
}

inline uint32_t BigEndian(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | p[i];
  return v;
}

// The record a time parameter of the 0xA5 family reads as and is written from.
struct TimeRecord {
  uint16_t seconds;
  uint16_t zero;
  uint32_t minutes;
};
static_assert(sizeof(TimeRecord) == 8);

// Every row of a table of fixed answers is the model's answer, asked with a place for the
// value (which holds the row's value after) and without one.
inline void ExpectAnswersOfRows(const CProductModel& model, std::span<const CapabilityRow> rows) {
  for (const CapabilityRow& row : rows) {
    SCOPED_TRACE(testing::Message() << "capability " << row.code);
    EXPECT_EQ(model.GetCapability(row.code, nullptr), row.answer);
    uint8_t out[8];
    std::memset(out, 0xA5, sizeof out);
    EXPECT_EQ(model.GetCapability(row.code, out), row.answer);
    uint16_t u16 = 0;
    uint32_t u32 = 0;
    double real = 0;
    switch (row.value) {
      case CapabilityValue::kNone: break;
      case CapabilityValue::kU16:
        std::memcpy(&u16, out, 2);
        EXPECT_EQ(u16, row.data);
        break;
      case CapabilityValue::kU32:
        std::memcpy(&u32, out, 4);
        EXPECT_EQ(u32, row.data);
        break;
      case CapabilityValue::kDouble:
        std::memcpy(&real, out, 8);
        EXPECT_DOUBLE_EQ(real, row.real);
        break;
    }
  }
}

// The model's one password: password 0 covers levels 1 and 2, and no other password exists.
inline void ExpectOnePasswordOfBothLevels(const CProductModel& model) {
  uint16_t password = 0;
  EXPECT_TRUE(model.GetCapability(kCapPasswordProtectable, &password));
  EXPECT_EQ(password, 3);
  password = 1;
  EXPECT_FALSE(model.GetCapability(kCapPasswordProtectable, &password));
}

}  // namespace modeltest
