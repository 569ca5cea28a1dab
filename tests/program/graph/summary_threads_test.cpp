// The summaries of a long trip's sensors are made side by side on helper threads. When
// memory runs short there, or a helper cannot be started, the calling thread makes what
// is missing: the program never ends over it, and every summary holds its own series.
//
// Memory runs short through this program's own allocation functions, which fail the
// allocations a test asks them to.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "devicelib/include/vmapi_records.h"
#include "program/graph/series_summary.h"

namespace {

// What the allocation functions fail: the allocation that counts `countdown` down to 0
// on the thread that set it, and every allocation on the other threads while
// `othersFail` is set.
thread_local long countdown = 0;
thread_local bool armingThread = false;
std::atomic<bool> othersFail{false};
std::atomic<int> failures{0};

void* Allocate(std::size_t size, std::size_t alignment = 0) noexcept {
  const bool fail = (countdown > 0 && --countdown == 0) || (!armingThread && othersFail.load());
  if (fail) {
    failures.fetch_add(1);
    return nullptr;
  }
  if (size == 0) size = 1;
  if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
  return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

void* AllocateOrThrow(std::size_t size, std::size_t alignment = 0) {
  void* p = Allocate(size, alignment);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

// While it lives, allocations fail as set; the test thread is the one that made it.
class FailingAllocations {
 public:
  FailingAllocations() {
    armingThread = true;
    failures = 0;
  }
  ~FailingAllocations() {
    othersFail = false;
    countdown = 0;
    armingThread = false;
  }
  FailingAllocations(const FailingAllocations&) = delete;
  FailingAllocations& operator=(const FailingAllocations&) = delete;

  void NthOnThisThread(long n) { countdown = n; }
  void AllOnOtherThreads() { othersFail = true; }
  int Failures() const { return failures.load(); }
};

// Readings of several sensors, enough of them for the summaries to be made on helper
// threads, and the summary of each made on this thread alone.
struct Trip {
  std::vector<std::vector<READING_ENTRY>> sensors;
  std::vector<CSeriesReadings> readings;
  std::vector<std::unique_ptr<CSeriesSummary>> alone;

  Trip() {
    std::mt19937 random(5);
    std::uniform_real_distribution<double> value(-40, 60);
    for (int s = 0; s < 6; ++s) {
      std::vector<READING_ENTRY>& entries = sensors.emplace_back(200000 + 3000 * s);
      for (READING_ENTRY& entry : entries) {
        entry.value = value(random);
        const unsigned pick = random() % 61;
        entry.status = pick == 0 ? 0xC000 : pick == 1 ? 0x0080 : pick == 2 ? 0x0100 : 0;
      }
    }
    for (const auto& entries : sensors) {
      readings.push_back({entries.data(), static_cast<uint32_t>(entries.size())});
      alone.push_back(std::make_unique<CSeriesSummary>(entries.data(), static_cast<uint32_t>(entries.size())));
    }
  }

  // Every summary there, and each as the one made alone.
  void ExpectMade(const std::vector<std::shared_ptr<const CSeriesSummary>>& made) const {
    ASSERT_EQ(made.size(), sensors.size());
    std::mt19937 random(9);
    for (size_t s = 0; s < made.size(); ++s) {
      SCOPED_TRACE(s);
      ASSERT_NE(made[s], nullptr);
      const CSeriesSummary& mine = *alone[s];
      EXPECT_EQ(made[s]->Count(), mine.Count());
      EXPECT_EQ(made[s]->DewPoints(), mine.DewPoints());
      EXPECT_EQ(made[s]->Marked(), mine.Marked());
      std::uniform_int_distribution<uint32_t> index(0, mine.Count() - 1);
      for (int k = 0; k < 40; ++k) {
        uint32_t a = index(random), b = index(random);
        if (a > b) std::swap(a, b);
        double low = 0, high = 0, mineLow = 0, mineHigh = 0;
        EXPECT_EQ(made[s]->MinMax(a, b, low, high), mine.MinMax(a, b, mineLow, mineHigh));
        EXPECT_EQ(low, mineLow) << a << ".." << b;
        EXPECT_EQ(high, mineHigh) << a << ".." << b;
      }
    }
  }
};

TEST(SummariesOnThreads, HelpersThatRunOutOfMemoryLeaveTheirSeriesToTheCallingThread) {
  const Trip trip;
  std::vector<std::shared_ptr<const CSeriesSummary>> made;
  int failed = 0;
  {
    FailingAllocations failing;
    failing.AllOnOtherThreads();
    made = MakeSeriesSummaries(trip.readings);
    failed = failing.Failures();
  }
  trip.ExpectMade(made);
  if (failed == 0) GTEST_SKIP() << "one processor: no helper thread was started";
}

// Each of the calling thread's allocations fails in turn: the first ones are the result's
// and those that start the helpers, then those of the summaries it makes itself while the
// helpers work. A summary the caller cannot make is its failure (bad_alloc); anything else
// gives every summary.
TEST(SummariesOnThreads, AHelperThatCannotStartOrACallerOutOfMemoryNeverEndsTheProgram) {
  const Trip trip;
  for (long n = 1; n <= 16; ++n) {
    SCOPED_TRACE(n);
    std::vector<std::shared_ptr<const CSeriesSummary>> made;
    bool threw = false;
    {
      FailingAllocations failing;
      failing.NthOnThisThread(n);
      try {
        made = MakeSeriesSummaries(trip.readings);
      } catch (const std::bad_alloc&) {
        threw = true;
      }
    }
    if (!threw) trip.ExpectMade(made);
  }
}

}  // namespace

// The program's allocation functions, over malloc and free (so that the sanitizers see
// every block), failing as the test sets.
#define VELMORA_ALLOCATION __attribute__((visibility("default")))

VELMORA_ALLOCATION void* operator new(std::size_t size) { return AllocateOrThrow(size); }
VELMORA_ALLOCATION void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
VELMORA_ALLOCATION void* operator new(std::size_t size, std::align_val_t alignment) {
  return AllocateOrThrow(size, static_cast<std::size_t>(alignment));
}
VELMORA_ALLOCATION void* operator new[](std::size_t size, std::align_val_t alignment) {
  return AllocateOrThrow(size, static_cast<std::size_t>(alignment));
}
VELMORA_ALLOCATION void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
VELMORA_ALLOCATION void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
VELMORA_ALLOCATION void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<std::size_t>(alignment));
}
VELMORA_ALLOCATION void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<std::size_t>(alignment));
}
VELMORA_ALLOCATION void operator delete(void* p) noexcept { std::free(p); }
VELMORA_ALLOCATION void operator delete[](void* p) noexcept { std::free(p); }
VELMORA_ALLOCATION void operator delete(void* p, std::size_t) noexcept { std::free(p); }
VELMORA_ALLOCATION void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
VELMORA_ALLOCATION void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
VELMORA_ALLOCATION void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
VELMORA_ALLOCATION void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
VELMORA_ALLOCATION void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
VELMORA_ALLOCATION void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
VELMORA_ALLOCATION void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
VELMORA_ALLOCATION void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
VELMORA_ALLOCATION void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
