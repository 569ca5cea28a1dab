/*
 * Keeps a document's loggers as separately allocated entries, so a pointer from Find, At or
 * AddEntry stays good while the vector grows and ends only when its entry is erased. Add prepares
 * an entry and passes it to AddEntry, which attaches the logger. Both AddEntry and Remove finish
 * with NormaliseOffsets, which makes the smallest offset 0. These methods call each other with the
 * lock held, so the lock must be re-entrant.
 */
#include "program/document/logger_selection.h"

#include <algorithm>
#include <climits>

#include "platform/named_mutex.h"
#include "program/document/graph_data_set.h"
#include "program/document/logger.h"
#include "program/document/numeric_utils.h"
#include "program/binding/app_services.h"

namespace {

bool TimesLocal(const CLogger* logger) { return (logger->StatusFlags() & CLogger::kStatusTimesLocal) != 0; }

}  // namespace

CLoggerSelection::CLoggerSelection() : lock_(MakeInstanceLock()) {}

CLoggerSelection::~CLoggerSelection() {
  ReleaseAll();
  entries_.clear();
}

SELECTION_ENTRY* CLoggerSelection::Find(const CLogger* logger) {
  plat::NamedMutexLock lock(*lock_);
  for (auto& entry : entries_) {
    if (entry->logger == logger) return entry.get();
  }
  return nullptr;
}

void CLoggerSelection::Add(CLogger* logger, OffsetMode mode, int32_t offset) {
  if (logger == nullptr) return;
  plat::NamedMutexLock lock(*lock_);
  SELECTION_ENTRY entry;
  entry.logger = logger;
  if (mode == kGivenOffset) entry.offset = offset;
  // Aligned before the entry joins the list, so the new logger can't be picked as its own
  // reference.
  if (mode == kAlignedOffset) AlignStartTimes(entry.offset, logger);
  AddEntry(entry);
}

SELECTION_ENTRY* CLoggerSelection::AddEntry(const SELECTION_ENTRY& entry) {
  plat::NamedMutexLock lock(*lock_);
  entries_.push_back(std::make_unique<SELECTION_ENTRY>(entry));
  SELECTION_ENTRY* added = entries_.back().get();
  // Attached once it is an entry: whoever hears of a new live logger finds it here.
  if (entry.logger != nullptr) entry.logger->AttachDocument();
  released_ = false;
  NormaliseOffsets();
  return added;
}

// The argument is only compared, never dereferenced, until it is found among the entries; an
// unknown pointer changes nothing. After the erase the caller's pointer is dead.
void CLoggerSelection::Remove(SELECTION_ENTRY* entry) {
  plat::NamedMutexLock lock(*lock_);
  auto it = std::find_if(entries_.begin(), entries_.end(), [entry](const auto& e) { return e.get() == entry; });
  if (it == entries_.end()) return;
  if ((*it)->logger != nullptr) (*it)->logger->DetachDocument(false);
  entries_.erase(it);
  NormaliseOffsets();
}

void CLoggerSelection::ReleaseAll() {
  plat::NamedMutexLock lock(*lock_);
  // Each document reference goes once, however often the owner asks.
  if (released_) return;
  released_ = true;
  for (auto& entry : entries_) {
    if (entry->logger != nullptr) entry->logger->DetachDocument(true);
  }
}

void CLoggerSelection::NormaliseOffsets() {
  plat::NamedMutexLock lock(*lock_);
  if (entries_.empty()) {
    flags_ = 0;
    return;
  }
  flags_ &= static_cast<uint16_t>(~kNotLocal);
  // Offsets of 120, -30 and 0 become 150, 0 and 30: the distances stay and the earliest becomes 0.
  int32_t smallest = entries_.front()->offset;
  for (auto& entry : entries_) {
    smallest = std::min(smallest, entry->offset);
    if (entry->logger != nullptr && !TimesLocal(entry->logger)) flags_ |= kNotLocal;
  }
  if (smallest != 0) {
    flags_ |= kOffsetsShifted;
    // Offsets far apart may not fit once shifted: they stay as far apart as they can.
    for (auto& entry : entries_)
      entry->offset = static_cast<int32_t>(std::clamp<int64_t>(int64_t{entry->offset} - smallest, INT32_MIN, INT32_MAX));
  }
}

int CLoggerSelection::AlignStartTimes(int32_t& offset, const CLogger* logger) {
  offset = 0;
  if (logger == nullptr) return 0;
  plat::NamedMutexLock lock(*lock_);
  if (entries_.empty() || logger->Interval() == 0) return 1;

  const SELECTION_ENTRY* reference = entries_.front().get();
  uint32_t largest = logger->Interval();
  for (auto& entry : entries_) {
    // The reference is the entry with the smallest offset, the first one on a tie. Normalising
    // leaves that offset at 0, so it does not enter the result.
    if (entry->offset < reference->offset) reference = entry.get();
    if (entry->logger != nullptr) largest = std::max(largest, entry->logger->Interval());
  }
  if (reference->logger == nullptr) return 1;
  const CSysTime ref = reference->logger->GetFirstReadingTime(0);
  const CSysTime own = logger->GetFirstReadingTime(0);
  // Starts from the full distance between the two first readings, then gives back the parts of the
  // logger's own time that are to be kept. With a largest interval of 600 s and a unit of 60, a
  // reference at 10:15:30 and a logger at 14:47:50 on the same day give -16340 + 20 + 1920 =
  // -14400: the trip moves by four whole hours and starts at 10:47:50.
  int64_t result = ref.DiffSeconds64(own);

  const uint32_t unit = GetIntervalUnit(largest);
  const bool many = largest / unit >= 2;
  if (unit > 1) result += static_cast<int64_t>(own.wSecond) - ref.wSecond;
  if (unit > 60 || (unit == 60 && many)) {
    result += (static_cast<int64_t>(own.wMinute) - ref.wMinute) * 60;
    if (unit > 3600 || (unit == 3600 && many)) {
      result += (static_cast<int64_t>(own.wHour) - ref.wHour) * 3600;
      // Whole days between the two dates: a trip does not move by a month when the two
      // start on either side of a month's end.
      if (unit == 86400 && many) result += static_cast<int64_t>(own.DiffDays(ref)) * 86400;
    }
  }
  offset = static_cast<int32_t>(std::clamp<int64_t>(result, INT32_MIN, INT32_MAX));
  return 1;
}

void CLoggerSelection::BuildDataSet(CGraphDataSet& dataSet, int zoneIndex, bool daylight) {
  plat::NamedMutexLock lock(*lock_);
  dataSet.Free();
  dataSet.Reserve(entries_.size());
  for (auto& entry : entries_) {
    // A mask of -1 passes as well; only entries that show no sensor are left out.
    if (entry->channelMask != 0) dataSet.Push(entry.get());
  }
  dataSet.Build(zoneIndex, daylight);
}
