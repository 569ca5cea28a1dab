// The oldest data file, "brenic 1.00" (file type code 0x020001), read only: one downloaded
// logger of product type 1 with up to four channels (temperature or humidity), one byte per
// reading and channel, and the calibration series of its humidity sensor.
//
// Layout (little-endian; a counted text is a length byte and at most 20 characters):
//   0  11  "brenic 1.00"                    11   4  channel present flags (channels 0-3)
//   15  4  channel enabled flags            19   4  channel humidity flags
//   23 12  clock: six u16 (year, month, day, hour, minute, second)
//   48  1  interval count                   49   4  u32 V1
//   57  2  battery                          59   1  interval unit (0 s, 1 min, 2 h, 3 days)
//   60 21  counted text: description        81  21  counted text: trip number (digits)
//   144 32 four channel entries: mode, channel parameter, three i16 range values
//   176 1  temperature unit flag (Fahrenheit)
//   179 4  u32 serial, first part           183  2  i16 serial, second part
//   206 2  firmware major and minor         208  2  u16 memory value M
//   210 2  u16 readings per channel N       212     C x N reading bytes (C channels present)
//   then, with a humidity channel: series count S, six u16 calibration header values and S
//   series of 66 bytes (point count, i16 reference in tenths, points of i16 value in tenths
//   and a code byte).
#pragma once

#include <cstdint>
#include <memory>

#include "devicelib/files/older_data_file.h"

class CBrenic100File : public COlderDataFile {
 public:
  CBrenic100File(CConnection* owner, const FILE_SAVE_INFO* settings);
  ~CBrenic100File() override;

  uint32_t GetTypeCode() const override;

 protected:
  bool Load(std::unique_ptr<CDevice>& device, uint32_t cycle) override;
};

struct FileObjectMaker;
std::unique_ptr<CDataFile> MakeBrenic100File(CConnection* connection,
                                             const FILE_SAVE_INFO* settings,
                                             const FileObjectMaker& row);
