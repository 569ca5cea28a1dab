// Values chosen by product type, as tables instead of switches: each row names the product
// types that share its value (several device families share their channels, timings and
// records). A new product type joins such a table with a row or by adding its number to
// one.
#pragma once

#include <cstddef>
#include <cstdint>

// Up to four product types and their value; the unused type places hold 0, which names no
// product type.
template <typename T>
struct ProductTypeValue {
  uint32_t types[4];
  T value;
};

// True when the list names productType (0 names none).
template <size_t N>
constexpr bool NamesProductType(const uint32_t (&types)[N], uint32_t productType) {
  if (productType == 0) return false;
  for (uint32_t type : types) {
    if (type == productType) return true;
  }
  return false;
}

// The value of the row that names productType, or null.
template <typename T, size_t N>
const T* FindForProductType(const ProductTypeValue<T> (&rows)[N], uint32_t productType) {
  for (const ProductTypeValue<T>& row : rows) {
    if (NamesProductType(row.types, productType)) return &row.value;
  }
  return nullptr;
}

// The value of the row that names productType, or otherwise.
template <typename T, size_t N>
T ValueForProductType(const ProductTypeValue<T> (&rows)[N], uint32_t productType,
                      T otherwise) {
  const T* value = FindForProductType(rows, productType);
  return value != nullptr ? *value : otherwise;
}
