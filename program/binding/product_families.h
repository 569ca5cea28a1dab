// The product families by product type: their names' string ids and their small
// pictures in lists (the product image list).
#pragma once

#include <QIcon>
#include <QImage>

#include <cstdint>
#include <vector>

// The string id of a product family's name (14200 to 14213; 14200 for an unknown type).
uint32_t GetProductFamilyNameId(uint32_t productType);

// The pictures of the product families, 16 (device-independent) pixels square: first the
// general pictures (a device, then the sensor kinds at their list positions 1 to 5,
// UnitBitToListPosition), then, from the base index on, one per family, then three overlay
// pictures. The display module's bitmaps 144, 143 and 302 (strips of 16-pixel pictures, magenta
// transparent) give them when it has them; otherwise the program draws its own.
class CBrenicImageList {
 public:
  static constexpr int kImageSize = 16;
  static constexpr int kGeneralImages = 6;
  static constexpr int kFamilyImages = 10;

  int Count() const;
  int BaseIndex() const;
  QImage Image(int index) const;
  QIcon Icon(int index) const;
  // The picture of a product type's family: the base index plus 1 to 9 by family; 0 for
  // any other type.
  int GetProductImageIndex(uint32_t productType) const;

 private:
  void Build() const;
  mutable std::vector<QImage> images_;
  mutable int base_ = 0;
};
