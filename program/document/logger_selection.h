// The loggers of one document: which of their sensors it shows and the time offset that
// lines each trip up with the others. The selection holds one document reference on each
// of its loggers and guards its entries with a lock of its own; while holding it, it may
// take the logger lock (never the other way round).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class CGraphDataSet;
class CLogger;
namespace plat {
class NamedMutex;
}

struct SELECTION_ENTRY {
  CLogger* logger = nullptr;
  int32_t channelMask = 0;  // bit n selects sensor n; -1 all; 0 none
  int32_t offset = 0;       // seconds added to the logger's times
};

class CLoggerSelection {
 public:
  // Flags.
  static constexpr uint16_t kOffsetsShifted = 0x0001;  // the last normalisation moved them
  static constexpr uint16_t kNotLocal = 0x0002;        // some logger's times are not local

  // Offset modes of Add.
  enum OffsetMode { kNoOffset = 0, kGivenOffset = 1, kAlignedOffset = 2 };

  CLoggerSelection();
  ~CLoggerSelection();
  CLoggerSelection(const CLoggerSelection&) = delete;
  CLoggerSelection& operator=(const CLoggerSelection&) = delete;

  SELECTION_ENTRY* Find(const CLogger* logger);
  // A new entry with channel mask 0; nothing for a null logger.
  void Add(CLogger* logger, OffsetMode mode, int32_t offset);
  // Attaches the entry's logger and appends a copy of the entry.
  SELECTION_ENTRY* AddEntry(const SELECTION_ENTRY& entry);
  // Detaches the entry's logger (without closing it) and erases the entry.
  void Remove(SELECTION_ENTRY* entry);
  // Detaches every logger, closing those no one else uses; the entries stay.
  void ReleaseAll();
  // The offset that puts `logger`'s trip on the time base of the selection's reference
  // logger, keeping its own time of day where the intervals allow. 0 for a null logger.
  int AlignStartTimes(int32_t& offset, const CLogger* logger);
  void NormaliseOffsets();
  // Clears the data set, then fills it with the entries that show a sensor and builds it.
  void BuildDataSet(CGraphDataSet& dataSet, int zoneIndex, bool daylight);

  bool IsEmpty() const { return entries_.empty(); }
  int Count() const { return static_cast<int>(entries_.size()); }
  SELECTION_ENTRY* At(int index) { return entries_[static_cast<size_t>(index)].get(); }
  uint16_t Flags() const { return flags_; }
  plat::NamedMutex& Lock() { return *lock_; }

 private:
  std::vector<std::unique_ptr<SELECTION_ENTRY>> entries_;
  uint16_t flags_ = 0;
  std::unique_ptr<plat::NamedMutex> lock_;
  bool released_ = false;
};
