#include "devicelib/readers/type7/device.h"

#include <cstring>
#include <iterator>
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
#include "devicelib/memory/mem_block_list.h"
#include "devicelib/memory/memory_image.h"
#include "devicelib/memory/request_blocks.h"
#include "devicelib/memory/sparse_image.h"
#include "devicelib/readers/type7/channel_set.h"
#include "devicelib/readers/type7/model.h"
#include "devicelib/readers/type7/type7.h"

using namespace type7;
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

// A command block of the held item of that code, or false.
bool HeldCommand(const CMemoryImage& image, uint8_t code, CMemBlock& out) {
  const TAGGED_ITEM* item = image.Tagged().Find(code);
  if (item == nullptr || item->data.size() < fastlink::kCommandHeader) return false;
  if (!out.SetData(item->data.data(), item->data.size())) return false;
  out.SetRange(kKeyReply, code, static_cast<int32_t>(item->data.size()));
  out.SetHeaderLength(fastlink::kCommandHeader);
  out.SetPrefixLength(0);
  return true;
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

// The bytes of an area an image holds from address 0 up to length (none unless it holds
// all of them).
std::vector<uint8_t> AreaBytes(const CMemoryImage& image, uint8_t area, uint32_t length) {
  std::vector<uint8_t> bytes(length, 0);
  const CSparseImage* part = image.PartForKey(KeyOfArea(area));
  if (length == 0 || part == nullptr || !part->Read(bytes.data(), 0, length, kImageReadStrict)) {
    return {};
  }
  return bytes;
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
  listsRead_ = false;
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
  const std::vector<uint8_t> written1 =
      area1 ? AreaBytes(workingImage_, kAreaChecklist, model->Level(kAreaChecklist)) : std::vector<uint8_t>();
  const std::vector<uint8_t> written3 =
      area3 ? AreaBytes(workingImage_, kAreaPasswords, model->Level(kAreaPasswords)) : std::vector<uint8_t>();
  CBlockTransfer transfer(true, true, true);
  if (!transfer.IsComplete() || !model->BuildUpdateCheck(transfer, area1, area3)) {
    return CommandOutcome::kUnknown;
  }
  // The plan that sent the command goes on over the same line: the read keeps it open.
  if (!AcquireConnection()) return CommandOutcome::kUnknown;
  if (!ReadMemoryBlocks(&transfer, ReadSource::kDevice)) return CommandOutcome::kUnknown;
  if (NamesArea(request, kAreaReadings) && model->StoredCount() != 0) return CommandOutcome::kNotTaken;
  if (area1 && AreaBytes(workingImage_, kAreaChecklist, model->Level(kAreaChecklist)) != written1) {
    return CommandOutcome::kUnknown;
  }
  if (area3 && AreaBytes(workingImage_, kAreaPasswords, model->Level(kAreaPasswords)) != written3) {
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
  if (read != 0 && fromDevice && request != nullptr && request->kind != kKindReadings) KeepListsRead();
  return read;
}

int32_t CDeviceType7::ReadList(uint32_t kind, ReadSource source) {
  EXTENDED_REQUEST request{};
  request.productType = kProductType;
  request.kind = kind;
  request.item = kItemPlain;
  return GetExtendedInfo(&request, source);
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
    // A table that cannot be read logs nobody on: its error is the logon's.
    if (!ReadList(kKindUsers, changed ? ReadSource::kDevice : ReadSource::kImages)) return 0;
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
  if (!LearnBlockLimit()) return 0;
  if (request->kind != kListsFromImages || !ReachesDevice(source)) {
    if (!WriteList(request, source)) return 0;
    if (request->kind == kKindUsers && ReachesDevice(source)) return RereadUsers();
    return 1;
  }
  // Every list the images hold goes over to the instrument: all of them are taken from
  // the images before the first write reads the instrument's into them. The areas are
  // those the handle last read, at their own lengths: the status read that opened this
  // call may have brought another program's header and levels into the images.
  CModelType7* model = Model7();
  if (model == nullptr) {
    SetError(connection_, VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return 0;
  }
  const struct {
    uint32_t kind;
    uint32_t item;
  } lists[] = {{kKindChecklist, kItemWithOptions}, {kKindUsers, kItemPlain}};
  EXTENDED_REQUEST reads[std::size(lists)] = {};
  std::unique_ptr<uint8_t[]> buffers[std::size(lists)];
  {
    const uint32_t level1 = model->Level(kAreaChecklist);
    const uint32_t level3 = model->Level(kAreaPasswords);
    // The levels the instrument reported go back into the model and the images once the
    // lists are taken, whichever way this block ends; the writes then leave their own.
    CMemBlock levels;
    const bool levelsHeld = HeldCommand(workingImage_, ReplyCode(kReadLevels), levels);
    struct Levels {
      CModelType7* model;
      CMemoryImage& image;
      const CMemBlock* held;
      uint32_t level1;
      uint32_t level3;
      ~Levels() {
        model->SetLevel(kAreaChecklist, level1);
        model->SetLevel(kAreaPasswords, level3);
        if (held != nullptr) image.WritePacket(*held);
      }
    } restore{model, workingImage_, levelsHeld ? &levels : nullptr, level1, level3};
    if (listsKept_) {
      CSparseImage* part1 = workingImage_.PartForKey(KeyOfArea(kAreaChecklist));
      CSparseImage* part3 = workingImage_.PartForKey(KeyOfArea(kAreaPasswords));
      if (part1 == nullptr || part3 == nullptr ||
          (!kept1_.empty() && !part1->Write(kept1_.data(), 0, static_cast<uint32_t>(kept1_.size()))) ||
          (!kept3_.empty() && !part3->Write(kept3_.data(), 0, static_cast<uint32_t>(kept3_.size())))) {
        SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, static_cast<uint32_t>(kept1_.size()), nullptr);
        return 0;
      }
      model->SetLevel(kAreaChecklist, static_cast<uint32_t>(kept1_.size()));
      model->SetLevel(kAreaPasswords, static_cast<uint32_t>(kept3_.size()));
      if (levelsHeld) {
        CMemBlock kept;
        uint8_t entries[2 * kLevelEntryBytes] = {kAreaChecklist, 0, 0, 0, 0, 0, kAreaPasswords};
        PutU32(entries + 2, static_cast<uint32_t>(kept1_.size()));
        PutU32(entries + kLevelEntryBytes + 2, static_cast<uint32_t>(kept3_.size()));
        CMemBlock write;
        if (!kept.Assign(levels) || !write.SetData(entries, sizeof entries)) {
          SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, sizeof entries, nullptr);
          return 0;
        }
        write.SetHeaderLength(0);
        ApplyLevels(kept, write);
        workingImage_.WritePacket(kept);
      }
    }
    for (size_t i = 0; i < std::size(lists); ++i) {
      EXTENDED_REQUEST& read = reads[i];
      read.productType = kProductType;
      read.kind = lists[i].kind;
      read.item = lists[i].item;
      if (!CDevice::GetExtendedInfo(&read, ReadSource::kImages)) return 0;
      buffers[i].reset(new (std::nothrow) uint8_t[read.sizeNeeded + 1]());
      if (buffers[i] == nullptr) {
        SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, read.sizeNeeded, nullptr);
        return 0;
      }
      read.buffer = buffers[i].get();
      read.bufferSize = read.sizeNeeded;
      if (!CDevice::GetExtendedInfo(&read, ReadSource::kImages)) return 0;
    }
  }
  for (EXTENDED_REQUEST& write : reads) {
    write.channelSet = channelSet_;
    if (!WriteList(&write, ReadSource::kDevice)) return 0;
  }
  return RereadUsers();
}

int32_t CDeviceType7::WriteList(EXTENDED_REQUEST* request, ReadSource source) {
  CModelType7* model = Model7();
  if (model == nullptr) {
    SetError(connection_, VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return 0;
  }
  CBlockTransfer transfer(true, true, true);
  const int32_t planned = PlanExtendedInfo(transfer, request, source);
  model->ForgetBase();
  if (!planned) return 0;
  const int32_t written = WriteMemoryBlocks(&transfer, source);
  if (written != 0 && ReachesDevice(source) && IsDeviceConnection()) KeepListsRead();
  if (ReachesDevice(source) && IsDeviceConnection()) {
    // A write the line cut may have left the instrument's areas half written: what it
    // meant to write is kept for the next write of this device to finish.
    updateOpen_ = written == 0;
    if (updateOpen_) {
      open1_ = model->Planned1();
      open3_ = model->Planned3();
    }
  }
  return written;
}

void CDeviceType7::KeepListsRead() {
  const CModelType7* model = Model7();
  listsKept_ = false;
  if (model == nullptr) return;
  kept1_ = AreaBytes(workingImage_, kAreaChecklist, model->Level(kAreaChecklist));
  kept3_ = AreaBytes(workingImage_, kAreaPasswords, model->Level(kAreaPasswords));
  listsKept_ = !kept1_.empty() && model->ListsReadable(kept1_, kept3_);
}

int32_t CDeviceType7::RereadUsers() {
  // The table written becomes the table held. Whoever wrote it may not be in it (a
  // repaired table): the write stands all the same.
  if (ReadList(kKindUsers, ReadSource::kImages)) return 1;
  if (IsBadConnection(connection_) || connection_->Error().Code() != VMAPI_ERR_AUTHORITY) return 0;
  SetError(connection_, 0, 0, nullptr);
  return 1;
}

int32_t CDeviceType7::ReadListsProgrammed(const EXTENDED_REQUEST&) {
  CModelType7* model = Model7();
  if (model == nullptr) {
    SetError(connection_, VMAPI_ERR_INCOMPLETE_OBJECT, 0, nullptr);
    return 0;
  }
  if (listsRead_) return 1;
  model->ForgetBase();
  if (!LearnBlockLimit()) return 0;
  CBlockTransfer transfer(true, true, true);
  if (!transfer.IsComplete()) {
    SetError(connection_, VMAPI_ERR_OUT_OF_MEMORY, 336, nullptr);
    return 0;
  }
  if (!model->BuildListsRead(transfer) || !ReadMemoryBlocks(&transfer, ReadSource::kDevice)) return 0;
  listsRead_ = true;
  if (updateOpen_) {
    const std::vector<uint8_t> held1 = AreaBytes(workingImage_, kAreaChecklist, model->Level(kAreaChecklist));
    const std::vector<uint8_t> held3 = AreaBytes(workingImage_, kAreaPasswords, model->Level(kAreaPasswords));
    if (!model->ListsReadable(held1, held3) && Users() != nullptr &&
        model->TakeUsersOf(open1_, open3_, *Users())) {
      // The update this device left open is still half written: the write builds on
      // what it meant to write, by the user who wrote it, and sends every area whole.
      model->BuildOn(open1_, open3_);
      return 1;
    }
    // The instrument's lists read (another write finished or repaired them): they are
    // what this write builds on.
    updateOpen_ = false;
  }
  // The user table as the instrument holds it now. A table it cannot take (damaged, or
  // without the user who logged on) is refused, or repaired, by the write's own checks.
  EXTENDED_REQUEST users{};
  users.productType = kProductType;
  users.kind = kKindUsers;
  users.item = kItemPlain;
  users.channelSet = channelSet_;
  if (!model->DecodeExtendedInfo(&users, *transfer.Replies(), *this)) SetError(connection_, 0, 0, nullptr);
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
