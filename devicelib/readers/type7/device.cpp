#include "devicelib/readers/type7/device.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "devicelib/base/byte_order.h"
#include "devicelib/base/connection.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/channels/sensor_channel_settings.h"
#include "devicelib/channels/units.h"
#include "devicelib/device/readings_request.h"
#include "devicelib/memory/block_transfer.h"
#include "devicelib/memory/memory_image.h"
#include "devicelib/readers/type7/channel_set.h"
#include "devicelib/readers/type7/model.h"
#include "devicelib/readers/type7/type7.h"

using namespace type7;
using type7::ListAreas;
using fastlink::CodeOf;
using fastlink::ReplyCode;

namespace {

// Raises internal access on the connection's active option word for its own life, and
// drops it again on every way out.
class InternalAccess {
 public:
  explicit InternalAccess(CConnection* connection) : connection_(connection) {
    if (IsBadConnection(connection_)) return;
    raised_ = (connection_->ActiveOptions() & kConnectionInternalAccess) == 0;
    connection_->SetActiveOptions(connection_->ActiveOptions() | kConnectionInternalAccess);
  }
  ~InternalAccess() { Drop(); }
  void Drop() {
    if (!raised_ || IsBadConnection(connection_)) return;
    connection_->SetActiveOptions(connection_->ActiveOptions() & ~kConnectionInternalAccess);
    raised_ = false;
  }
  InternalAccess(const InternalAccess&) = delete;
  InternalAccess& operator=(const InternalAccess&) = delete;

 private:
  CConnection* connection_;
  bool raised_ = false;
};

// The area numbers an update command names.
bool NamesArea(const CMemBlock& block, uint8_t area) {
  const uint32_t n = block.PayloadLength();
  const uint8_t* p = block.GetDataAt(0);
  for (uint32_t i = 0; i < n; ++i) {
    if (p[i] == area) return true;
  }
  return false;
}

// The level entries of a level write applied to a level reply's entries.
void ApplyLevels(CMemBlock& reply, const CMemBlock& write) {
  const uint32_t given = write.PayloadLength();
  const uint32_t held = reply.PayloadLength();
  const uint8_t* w = write.GetDataAt(0);
  uint8_t* r = reply.GetDataAt(0);
  for (uint32_t i = 0; i + kLevelEntryBytes <= given; i += kLevelEntryBytes) {
    for (uint32_t k = 0; k + kLevelEntryBytes <= held; k += kLevelEntryBytes) {
      if (r[k] == w[i] && w[i] < kAreaCount) std::memcpy(r + k + 2, w + i + 2, 4);
    }
  }
}

}  // namespace

CDeviceType7::CDeviceType7(CConnection* connection)
    : CAddressedDevice(connection, kProductType) {
  channelSet_ = new (std::nothrow) CChannelSetType7(connection);
}

CChannelSetType7* CDeviceType7::Users() const {
  return static_cast<CChannelSetType7*>(channelSet_);
}

CModelType7* CDeviceType7::Model7() const { return dynamic_cast<CModelType7*>(model_); }

void CDeviceType7::AllowWrites(bool allowed) {
  writesAllowed_ = allowed;
  if (CModelType7* model = Model7()) model->SetReadingsSaved(allowed);
}

// ---- what the instrument does not have ----

int32_t CDeviceType7::CanWrite() {
  if (!IsDeviceConnection() || writesAllowed_) return 1;
  const CModelType7* model = Model7();
  if (model != nullptr && model->StoredCount() != 0) {
    SetError(connection_, VMAPI_ERR_UNSAVED_DATA, 0, nullptr);
    return 0;
  }
  return 1;
}

int32_t CDeviceType7::ConfirmPassword(const char*, int32_t, uint16_t) {
  SetError(connection_, VMAPI_ERR_UNSUPPORTED, 0, nullptr);
  return 0;
}

// ---- identity, status and replies ----

int32_t CDeviceType7::ReadStatus(CMemBlock* out, ReadSource source) {
  held_.reset();
  CModelType7* model = Model7();
  if (model == nullptr || out == nullptr) {
    SetError(connection_, VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return 0;
  }
  const auto holdsLayout = [&](const CMemBlock& block) {
    return model->BlockHoldsParameter(block, kParamLayout, 0);
  };
  const int32_t found = ReadFirstReply(out, kParamLayout, false, source, holdsLayout);
  if (found >= 0) return found;
  // An instrument without a checklist header reads as layout 0.0.
  if (model->Level(kAreaChecklist) == 0) return model->BuildCommandBlock(*out, kParamLayout, 0);
  SetError(connection_, VMAPI_ERR_DATA_BLOCK_MISSING, 0, nullptr);
  return 0;
}

int32_t CDeviceType7::HandleReply(CMemBlock* block, const SYSTEMTIME* time) {
  CModelType7* model = Model7();
  if (block != nullptr && model != nullptr) {
    if (time != nullptr) model->NoteExchangeTime(*time);
    if (time != nullptr && writesAllowed_ && CodeOf(*block) == ReplyCode(kIdentify)) {
      // The save covered this instrument's readings as they were then: another
      // instrument, or readings taken since, lock writes again.
      char serial[16] = "";
      uint32_t count = 0;
      model->GetParameter(serial, *block, kParamSerial, 0);
      model->GetParameter(&count, *block, kParamStoredCount, 0);
      if (std::strcmp(serial, serial_) != 0 || count != savedCount_) AllowWrites(false);
    }
  }
  return CAddressedDevice::HandleReply(block, time);
}

CommandOutcome CDeviceType7::CheckCommand(const CMemBlock& request) {
  CModelType7* model = Model7();
  if (model == nullptr || request.Key() != kKeyReply || CodeOf(request) != kEndUpdate) {
    return CommandOutcome::kUnknown;
  }
  const bool area1 = NamesArea(request, kAreaChecklist);
  const bool area3 = NamesArea(request, kAreaPasswords);
  // What the update wrote, as the images hold it, before the instrument's answer replaces it.
  const ListAreas written = model->ImageLists(workingImage_, false);
  CBlockTransfer transfer(true, true, true);
  if (!transfer.IsComplete() || !model->BuildUpdateCheck(transfer, area1, area3)) {
    return CommandOutcome::kUnknown;
  }
  // The plan that sent the command goes on over the same line: the read keeps it open.
  if (!AcquireConnection()) return CommandOutcome::kUnknown;
  if (!ReadMemoryBlocks(&transfer, ReadSource::kDevice)) return CommandOutcome::kUnknown;
  if (NamesArea(request, kAreaReadings) && model->StoredCount() != 0) return CommandOutcome::kNotTaken;
  const ListAreas now = model->ImageLists(workingImage_, false);
  if ((area1 && now.checklist != written.checklist) || (area3 && now.passwords != written.passwords)) {
    return CommandOutcome::kUnknown;
  }
  return CommandOutcome::kTaken;
}

// ---- information ----

int32_t CDeviceType7::GetInfo(INFO_REQUEST* request, ReadSource source) {
  if (request == nullptr) {
    SetError(connection_, VMAPI_ERR_PARAMETER, 0, nullptr);
    return 0;
  }
  ABOUT_INFO about{};
  about.size = ABOUT_INFO_SIZE;
  const bool own = request->about == nullptr;
  if (own) request->about = &about;
  const int32_t result = CDevice::GetInfo(request, source);
  if (result != 0) {
    const char* serial = request->about->serial;
    if (std::strncmp(serial, serial_, sizeof serial_) != 0) {
      AllowWrites(false);
      std::memset(serial_, 0, sizeof serial_);
      std::memcpy(serial_, serial, ::strnlen(serial, sizeof serial_ - 1));
    }
  }
  if (own) request->about = nullptr;
  if (CModelType7* model = Model7()) model->SetReadingsSaved(writesAllowed_);
  return result;
}

int32_t CDeviceType7::LearnBlockLimit() {
  CModelType7* model = Model7();
  if (model == nullptr || !IsDeviceConnection() || model->Link().BlockLimit() != 0) return 1;
  INFO_REQUEST request{};
  return GetInfo(&request, ReadSource::kDevice);
}

int32_t CDeviceType7::GetExtendedInfo(EXTENDED_REQUEST* request, ReadSource source) {
  // The identity and the levels first, and with them the largest transfer: the plan of
  // the list is made from them.
  INFO_REQUEST info{};
  if (!GetInfo(&info, source)) return 0;
  if (!LearnBlockLimit()) return 0;
  const bool fromDevice = ReachesDevice(source) && IsDeviceConnection();
  if (ReachesDevice(source) && request != nullptr && request->buffer != nullptr &&
      request->bufferSize != 0) {
    // The instrument is read once: the size query brings its areas into the images, and
    // the images answer the records.
    void* buffer = request->buffer;
    const uint32_t size = request->bufferSize;
    request->buffer = nullptr;
    request->bufferSize = 0;
    const int32_t sized = CDevice::GetExtendedInfo(request, source);
    request->buffer = buffer;
    request->bufferSize = size;
    if (!sized) return 0;
    source = ReadSource::kImages;
  }
  const int32_t read = CDevice::GetExtendedInfo(request, source);
  if (read != 0 && fromDevice && request != nullptr && request->kind != kKindReadings) {
    const ListAreas now = Model7()->ImageLists(workingImage_, false);
    SettleOpenWrite(now);
    if (Model7()->ListsReadable(now.checklist, now.passwords)) read_ = now;
  }
  return read;
}

void CDeviceType7::SettleOpenWrite(const ListAreas& now) {
  if (!open_) return;
  // Area 1 reads as far as its header's checksum reaches, area 3 as far as its entries:
  // the bytes a state holds up to its own length are what tell it.
  const auto holds = [](const std::vector<uint8_t>& area, const std::vector<uint8_t>& state) {
    return area.size() >= state.size() && std::equal(state.begin(), state.end(), area.begin());
  };
  const auto holdsOne = [&](const std::vector<uint8_t>& area, const std::vector<std::vector<uint8_t>>& states) {
    return std::any_of(states.begin(), states.end(), [&](const std::vector<uint8_t>& s) { return holds(area, s); });
  };
  const OpenWrite& w = *open_;
  const bool done = holds(now.checklist, w.checklists.back()) && holds(now.passwords, w.passwords.back());
  const bool untouched = holds(now.checklist, w.checklists.front()) && holds(now.passwords, w.passwords.front());
  if (done) read_ = w.Target();
  if (done || untouched || !holdsOne(now.checklist, w.checklists) || !holdsOne(now.passwords, w.passwords)) {
    open_.reset();
  }
}

int32_t CDeviceType7::ReadHeldLists(ReadSource source) {
  // The areas of the checklist and the users go into the images as they are: a save
  // keeps them whoever has logged on, and damage in them does not stop it.
  CModelType7* model = Model7();
  if (model == nullptr) {
    SetError(connection_, VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return 0;
  }
  if (!LearnBlockLimit()) return 0;
  EXTENDED_REQUEST request{};
  request.productType = kProductType;
  request.kind = kKindUsers;
  request.item = kItemPlain;
  CBlockTransfer transfer(true, true, true);
  if (!transfer.IsComplete()) {
    SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, 336, nullptr);
    return 0;
  }
  return model->BuildExtendedInfoRequest(transfer, &request) && ReadMemoryBlocks(&transfer, source)
             ? 1
             : 0;
}

int32_t CDeviceType7::ReadReadingMemory(uint16_t channel, const READING_RANGE& range,
                                        ReadSource source) {
  if (!LearnBlockLimit()) return 0;
  return CDevice::ReadReadingMemory(channel, range, source);
}

int32_t CDeviceType7::ReadAllInfo() {
  if (!CDevice::ReadAllInfo()) return 0;
  if (!ReadHeldLists(ReadSource::kImages)) return 0;
  CModelType7* model = Model7();
  if (model == nullptr || model->StoredCount() == 0) return 1;
  const READING_RANGE all = ResolveReadingRange(model->StoredCount(), 0, -1, -1);
  return ReadReadingMemory(0, all, ReadSource::kImages);
}

// ---- logon ----

int32_t CDeviceType7::LogOn(intptr_t first, intptr_t second) {
  if (!IsDeviceConnection()) {
    SetError(connection_, VMAPI_ERR_OFFLINE_UPDATE, 0, nullptr);
    return 0;
  }
  CChannelSetType7* users = Users();
  if (users == nullptr) {
    SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, sizeof(CChannelSetType7), nullptr);
    return 0;
  }
  const char* name = reinterpret_cast<const char*>(first);
  const char* password = reinterpret_cast<const char*>(second);

  // The instrument as the images knew it and as it answers now.
  ABOUT_INFO held{};
  held.size = ABOUT_INFO_SIZE;
  ABOUT_INFO now{};
  now.size = ABOUT_INFO_SIZE;
  const bool known = GetAboutInfo(&held, ReadSource::kImages) != 0;
  if (!GetAboutInfo(&now, ReadSource::kDevice)) return 0;
  const bool changed = !known || held.productType != now.productType ||
                       std::strncmp(held.serial, now.serial, sizeof now.serial) != 0;

  // Whoever logged on before is logged off, whatever this logon brings.
  connection_->Passwords().Remove(kAllRights, now.serial, static_cast<int32_t>(kProductType));
  users->Deselect();
  {
    InternalAccess access(connection_);
    // A table that cannot be read logs nobody on: its error is the logon's. After a write
    // the line cut, what the images hold of the lists is no longer all the instrument
    // holds: it is read, and tells whether the write went through.
    EXTENDED_REQUEST table{};
    table.productType = kProductType;
    table.kind = kKindUsers;
    table.item = kItemPlain;
    if (!GetExtendedInfo(&table, changed || open_ ? ReadSource::kDevice : ReadSource::kImages)) return 0;
  }
  if (!users->SelectUser(name, password)) {
    SetError(connection_, VMAPI_ERR_AUTHORITY, 0, nullptr);
    return 0;
  }
  uint32_t rights = 0;
  users->GetSelectedRights(rights);
  connection_->Passwords().Add(rights & kAllRights, now.serial, static_cast<int32_t>(kProductType));
  SetError(connection_, 0, 0, nullptr);
  return 1;
}

// ---- stored readings ----

int32_t CDeviceType7::GetReadings(uint32_t kind, void* request, uint16_t channel, int32_t first,
                                  int32_t last, int32_t recentCount, ReadSource source) {
  if (kind < READING_KIND_TIMED || channel != 0) {
    SetError(connection_, VMAPI_ERR_UNSUPPORTED, 0, nullptr);
    return 0;
  }
  if (request == nullptr) {
    SetError(connection_, VMAPI_ERR_PARAMETER, 0, nullptr);
    return 0;
  }
  auto* out = static_cast<READINGS_REQUEST_KIND2*>(request);
  out->count = 0;

  EXTENDED_REQUEST list{};
  list.productType = kProductType;
  list.kind = kKindReadings;
  list.item = kItemPlain;
  if (!GetExtendedInfo(&list, source)) return 0;
  const uint32_t needed = list.sizeNeeded;
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[needed != 0 ? needed : 1]());
  if (buffer == nullptr) {
    SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, needed, nullptr);
    return 0;
  }
  list.buffer = buffer.get();
  list.bufferSize = needed;
  if (needed != 0 && !CDevice::GetExtendedInfo(&list, ReadSource::kImages)) return 0;
  const uint32_t records = needed != 0 ? list.secondResult : 0;

  // The stored count, under the password level of the readings.
  READINGS_INFO trip{};
  trip.size = READINGS_INFO_SIZE;
  INFO_REQUEST info{};
  info.readingsInfo = &trip;
  if (!GetInfo(&info, ReadSource::kImages)) return 0;

  const READING_RANGE range = ResolveReadingRange(trip.readingCount, first, last, recentCount);
  const uint32_t end = range.last < records ? range.last : records;
  const uint32_t count = end > range.first ? end - range.first : 0;
  if (!IsTemperatureUnit(out->unit)) out->unit = ChannelDefaultTempScale();
  out->count = count;
  out->zero = 0;
  out->firstTime = SYSTEMTIME{};
  STORED_READING record{};
  if (records != 0) {
    std::memcpy(&record, buffer.get(), STORED_READING_SHORT_SIZE64);
    out->firstTime = record.time;
  }
  if (out->entries == nullptr) return 1;
  for (uint32_t i = 0; i < count; ++i) {
    std::memcpy(&record, buffer.get() + size_t{range.first + i} * STORED_READING_SHORT_SIZE64,
                STORED_READING_SHORT_SIZE64);
    double value = record.value;
    ConvertTemperature(value, out->unit, record.unit);
    StoreReadingEntry(out->entries, READING_KIND_TIMED, i, value, record.flags, record.time);
  }
  return 1;
}

int32_t CDeviceType7::ReadSingleReading(uint32_t n, uint16_t) {
  const uint64_t bytes = (uint64_t{n} + 1) * ReadingEntrySize(READING_KIND_TIMED);
  std::unique_ptr<uint8_t[]> buffer;
  if (bytes <= 0x7FFFFFFF) buffer.reset(new (std::nothrow) uint8_t[bytes]());
  if (buffer == nullptr) {
    SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, static_cast<uint32_t>(bytes), nullptr);
    return 0;
  }
  READINGS_REQUEST_KIND2 request{};
  request.size = READINGS_REQUEST_KIND2_SIZE64;
  request.entries = buffer.get();
  return GetReadings(READING_KIND_TIMED, &request, 0, 0, static_cast<int32_t>(n), -1, ReadSource::kImages);
}

// ---- writing ----

int32_t CDeviceType7::SetExtendedInfo(EXTENDED_REQUEST* request, ReadSource source) {
  if (request == nullptr) {
    SetError(connection_, VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return 0;
  }
  if (request->productType != kProductType) {
    SetError(connection_, VMAPI_ERR_PARAMETER, 0, nullptr);
    return 0;
  }
  if (!CanWrite()) return 0;
  request->channelSet = channelSet_;
  CModelType7* model = Model7();
  if (model == nullptr || Users() == nullptr) {
    SetError(connection_, VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return 0;
  }
  // Off a live line the images are what the write builds on and what it changes.
  if (!ReachesDevice(source) || !IsDeviceConnection()) return CDevice::SetExtendedInfo(request, source);
  if (!ReadListsProgrammed(*request)) return 0;
  // The write builds on what a write the line cut meant to leave, else on what the
  // instrument holds; every list (kind 0) is written as this handle read it.
  const ListAreas now = *held_;
  const ListAreas base = open_ ? open_->Target() : now;
  const ListAreas asRead = read_.value_or(now);
  CBlockTransfer transfer(true, true, true);
  CModelType7::ListWrite planned;
  if (!transfer.IsComplete()) {
    SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, 336, nullptr);
    return 0;
  }
  if (!model->PlanListWrite(transfer, *request, *this, base, now,
                            request->kind == kListsFromImages ? &asRead : nullptr, planned)) {
    return 0;
  }
  if (!WriteMemoryBlocks(&transfer, source)) {
    // The instrument may hold any step of the write: the next one finishes it.
    if (!open_) open_ = OpenWrite{{now.checklist}, {now.passwords}};
    if (!planned.between.empty()) open_->checklists.push_back(planned.between);
    open_->checklists.push_back(planned.to.checklist);
    open_->passwords.push_back(planned.to.passwords);
    held_.reset();
    return 0;
  }
  open_.reset();
  held_ = planned.to;
  read_ = planned.to;
  // The table written becomes the table held. Whoever wrote it may not be in it (a
  // repaired table): the write stands all the same.
  if (request->kind != kKindChecklist) model->TakeUsersOf(planned.to.checklist, planned.to.passwords, *Users());
  return 1;
}

int32_t CDeviceType7::ReadListsProgrammed(const EXTENDED_REQUEST&) {
  CModelType7* model = Model7();
  if (model == nullptr || Users() == nullptr) {
    SetError(connection_, VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return 0;
  }
  if (held_) return 1;
  if (!LearnBlockLimit()) return 0;
  CBlockTransfer transfer(true, true, true);
  if (!transfer.IsComplete()) {
    SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, 336, nullptr);
    return 0;
  }
  if (!model->BuildListsRead(transfer) || !ReadMemoryBlocks(&transfer, ReadSource::kDevice)) return 0;
  held_ = model->ImageLists(workingImage_, false);
  SettleOpenWrite(*held_);
  // The user table as the instrument holds it now, or as a write the line cut meant to
  // leave it. A table that does not read (damaged, or without the user who logged on) is
  // refused, or repaired, by the write's own checks.
  const ListAreas base = open_ ? open_->Target() : *held_;
  model->TakeUsersOf(base.checklist, base.passwords, *Users());
  return 1;
}

int32_t CDeviceType7::WriteMemoryBlocks(CBlockTransfer* transfer, ReadSource source) {
  if (CModelType7* model = Model7()) model->SetReadingsSaved(writesAllowed_);
  return CAddressedDevice::WriteMemoryBlocks(transfer, source);
}

int32_t CDeviceType7::StoreImageBlock(const CMemBlock* block, int32_t both) {
  if (block == nullptr) return 0;
  const uint8_t code = CodeOf(*block);
  if (block->Key() == kKeyReply && code == kWriteLevels) {
    // The levels written become the levels held.
    for (CMemoryImage* image : {&workingImage_, &deviceImage_}) {
      if (image == &deviceImage_ && both == 0) continue;
      CMemBlock held;
      if (!HeldCommand(*image, ReplyCode(kReadLevels), held)) continue;
      ApplyLevels(held, *block);
      image->WritePacket(held);
    }
  } else if (block->Key() == kKeyReply && code == kEndUpdate && NamesArea(*block, kAreaReadings)) {
    // The stored readings are gone once their area has been given its memory anew.
    for (CMemoryImage* image : {&workingImage_, &deviceImage_}) {
      if (image == &deviceImage_ && both == 0) continue;
      CMemBlock held;
      if (!HeldCommand(*image, ReplyCode(kIdentify), held)) continue;
      if (uint8_t* count = held.GetDataAt(kParams[kParamStoredCount].address);
          count != nullptr && held.PayloadLength() >= kParams[kParamStoredCount].address + 4) {
        PutU32(count, 0);
        image->WritePacket(held);
      }
    }
    savedCount_ = 0;
    if (CModelType7* model = Model7()) model->SetStoredCount(0);
  } else if (block->Key() == kKeyReply && code == kWriteSettings) {
    // Settings written are the settings held.
    CMemBlock read;
    if (read.Assign(*block) && read.DataLength() >= fastlink::kCommandHeader) {
      read.Data()[0] = ReplyCode(kReadSettings);
      read.SetAddress(ReplyCode(kReadSettings));
      CDevice::StoreImageBlock(&read, both);
    }
  } else if (block->Key() == kKeyReply && code == ReplyCode(kReadSettings)) {
    // Settings read replace any written ones still held.
    ForgetCommand(workingImage_, kWriteSettings);
    if (both != 0) ForgetCommand(deviceImage_, kWriteSettings);
  }
  return CDevice::StoreImageBlock(block, both);
}

int32_t CDeviceType7::StoreWritten(CMemBlock* request) {
  const uint8_t code = CodeOf(*request);
  if (request->Key() == kKeyReply && (code == kWriteLevels || code == kSetClock)) {
    // Done on the instrument: what it changed is held, the request is not kept as pending.
    if (code == kWriteLevels) {
      StoreImageBlock(request, 1);
      ForgetCommand(workingImage_, kWriteLevels);
      ForgetCommand(deviceImage_, kWriteLevels);
    }
    return 1;
  }
  if (request->Key() == kKeyReply && code == kWriteSettings) {
    StoreImageBlock(request, 1);
    ForgetCommand(workingImage_, kWriteSettings);
    ForgetCommand(deviceImage_, kWriteSettings);
    return 1;
  }
  if (request->Key() == kKeyReply && code != kEndUpdate) return 1;
  return StoreImageBlock(request, 1);
}

// ---- saving ----

int32_t CDeviceType7::SaveToFile(CDataFile* file, const DEVICE_RECORDS* records) {
  savePending_ = false;
  const int32_t saved = CDevice::SaveToFile(file, records);
  if (saved != 0) {
    const CModelType7* model = Model7();
    savePending_ = true;
    pendingCount_ = model != nullptr ? model->StoredCount() : 0;
  }
  return saved;
}

void CDeviceType7::SaveCompleted() {
  if (!savePending_) return;
  savePending_ = false;
  savedCount_ = pendingCount_;
  AllowWrites(true);
}
