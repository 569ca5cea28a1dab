// What the tests of the fast link's instruments (product types 7 and 15) share: a comm
// profile with quick timing and generous reply windows, and the last frames on the line
// when a test failed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "devicelib/context/comm_profile.h"
#include "tests/devicelib/support/quick_profile.h"
#include "tests/devices/frame_log.h"
#include "tests/support/byte_text.h"
#include "vmapi.h"

namespace fastlinktest {

inline COMM_PROFILE QuickProfile(uint16_t productType, uint16_t retries) {
  COMM_PROFILE p = testsupport::QuickProfile(productType, retries, 400, 60);
  // The port holds a request's rate for a millisecond a byte, also at the fast rates, so
  // that the instrument takes the frame at the rate it went out at.
  p.TxMultiplier = 2;
  return p;
}

// The quick profile for a test of the rate every request goes at: the port also holds
// each request's rate a while after it went out. A pseudo-terminal hands a request to the
// simulator only when the machine gets round to it, and the simulator can tell the rate it
// came at only by the port's setting when it takes it; on a busy machine the port would
// otherwise have moved the line on to the next rate first.
inline COMM_PROFILE HeldRateProfile(uint16_t productType, uint16_t retries) {
  COMM_PROFILE p = QuickProfile(productType, retries);
  p.TxMsgConstant = 100;
  return p;
}

// The last frames of a log, one a line: direction, line rate, the bytes (cut).
inline void PrintLastFrames(const simdev::FrameLog& log, size_t count = 40) {
  const std::vector<simdev::LoggedFrame> frames = log.Frames();
  const size_t from = frames.size() > count ? frames.size() - count : 0;
  for (size_t i = from; i < frames.size(); ++i) {
    const simdev::LoggedFrame& f = frames[i];
    std::string bytes = testsupport::Hex(f.bytes);
    if (bytes.size() > 90) bytes.resize(90);
    std::printf("%s %6u %s\n",
                f.direction == simdev::Direction::ToDevice     ? ">>"
                : f.direction == simdev::Direction::FromDevice ? "<<"
                                                               : "--",
                f.lineRate, bytes.c_str());
  }
}

}  // namespace fastlinktest
