// The two forms of a benchmark. The full form is what a person runs, from the release
// build, for the figures. The short form is the test command's check that every benchmark
// still runs and measures what it names (VELMORA_BENCH_SHORT set, bench/short_form.cmake):
// it takes every path of the full form, on a small trip, once, with the simulated devices
// answering as fast as the pseudo-terminal carries their bytes rather than at their line
// rate and the library waiting no longer than a reply takes. Its figures mean nothing.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace benchform {

inline bool Short() {
  static const bool brief = std::getenv("VELMORA_BENCH_SHORT") != nullptr;
  return brief;
}

// `full` in the full form, `brief` in the short one.
template <typename T>
T Pick(T full, T brief) {
  return Short() ? brief : full;
}

// The rate a simulated device is paced at: `baud`, or none (0) in the short form.
inline uint32_t LineRate(uint32_t baud) { return Pick<uint32_t>(baud, 0); }

// The iterations of a benchmark that fixes them: `full`, or one in the short form.
inline int64_t Iterations(int64_t full) { return Pick<int64_t>(full, 1); }

}  // namespace benchform
