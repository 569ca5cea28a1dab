// Comm profiles: the built-in table, the exports, their storage and the adaptation of a
// profile to another baud rate.
#include "devicelib/context/comm_profile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "devicelib/base/library_names.h"
#include "devicelib/context/library_context.h"
#include "tests/devicelib/support/library_store_fixture.h"
#include "vmapi_library.h"

namespace {

using CommProfileTest = LibraryStoreTest;

// The exports refuse a zero first argument, so valid calls pass this non-zero one.
constexpr intptr_t kReserved = 1;

// The record is filled with 0xEE before the call, so a field the export leaves unwritten shows up
// as a wrong value instead of a chance zero.
COMM_PROFILE Profile(uint32_t type) {
  COMM_PROFILE p;
  std::memset(&p, 0xEE, sizeof p);
  EXPECT_EQ(1, GetCommProfile(kReserved, &p, type, 1, 0)) << type;
  return p;
}

// Compares whole records, so a change in a field that no test names is caught too.
bool SameBytes(const COMM_PROFILE& a, const COMM_PROFILE& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// ---- The built-in profiles, typed in by hand ---------------------------------------

struct TimingRow {
  // Product types that share the row. Find returns the first row listing a type, so each type from
  // 1 to 15 belongs in exactly one row of a table.
  std::vector<uint32_t> types;
  // The rows below are filled by position, so this order must match theirs. For type 1 that reads
  // 6 retries, TxDelay 16, TxIncrement 3, TxMultiplier 16, RxDelay 35 and so on.
  uint16_t retry, txDelay, txIncrement, txMultiplier, rxDelay, rxIncrement, rxMultiplier,
      rxMsgIncrement, postMessage, retryDelay, retryIncrement;
  uint32_t rxMaxIdle;
};
const TimingRow kTimings[] = {
    {{1, 3, 4}, 6, 16, 3, 16, 35, 3, 25, 3, 50, 0, 10, 200},
    {{2, 8}, 3, 0, 0, 3, 30, 0, 3, 0, 40, 3, 0, 120},
    {{10}, 4, 0, 0, 2, 40, 0, 4, 0, 25, 4, 0, 300},
    {{12, 13, 14}, 6, 0, 0, 3, 35, 0, 4, 0, 50, 0, 0, 200},
    {{5, 7, 9, 11, 15}, 3, 0, 0, 2, 30, 0, 2, 0, 25, 3, 0, 40},
    {{6}, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

struct DelayRun {
  // Both ends are inclusive; a single entry has first equal to last.
  uint16_t first, last, value;
};
struct DelayRow {
  std::vector<uint32_t> types;
  // The count is independent of how far the runs reach: type 1 has a count of 10, yet its entries
  // 10 to 126 hold 250.
  uint16_t count;
  std::vector<DelayRun> runs;  // applied in order over zeros
  uint16_t wakeup;
};
// The order of the runs matters where they overlap. For type 2 the run from 16 to 126 writes 2,
// and the later single runs then put 120 into entries 20, 25, 36 and 40; the other way round those
// four would be lost.
const DelayRow kDelays[] = {
    {{1},
     10,
     {{0, 0, 750},
      {1, 2, 260},
      {3, 4, 360},
      {5, 5, 950},
      {6, 6, 260},
      {7, 8, 360},
      {9, 9, 950},
      {10, 126, 250}},
     0},
    {{3, 4},
     10,
     {{0, 2, 260}, {3, 4, 360}, {5, 5, 750}, {6, 6, 260}, {7, 8, 360}, {9, 126, 260}},
     0},
    {{2},
     44,
     {{0, 13, 140},
      {14, 14, 160},
      {15, 15, 100},
      {16, 126, 2},
      {20, 20, 120},
      {25, 25, 120},
      {36, 36, 120},
      {40, 40, 120}},
     1},
    {{5, 9, 11}, 14, {{0, 13, 200}}, 0},
    {{7}, 25, {{0, 24, 350}, {9, 9, 400}}, 0},
    {{10}, 8, {{0, 7, 400}}, 100},
    {{12, 13, 14}, 3, {{0, 0, 150}, {1, 1, 250}, {2, 2, 150}}, 500},
    {{15}, 22, {{0, 21, 350}}, 0},
    {{6, 8}, 0, {}, 0},
};

// Indexed by product type. Types start at 1, so entry 0 is only a filler.
const uint32_t kDefaultBaud[16] = {0,    1200, 4800, 1200, 1200, 9600, 4800, 9600,
                                   9600, 9600, 9600, 9600, 2400, 2400, 2400, 9600};

// Serves both tables, since their rows each have a types list. A missing type is recorded as a
// failure, and the first row is returned so that the caller still holds a valid reference.
template <typename Rows>
const auto& Find(const Rows& rows, uint32_t type) {
  for (const auto& row : rows) {
    if (std::find(row.types.begin(), row.types.end(), type) != row.types.end()) return row;
  }
  ADD_FAILURE() << "no row for type " << type;
  return rows[0];
}

// Checks every type against the hand-typed rows, so a change to a built-in value has to be made
// here as well.
TEST_F(CommProfileTest, BuiltInProfilesFieldByField) {
  for (uint32_t type = 1; type <= 15; ++type) {
    SCOPED_TRACE(type);
    const COMM_PROFILE p = Profile(type);
    const TimingRow& t = Find(kTimings, type);
    EXPECT_EQ(1u, p.ConnectionKind);
    EXPECT_EQ(t.retry, p.RetryCount);
    EXPECT_EQ(t.txDelay, p.TxDelay);
    EXPECT_EQ(t.txIncrement, p.TxIncrement);
    EXPECT_EQ(t.txMultiplier, p.TxMultiplier);
    EXPECT_EQ(0u, p.TxMsgConstant);
    EXPECT_EQ(0u, p.TxMsgIncrement);
    EXPECT_EQ(t.rxDelay, p.RxDelay);
    EXPECT_EQ(t.rxIncrement, p.RxIncrement);
    EXPECT_EQ(t.rxMultiplier, p.RxMultiplier);
    EXPECT_EQ(t.rxMsgIncrement, p.RxMsgIncrement);
    EXPECT_EQ(0u, p.PreMessageDelay);
    EXPECT_EQ(t.postMessage, p.PostMessageDelay);
    EXPECT_EQ(t.retryDelay, p.RetryDelay);
    EXPECT_EQ(t.retryIncrement, p.RetryIncrement);
    EXPECT_EQ(30u, p.StartupDelay);
    EXPECT_EQ(0u, p.reserved1);
    EXPECT_EQ(t.rxMaxIdle, p.RxMaxIdlePeriod);
    EXPECT_EQ(kDefaultBaud[type], p.BaudRate);
    // The rate export must agree with the rate in the profile, as callers can ask for either.
    EXPECT_EQ(kDefaultBaud[type], GetDefaultBaudRate(type, 1));
    EXPECT_EQ(8u, p.DataBits);
    EXPECT_EQ(0u, p.StopBits);
    EXPECT_EQ(0u, p.Parity);
    EXPECT_EQ(0u, p.reserved2);

    const DelayRow& d = Find(kDelays, type);
    EXPECT_EQ(d.count, p.Tx2RxDelayCount);
    EXPECT_EQ(d.wakeup, p.WakeupDelay);
    // The expected list starts as zeros, so entries that no run covers are expected to be 0. Type
    // 10 has one run, 0 to 7, and must show 0 from entry 8 on.
    uint16_t want[COMM_PROFILE_DELAYS] = {};
    // std::fill stops before its end pointer, hence the + 1 on the inclusive last index.
    for (const DelayRun& r : d.runs) std::fill(want + r.first, want + r.last + 1, r.value);
    // All entries are compared, not just those within the count, because a caller may raise the
    // count and so bring the later ones into use.
    for (size_t i = 0; i < COMM_PROFILE_DELAYS; ++i)
      EXPECT_EQ(want[i], p.Tx2RxDelay[i]) << "entry " << i;
  }
  // A spot check of product type 3.
  const COMM_PROFILE p3 = Profile(3);
  EXPECT_EQ(1200u, p3.BaudRate);
  EXPECT_EQ(6u, p3.RetryCount);
  EXPECT_EQ(750u, p3.Tx2RxDelay[5]);
}

TEST_F(CommProfileTest, InvalidPairsChangeNothing) {
  struct Case {
    intptr_t reserved;
    uint32_t type;
    uint32_t kind;
  };
  // 0x10001 has 1 in its low 16 bits, so a type cut to 16 bits would wrongly pass as product type
  // 1.
  const Case cases[] = {{kReserved, 0, 1}, {kReserved, 16, 1}, {kReserved, 0x10001, 1},
                        {kReserved, 1, 0}, {kReserved, 1, 2},  {0, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.reserved << "/" << c.type << "/" << c.kind);
    COMM_PROFILE record;
    // The pattern makes any write to the record visible: a refused call must not even clear it.
    std::memset(&record, 0x5A, sizeof record);
    const COMM_PROFILE before = record;
    EXPECT_EQ(0, GetCommProfile(c.reserved, &record, c.type, c.kind, 0));
    EXPECT_TRUE(SameBytes(before, record));
    EXPECT_EQ(0, RestoreCommProfileDefaults(c.reserved, c.type, c.kind, 0));
    // GetDefaultBaudRate takes no reserved argument, so the case with the zero one is a valid pair
    // here and would return a rate.
    if (c.reserved != 0) {
      EXPECT_EQ(0u, GetDefaultBaudRate(c.type, c.kind));
    }
  }
  EXPECT_EQ(0, GetCommProfile(kReserved, nullptr, 1, 1, 0));

  // A profile of kind 2, a type out of range, a null profile, a zero reserved value.
  const COMM_PROFILE original = Profile(1);
  COMM_PROFILE changed = original;
  // A value unlike the built-in 6, so that a call that was wrongly accepted would show in the
  // table and in the store.
  changed.RetryCount = 99;
  changed.ConnectionKind = 2;
  EXPECT_EQ(0, SetCommProfile(kReserved, &changed, 1));
  // The kind is made valid again so that the next refusals can come only from the type, the
  // reserved value or the null pointer.
  changed.ConnectionKind = 1;
  EXPECT_EQ(0, SetCommProfile(kReserved, &changed, 16));
  EXPECT_EQ(0, SetCommProfile(kReserved, &changed, 0));
  EXPECT_EQ(0, SetCommProfile(0, &changed, 1));
  EXPECT_EQ(0, SetCommProfile(kReserved, nullptr, 1));
  EXPECT_TRUE(SameBytes(original, Profile(1)));
  // A refused call must leave the store alone too, not just the table in memory.
  EXPECT_FALSE(StoredDword("WINNT\\Velmora Standard\\Serial", "RetryCount"));
}

TEST_F(CommProfileTest, SetStoresAndARestartLoadsTheStoredFields) {
  COMM_PROFILE p = Profile(10);
  p.RetryCount = 9;
  p.TxDelay = 5;
  p.TxMsgConstant = 11;
  p.RxMultiplier = 7;
  // The count of 5 is lower than the ten entries changed next, so entries 5 to 9 are altered in
  // memory but lie outside what gets stored.
  p.Tx2RxDelayCount = 5;
  for (uint16_t i = 0; i < 10; ++i) p.Tx2RxDelay[i] = static_cast<uint16_t>(1000 + i);
  p.PreMessageDelay = 12;
  p.StartupDelay = 55;
  // Needs more than 16 bits, so a save or load that cut the value would return 4464 instead.
  p.RxMaxIdlePeriod = 70000;
  p.WakeupDelay = 7;  // the port-only fields are not stored
  p.BaudRate = 19200;
  p.DataBits = 7;
  ASSERT_EQ(1, SetCommProfile(kReserved, &p, 10));
  // Before the restart the table holds the record exactly as set, including the fields that are
  // not stored.
  EXPECT_TRUE(SameBytes(p, Profile(10)));

  const std::string key = "WINNT\\Velmora Orbis\\Serial";
  EXPECT_EQ(9u, StoredDword(key, "RetryCount"));
  EXPECT_EQ(11u, StoredDword(key, "TxMsgConstant"));
  EXPECT_EQ(5u, StoredDword(key, "Tx2RxDelayCount"));
  // The count limits what is written: entry 4 is the last one stored and entry 5 has no value at
  // all.
  EXPECT_EQ(1004u, StoredDword(key, "Tx2RxDelay4"));
  EXPECT_FALSE(StoredDword(key, "Tx2RxDelay5"));
  // This value is written although a start does not take it back; see the check for 30 after the
  // restart.
  EXPECT_EQ(55u, StoredDword(key, "StartupDelay"));
  EXPECT_EQ(70000u, StoredDword(key, "RxMaxIdlePeriod"));
  EXPECT_FALSE(StoredDword(key, "BaudRate"));

  // The restart drops the table in memory, so what follows comes from the store laid over the
  // built-in profile.
  Restart();
  const COMM_PROFILE q = Profile(10);
  EXPECT_EQ(9u, q.RetryCount);
  EXPECT_EQ(5u, q.TxDelay);
  EXPECT_EQ(11u, q.TxMsgConstant);
  EXPECT_EQ(7u, q.RxMultiplier);
  EXPECT_EQ(5u, q.Tx2RxDelayCount);
  EXPECT_EQ(1004u, q.Tx2RxDelay[4]);
  EXPECT_EQ(400u, q.Tx2RxDelay[5]);  // not stored: the built-in value
  EXPECT_EQ(12u, q.PreMessageDelay);
  EXPECT_EQ(70000u, q.RxMaxIdlePeriod);
  // The start-up delay and the port settings are always the built-in ones.
  EXPECT_EQ(30u, q.StartupDelay);
  EXPECT_EQ(100u, q.WakeupDelay);
  EXPECT_EQ(9600u, q.BaudRate);
  EXPECT_EQ(8u, q.DataBits);
  // Other types are untouched.
  EXPECT_EQ(6u, Profile(1).RetryCount);
}

TEST_F(CommProfileTest, StoredValuesAsTheyLoad) {
  // Values written straight into the store for product type 3, and what a start makes
  // of them.
  const std::string key = "WINNT\\Velmora Kestrel\\Serial";
  struct Value {
    std::string name;
    uint32_t value;
  };
  struct Case {
    const char* what;
    std::vector<Value> stored;
    // Null when the case stores no string. A string under this name has the wrong type for a
    // number and is ignored on loading.
    const char* textRetry;  // RetryCount stored as a string
    uint16_t wantRetry;
    uint16_t wantStartup;
    uint16_t wantCount;
    // Pairs of entry index and expected delay; only the listed entries are checked.
    std::vector<std::pair<size_t, uint16_t>> wantDelays;
  };
  // The store holds a count of 200 and 128 entries, 0 to 127, one more than the list can take.
  // Loading must stop after entry 126, which holds 2000 + 126 = 2126.
  std::vector<Value> all127 = {{"Tx2RxDelayCount", 200}};
  for (uint32_t i = 0; i <= 127; ++i)
    all127.push_back({"Tx2RxDelay" + std::to_string(i), 2000 + i});
  // 0x10007 loads as 7 because only the low 16 bits are kept. With a count of 2, entry 0 has no
  // stored value and stays 260, entry 1 becomes 11, and the stored 999 for entry 5 is passed over,
  // leaving the built-in 750.
  const Case cases[] = {
      {"start-up delay does not hold", {{"StartupDelay", 100}}, nullptr, 6, 30, 10, {}},
      {"16 bits of a value", {{"RetryCount", 0x10007}}, nullptr, 7, 30, 10, {}},
      {"wrong type keeps the default", {}, "12", 6, 30, 10, {}},
      {"entries beyond the count are not read",
       {{"Tx2RxDelayCount", 2}, {"Tx2RxDelay1", 11}, {"Tx2RxDelay5", 999}},
       nullptr,
       6,
       30,
       2,
       {{0, 260}, {1, 11}, {5, 750}}},
      {"a count above 127 reads the 127 entries there are",
       all127,
       nullptr,
       6,
       30,
       127,
       {{0, 2000}, {126, 2126}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The store is emptied so that no value of an earlier case carries over, then filled before
    // the restart, because stored values are picked up at the start.
    ClearStore();
    for (const Value& v : c.stored) StoreDword(key, v.name.c_str(), v.value);
    if (c.textRetry) StoreString(key, "RetryCount", c.textRetry);
    Restart();
    const COMM_PROFILE p = Profile(3);
    EXPECT_EQ(c.wantRetry, p.RetryCount);
    EXPECT_EQ(c.wantStartup, p.StartupDelay);
    EXPECT_EQ(c.wantCount, p.Tx2RxDelayCount);
    for (const auto& [index, value] : c.wantDelays) EXPECT_EQ(value, p.Tx2RxDelay[index]) << index;
    EXPECT_EQ(1200u, p.BaudRate);
  }
}

// The list has 127 entries, so a greater count would make readers run past its end. It is cut both
// in memory and in the store.
TEST_F(CommProfileTest, DelayCountAbove127IsHeldToTheList) {
  COMM_PROFILE p = Profile(1);
  p.Tx2RxDelayCount = 300;
  ASSERT_EQ(1, SetCommProfile(kReserved, &p, 1));
  EXPECT_EQ(127u, Profile(1).Tx2RxDelayCount);
  const std::string key = "WINNT\\Velmora Standard\\Serial";
  EXPECT_EQ(127u, StoredDword(key, "Tx2RxDelayCount"));
  // Entry 126 is the last one written and holds 250, from type 1's run over entries 10 to 126.
  EXPECT_EQ(250u, StoredDword(key, "Tx2RxDelay126"));
  EXPECT_FALSE(StoredDword(key, "Tx2RxDelay127"));

  // The largest 16-bit count, this time through SetStoredProfile, which must apply the same limit
  // as the export.
  p.Tx2RxDelayCount = 0xFFFF;
  EXPECT_EQ(1, SetStoredProfile(p, 1, 1));
  EXPECT_EQ(127u, Profile(1).Tx2RxDelayCount);
  // Saving a profile that never went through the table writes no more entries either.
  EXPECT_EQ(1, SaveCommProfile(p, 1));
  EXPECT_EQ(127u, StoredDword(key, "Tx2RxDelayCount"));
  EXPECT_FALSE(StoredDword(key, "Tx2RxDelay127"));
}

// Restoring acts on the table in memory only. The stored values survive it and come back with the
// next restart, so a caller who wants the defaults to last has to save them as well.
TEST_F(CommProfileTest, RestoreDefaultsLeavesTheStoreAlone) {
  COMM_PROFILE p = Profile(1);
  p.RetryCount = 2;
  p.Tx2RxDelay[0] = 123;
  ASSERT_EQ(1, SetCommProfile(kReserved, &p, 1));
  // Shows first that the change was really stored and loaded, so that the later return to the
  // defaults means something.
  Restart();
  EXPECT_EQ(2u, Profile(1).RetryCount);

  EXPECT_EQ(1, RestoreCommProfileDefaults(kReserved, 1, 1, 0));
  COMM_PROFILE defaults;
  ASSERT_TRUE(MakeDefaultCommProfile(defaults, 1, 1));
  EXPECT_TRUE(SameBytes(defaults, Profile(1)));
  EXPECT_EQ(2u, StoredDword("WINNT\\Velmora Standard\\Serial", "RetryCount"));

  Restart();
  EXPECT_EQ(2u, Profile(1).RetryCount);
  EXPECT_EQ(123u, Profile(1).Tx2RxDelay[0]);
}

// A return of 0 has a second meaning here: unlike a call with an invalid pair, the change did take
// effect in memory, and only the save failed.
TEST_F(CommProfileTest, AnUnwritableStoreKeepsTheChangeInMemoryAndSaysSo) {
  for (Block block : {Block::kLockIsFolder, Block::kHiveIsFolder}) {
    SCOPED_TRACE(block == Block::kLockIsFolder ? "lock" : "hive");
    // The previous round may have left the store blocked, and a blocked store could not be cleared
    // or written.
    UnblockStore();
    ClearStore();
    // 4 differs from the built-in 6 and from the 8 set below, so each later check tells which of
    // the three values it got.
    StoreDword("WINNT\\Fennick\\Serial", "RetryCount", 4);
    Restart();
    // Blocked only after the restart, so that the profile in memory starts from the stored 4.
    BlockStore(block);
    COMM_PROFILE p = Profile(4);
    p.RetryCount = 8;
    EXPECT_EQ(0, SetCommProfile(kReserved, &p, 4));
    EXPECT_EQ(0, SaveCommProfile(p, 4));
    EXPECT_EQ(8u, Profile(4).RetryCount);
    UnblockStore();
    EXPECT_EQ(4u, StoredDword("WINNT\\Fennick\\Serial", "RetryCount"));
    // The 8 was never written, so a restart falls back to the last value that was.
    Restart();
    EXPECT_EQ(4u, Profile(4).RetryCount);
  }
}

// ---- Baud rates ------------------------------------------------------------------

TEST_F(CommProfileTest, RescaleForBaudCases) {
  // Working copies start as the table's profile. Expected values worked out by hand
  // from the character times 10000 / rate.
  struct Case {
    // The result is 0 when the working copy already runs at the wanted rate and 1 when it had to
    // move.
    uint32_t type;
    uint32_t rate;
    int result;
    uint32_t baud;
    uint16_t txDelay, txMultiplier, rxMultiplier, txIncrement, rxIncrement;
  };
  // A delay or multiplier moves by the difference of the character times, an increment by their
  // ratio. Type 1 from 1200 to 600 baud: the character time goes from 8.33 to 16.67 ms, so TxDelay
  // is 16 + 8.33 = 24.33, rounded to 24, and TxIncrement 3 x 2 = 6. At 2400 baud the increment is
  // 1.5 and rounds up to 2.
  const Case cases[] = {
      {1, 1200, 0, 1200, 16, 16, 25, 3, 3},  // the profile's own rate
      {1, 0, 0, 1200, 16, 16, 25, 3, 3},     // 0 means the profile's own rate
      {1, 600, 1, 600, 24, 24, 33, 6, 6},    // slower: more time per byte
      {1, 2400, 1, 2400, 12, 12, 21, 2, 2},
      {1, 9600, 1, 9600, 9, 9, 18, 0, 0},
      {1, 115200, 1, 115200, 8, 8, 17, 0, 0},
      {2, 1200, 1, 1200, 6, 9, 9, 0, 0},
      {2, 9600, 1, 9600, 0, 2, 2, 0, 0},  // TxDelay would be -1 ms: held at 0
      {2, 38400, 1, 38400, 0, 1, 1, 0, 0},
      {12, 9600, 1, 9600, 0, 0, 1, 0, 0},  // TxMultiplier -0.125 ms: 0
      {5, 19200, 1, 19200, 0, 1, 1, 0, 0},
      {5, 1200, 1, 1200, 7, 9, 9, 0, 0},
      {6, 9600, 1, 9600, 0, 0, 0, 0, 0},
      {10, 57600, 1, 57600, 0, 1, 3, 0, 0},
      {4, 128000, 1, 128000, 8, 8, 17, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " at " << c.rate);
    const COMM_PROFILE table = Profile(c.type);
    COMM_PROFILE p = table;
    EXPECT_EQ(c.result, RescaleForBaud(p, c.rate, c.type, 1));
    EXPECT_EQ(c.baud, p.BaudRate);
    EXPECT_EQ(c.txDelay, p.TxDelay);
    EXPECT_EQ(c.txMultiplier, p.TxMultiplier);
    EXPECT_EQ(c.rxMultiplier, p.RxMultiplier);
    EXPECT_EQ(c.txIncrement, p.TxIncrement);
    EXPECT_EQ(c.rxIncrement, p.RxIncrement);
    // Nothing else moves.
    COMM_PROFILE rest = p;
    // With the six adapted fields put back to the table's values, a comparison of the whole record
    // shows whether anything else changed.
    rest.BaudRate = table.BaudRate;
    rest.TxDelay = table.TxDelay;
    rest.TxMultiplier = table.TxMultiplier;
    rest.RxMultiplier = table.RxMultiplier;
    rest.TxIncrement = table.TxIncrement;
    rest.RxIncrement = table.RxIncrement;
    EXPECT_TRUE(SameBytes(table, rest));
  }
}

// Rescaling always computes from the table, not from the copy passed in. Otherwise rounding errors
// would add up with each change of rate.
TEST_F(CommProfileTest, RescaleStartsFromTheTableProfile) {
  // A working copy already moved to another rate (and changed by the port layer) comes
  // back to the table's values.
  COMM_PROFILE p = Profile(1);
  ASSERT_EQ(1, RescaleForBaud(p, 9600, 1, 1));
  p.TxDelay = 999;
  // The copy stands at 9600 and 0 asks for the profile's own 1200, so this counts as a change and
  // returns 1. The altered TxDelay of 999 is replaced by the table's 16.
  EXPECT_EQ(1, RescaleForBaud(p, 0, 1, 1));
  EXPECT_TRUE(SameBytes(Profile(1), p));

  p.TxDelay = 999;
  p.BaudRate = 4800;
  ASSERT_EQ(1, RescaleForBaud(p, 2400, 1, 1));
  // 16 - 8.33 + 4.17 = 11.83, rounded to 12: worked out from the table's 1200 baud, with neither
  // the 999 nor the 4800 in the copy playing a part.
  EXPECT_EQ(12u, p.TxDelay);

  // An invalid pair changes nothing.
  COMM_PROFILE q = Profile(1);
  const COMM_PROFILE before = q;
  EXPECT_EQ(0, RescaleForBaud(q, 9600, 16, 1));
  EXPECT_EQ(0, RescaleForBaud(q, 9600, 1, 2));
  EXPECT_TRUE(SameBytes(before, q));
}

TEST_F(CommProfileTest, RescaleAcrossTheRatesInUse) {
  // Every product type at every rate a port offers: the per-byte times never grow as
  // the rate rises and never wrap below zero, and they stay within the table's value
  // plus the difference of the character times.
  const uint32_t rates[] = {300,   1200,  2400,  4800,  7200,   9600,  14400,
                            19200, 38400, 56000, 57600, 115200, 128000};
  for (uint32_t type = 1; type <= 15; ++type) {
    const COMM_PROFILE table = Profile(type);
    const double td = 10000.0 / table.BaudRate;
    // Starts at the largest 16-bit value so that the first rate passes the comparison whatever it
    // gives.
    uint16_t previous[3] = {0xFFFF, 0xFFFF, 0xFFFF};
    for (uint32_t rate : rates) {
      SCOPED_TRACE(testing::Message() << "type " << type << " at " << rate);
      COMM_PROFILE p = table;
      const int result = RescaleForBaud(p, rate, type, 1);
      EXPECT_EQ(rate == table.BaudRate ? 0 : 1, result);
      EXPECT_EQ(rate, p.BaudRate);
      const double ta = 10000.0 / rate;
      const uint16_t now[3] = {p.TxDelay, p.TxMultiplier, p.RxMultiplier};
      const uint16_t base[3] = {table.TxDelay, table.TxMultiplier, table.RxMultiplier};
      for (int i = 0; i < 3; ++i) {
        // Also catches a result that wrapped below zero: it would turn up as a number near 65535,
        // far above the previous one.
        EXPECT_LE(now[i], previous[i]) << "field " << i;
        // The bound is held at 0 like the result itself, and 0.5 allows for rounding to whole
        // milliseconds. For type 1 at 300 baud it is 16 - 8.33 + 33.33 + 0.5 = 41.5 for TxDelay.
        EXPECT_LE(now[i], std::max(0.0, base[i] - td + ta) + 0.5) << "field " << i;
        previous[i] = now[i];
      }
      EXPECT_LE(p.TxIncrement, table.TxIncrement * ta / td + 0.5);
      EXPECT_LE(p.RxIncrement, table.RxIncrement * ta / td + 0.5);
    }
  }
}

}  // namespace

namespace {

// Two profiles of type 1 that differ in every stored field.
COMM_PROFILE Variant(uint16_t base) {
  // Each group of fields gets its own offset from base. With bases 10 and 20 the values run from
  // 10 to 15 and from 20 to 25 without overlap, so any one of these fields tells which profile it
  // came from.
  COMM_PROFILE p{};
  MakeDefaultCommProfile(p, 1, COMM_KIND_SERIAL);
  p.RetryCount = base;
  p.TxDelay = p.TxIncrement = p.TxMultiplier = static_cast<uint16_t>(base + 1);
  p.RxDelay = p.RxIncrement = p.RxMultiplier = p.RxMsgIncrement = static_cast<uint16_t>(base + 2);
  p.PostMessageDelay = p.RetryDelay = p.RetryIncrement = static_cast<uint16_t>(base + 3);
  p.Tx2RxDelayCount = 10;
  for (uint16_t& d : p.Tx2RxDelay) d = static_cast<uint16_t>(base + 4);
  p.RxMaxIdlePeriod = base + 5u;
  return p;
}

// A process killed at any moment of saving leaves the stored profile as one whole: the
// old one or the new one, never a mix of both.
TEST_F(CommProfileTest, AKillDuringASaveNeverLeavesAProfileHalfWritten) {
  const COMM_PROFILE a = Variant(10);
  const COMM_PROFILE b = Variant(20);
  // One whole profile has to be in the store before the first kill, so that there is an old state
  // to fall back to.
  ASSERT_EQ(1, SaveCommProfile(a, 1));
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    // The child sends one byte through this pipe after each finished save, which lets the parent
    // count them.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[0]);
      // Alternates between the two profiles without end, so that successive saves replace one set
      // of values with the other. Only the parent's kill normally ends the loop.
      for (int i = 0;; ++i) {
        SaveCommProfile(i % 2 == 0 ? b : a, 1);
        const char saved = 1;
        // _exit leaves at once, so the child does not run the exit handlers it inherited from the
        // test process.
        if (::write(ready[1], &saved, 1) != 1) ::_exit(0);
      }
    }
    ::close(ready[1]);
    // Kill after a varying number of whole saves, so that the kill lands anywhere.
    char byte = 0;
    // Waits for 1 to 4 saves, depending on the round. The parent has closed its own write end, so
    // if the child dies early the read returns 0 and the test fails instead of hanging.
    for (int i = 0; i < 1 + round % 4; ++i) ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::kill(child, SIGKILL);
    // Waiting for the child makes sure that it is gone, and with it any further write, before the
    // store is read.
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ready[0]);

    // The child's saves never touch the parent's memory, so its work can be seen here only through
    // the store.
    COMM_PROFILE read{};
    ASSERT_TRUE(ReadCommProfile(read, GetPlatformName(), 1, COMM_KIND_SERIAL));
    // RetryCount picks the profile to expect, and the fields below, one from each other group,
    // must then agree with it. A RetryCount of 10 beside a TxDelay of 21 would be a mix of both
    // saves.
    const COMM_PROFILE& whole = read.RetryCount == a.RetryCount ? a : b;
    EXPECT_EQ(read.TxDelay, whole.TxDelay);
    EXPECT_EQ(read.RxMultiplier, whole.RxMultiplier);
    EXPECT_EQ(read.RetryIncrement, whole.RetryIncrement);
    // Entry 9 is the last of the ten that the count covers.
    EXPECT_EQ(read.Tx2RxDelay[9], whole.Tx2RxDelay[9]);
    EXPECT_EQ(read.RxMaxIdlePeriod, whole.RxMaxIdlePeriod);
  }
}

}  // namespace
