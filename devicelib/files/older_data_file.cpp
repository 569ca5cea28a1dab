/*
 * Wraps a format's Load so that the caller gets either a finished device it then owns, or false
 * with an error recorded, and supplies the read helpers those loads share. LoadDevice clears the
 * error first, because a code still at zero after a failure is what makes it report a corrupt
 * file.
 */
#include "devicelib/files/older_data_file.h"

#include <algorithm>
#include <new>

#include "devicelib/base/connection.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/device/device.h"

COlderDataFile::COlderDataFile(CConnection* owner, const FILE_SAVE_INFO* settings)
    : CDataFile(owner, settings, 0) {}

COlderDataFile::~COlderDataFile() = default;

bool COlderDataFile::LoadDevice(CDevice** device, uint32_t cycle) {
  if (device == nullptr) {
    RecordError(VMAPI_ERR_PARAMETER, nullptr);
    return false;
  }
  *device = nullptr;
  RecordError(0, nullptr);
  std::unique_ptr<CDevice> made;
  bool loaded = false;
  try {
    loaded = Load(made, cycle);
  } catch (const std::bad_alloc&) {
    RecordError(VMAPI_ERR_OUT_OF_MEMORY, nullptr);
    loaded = false;
  }
  if (!loaded) {
    // Every failure names its cause: one that set no code of its own is a file that
    // does not hold what its format says.
    if (RecordedError() == 0) Refuse();
    return false;
  }
  *device = made.release();
  return true;
}

bool COlderDataFile::Refuse() const {
  RecordPathError(VMAPI_ERR_FILE_CORRUPT);
  return false;
}

// Measures by seeking to the end and then returns: at 60 in a 100-byte file it gives 40.
bool COlderDataFile::BytesLeft(uint64_t& left) {
  const uint64_t at = Tell();
  Seek(0, kSeekEnd);
  const uint64_t size = Tell();
  if (!Seek(static_cast<int64_t>(at), kSeekBegin)) return false;
  left = size > at ? size - at : 0;
  return true;
}

// Reads instead of seeking, so the skipped bytes count in the running checksum.
bool COlderDataFile::Skip(uint64_t n) {
  uint8_t chunk[256];
  while (n > 0) {
    const size_t take = static_cast<size_t>(std::min<uint64_t>(n, sizeof chunk));
    if (!Read(chunk, take)) return false;
    n -= take;
  }
  return true;
}

bool COlderDataFile::ReadBytes(std::vector<uint8_t>& out, size_t n) {
  out.assign(n, 0);
  return n == 0 || Read(out.data(), n);
}

bool COlderDataFile::ReadReadings(uint64_t length, uint64_t memory, std::vector<uint8_t>& out) {
  uint64_t left = 0;
  if (!BytesLeft(left)) return false;
  // Checked before the buffer is allocated.
  if (length > left || length > memory) return Refuse();
  return ReadBytes(out, static_cast<size_t>(length));
}

int32_t COlderDataFile::RecordedError() const {
  CConnection* owner = Owner();
  // Without a usable connection the code is kept per thread.
  return IsBadConnection(owner) ? GetThreadLastError() : owner->Error().Code();
}
