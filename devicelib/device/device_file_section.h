// The device section of a data file: what CDevice::SaveToFile writes into a data-file
// stream and CDevice::LoadFromFile reads back to rebuild a device without its hardware.
// The operations are members of CDevice, defined in device_file_section.cpp; this header
// holds the layout they share with the file formats that skip over a section.
//
// Layout (little-endian, every byte counted in the stream's running checksum):
//   0    u32   section version word (0)
//   4    u16   device status flag
//   6    u16   firmware major, minor, sub code (0 without a model)
//   12   u16   secondary major, minor, sub code
//   18   16    serial text, zero-padded
//   34   128   description text, zero-padded
//   162  u16   year of the first reading, then month, day, hour, minute, second (u8 each)
//   169  u32   sample interval (seconds)
//   173  u32   number of stored readings
//   177  u16   readings-record flags
//   179  5     zero
//   184  n     product-model image data
//   ...  m     the device memory image
//   ...  u32   custom-data size, then the custom-data bytes
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t kDeviceSectionVersion = 0;
inline constexpr size_t kDeviceSectionSerialSize = 16;
inline constexpr size_t kDeviceSectionDescriptionSize = 128;
// Bytes from the section start to the model image data.
inline constexpr size_t kDeviceSectionHeadSize = 184;
// The bytes behind the status flag that a device rebuild skips (offsets 6 to 183).
inline constexpr size_t kDeviceSectionSkippedSize = kDeviceSectionHeadSize - 6;

// The largest custom-data block a section may carry. The caller's block is a settings
// record of a few hundred bytes; a larger size read from a file means the file is
// damaged, and is refused before anything is allocated.
inline constexpr uint32_t kMaxCustomDataSize = 1u << 20;
