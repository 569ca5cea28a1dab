// What a device's reads of one of its areas asked for more or less than once: the reads are
// ranges [from, to) of the area's offsets, as a simulated device logs them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace readonce {

// Where the reads of an area of `size` bytes did not ask for each byte once: "" when they
// did.
inline std::string NotReadOnce(const std::vector<std::pair<size_t, size_t>>& reads, size_t size) {
  std::vector<int> counts(size, 0);
  std::string out;
  for (const auto& [from, to] : reads) {
    if (to > size) out += "[" + std::to_string(from) + ", " + std::to_string(to) + ") reaches past the area; ";
    for (size_t at = from; at < std::min(to, size); ++at) ++counts[at];
  }
  for (size_t at = 0; at < size;) {
    size_t end = at;
    while (end < size && counts[end] == counts[at]) ++end;
    if (counts[at] != 1) {
      out += "[" + std::to_string(at) + ", " + std::to_string(end) + ") read " + std::to_string(counts[at]) + " times; ";
    }
    at = end;
  }
  return out;
}

}  // namespace readonce
