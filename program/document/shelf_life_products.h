// The shelf-life product table: 83 fruits, vegetables and cut flowers with their storage
// life, ideal temperature range, highest freezing point and the quadratic rate at which
// they age with the temperature. The row number is the product index the settings store;
// any index outside 0 to 82 means that no product is chosen.
#pragma once

#include <cstdint>

struct CShelfLifeProduct {
  const char* name;
  uint16_t group;  // 0 fruits, 1 vegetables, 2 cut flowers
  uint16_t minDays;
  uint16_t maxDays;
  double idealLow;   // Celsius
  double idealHigh;  // Celsius
  double freezing;   // highest freezing point, Celsius; exactly 1.0 means none
  double a;          // ageing rate at T: a T^2 + b T + c
  double b;
  double c;

  bool HasFreezingPoint() const { return freezing != 1.0; }
  double Rate(double celsius) const { return a * celsius * celsius + b * celsius + c; }
};

inline constexpr int kShelfLifeProductCount = 83;

// Row `index`; null for any index outside 0 to 82.
const CShelfLifeProduct* GetShelfLifeProduct(int index);
