// The type-7 instrument's lists through the extended-information interface: the
// checklist (kind 1), the stored readings (kind 2) and the users (kind 4), read from the
// replies of a plan into the caller's records and written from them into the areas.
//
// A caller's buffer gets the records first and then the texts they point to. When the
// buffer holds the records but not the texts, the text pointers are null; when it does
// not hold the records, nothing is written. The size needed is always reported.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "devicelib/base/byte_order.h"
#include "devicelib/base/error_reporting.h"
#include "devicelib/base/mem_block.h"
#include "devicelib/channels/sensor_channel_settings.h"
#include "devicelib/channels/units.h"
#include "devicelib/device/device.h"
#include "devicelib/locale/string_pool.h"
#include "devicelib/memory/block_transfer.h"
#include "devicelib/memory/mem_block_list.h"
#include "devicelib/memory/memory_image.h"
#include "devicelib/readers/type7/channel_set.h"
#include "devicelib/readers/type7/model.h"

using namespace type7;
using fastlink::CodeOf;
using fastlink::ReplyCode;

namespace {

// Limits the instrument keeps, in degrees Fahrenheit (-40 and 300 degrees Celsius).
constexpr double kLowestF = -40.0;
constexpr double kHighestF = 572.0;

// The caller's record forms.
using ChecklistRecord = EXTENDED_POINT_ENTRY;
using ChecklistRecordWithList = EXTENDED_POINT_ENTRY_WITH_LIST;
using ListHeader = EXTENDED_POINT_LIST_HEADER;
using UserEntry = EXTENDED_CHANNEL_TEXTS;

// A user's rights word as the instrument keeps it; a table without a supervisor makes
// every user one, as writing it back does.
uint32_t StoredRights(uint16_t word, bool anySupervisor) {
  return word | (anySupervisor ? 0u : kRightSupervisor);
}

// The bytes of an area as the replies brought them: contiguous from address 0, at most
// length of them.
std::vector<uint8_t> GatherArea(const CMemBlockList& blocks, int32_t key, uint32_t length) {
  std::vector<uint8_t> area(length, 0);
  std::vector<bool> known(length, false);
  for (uint32_t i = 0; i < blocks.GetCount(); ++i) {
    const CMemBlock* block = blocks.ElementAt(i);
    if (block == nullptr || block->Key() != key || block->Length() <= 0) continue;
    const uint64_t start = block->Address();
    const uint64_t n = std::min<uint64_t>(static_cast<uint32_t>(block->Length()), block->PayloadLength());
    if (start >= length || n == 0) continue;
    const uint64_t end = std::min<uint64_t>(start + n, length);
    std::memcpy(area.data() + start, block->GetDataAt(0), static_cast<size_t>(end - start));
    std::fill(known.begin() + static_cast<std::ptrdiff_t>(start),
              known.begin() + static_cast<std::ptrdiff_t>(end), true);
  }
  const auto gap = std::find(known.begin(), known.end(), false);
  area.resize(static_cast<size_t>(gap - known.begin()));
  return area;
}

// The bytes of an area an image holds from address 0 (none unless it holds all of them).
std::vector<uint8_t> ImageArea(const CMemoryImage& image, int32_t key, uint32_t length) {
  std::vector<uint8_t> area(length, 0);
  const CSparseImage* part = image.PartForKey(key);
  if (length == 0 || part == nullptr || !part->Read(area.data(), 0, length, kImageReadStrict)) {
    return {};
  }
  return area;
}

// The record unit: the instrument's display unit in a settings reply, else the library's
// scale.
uint16_t RecordUnit(CModelType7& model, const CMemBlock* settings) {
  uint16_t unit = 0;
  if (settings != nullptr && model.GetParameter(&unit, *settings, kParamUnit, 0)) return unit;
  return ChannelDefaultTempScale();
}

const CMemBlock* FirstSettingsReply(const CMemBlockList& blocks) {
  for (uint32_t i = 0; i < blocks.GetCount(); ++i) {
    const CMemBlock* block = blocks.ElementAt(i);
    if (block != nullptr && block->Key() == kKeyReply && CodeOf(*block) == ReplyCode(kReadSettings)) {
      return block;
    }
  }
  return nullptr;
}

double FromTenths(int16_t tenths, uint16_t unit) {
  double value = tenths * 0.1;
  ConvertTemperature(value, unit, kUnitFahrenheit);
  return value;
}

// Records and their texts written into the caller's buffer.
class Output {
 public:
  Output(EXTENDED_REQUEST* request, size_t head, size_t recordSize, size_t count)
      : request_(request), head_(head), recordSize_(recordSize), count_(count) {}

  CStringPool& Pool() { return pool_; }
  size_t RecordsEnd() const { return head_ + recordSize_ * count_; }
  bool RecordsFit() const {
    return request_->buffer != nullptr && request_->bufferSize >= RecordsEnd();
  }
  bool TextsFit() const {
    return RecordsFit() && request_->bufferSize - RecordsEnd() >= pool_.Size();
  }
  uint8_t* Record(size_t i) const {
    return static_cast<uint8_t*>(request_->buffer) + head_ + recordSize_ * i;
  }
  // The caller's pointer for a text the pool holds, or null.
  const char* Text(int32_t inPool) const {
    if (inPool < 0 || !TextsFit()) return nullptr;
    return static_cast<const char*>(request_->buffer) + RecordsEnd() + inPool;
  }
  // The size needed, the texts copied when they fit, and the count.
  void Finish() {
    const uint64_t needed = uint64_t{RecordsEnd()} + pool_.Size();
    request_->sizeNeeded = static_cast<uint32_t>(std::min<uint64_t>(needed, UINT32_MAX));
    request_->secondResult = RecordsFit() ? static_cast<uint32_t>(count_) : 0;
    if (TextsFit() && pool_.Size() != 0) {
      std::memcpy(static_cast<uint8_t*>(request_->buffer) + RecordsEnd(), pool_.Data(), pool_.Size());
    }
  }

 private:
  EXTENDED_REQUEST* request_;
  size_t head_;
  size_t recordSize_;
  size_t count_;
  CStringPool pool_;
};

void Nothing(EXTENDED_REQUEST* request) {
  request->sizeNeeded = 0;
  request->secondResult = 0;
}

// The checklist flags as the records carry them (bit 0 group names first, bit 1 keep the
// given order), from the area's flags and back.
uint32_t RecordFlags(uint8_t areaFlags) {
  return ((areaFlags & kA1FlagNamesFirst) != 0 ? 1u : 0u) |
         ((areaFlags & kA1FlagKeepOrder) != 0 ? 2u : 0u);
}
uint8_t AreaFlags(uint32_t recordFlags) {
  return static_cast<uint8_t>(((recordFlags & 1) != 0 ? kA1FlagNamesFirst : 0) |
                              ((recordFlags & 2) != 0 ? kA1FlagKeepOrder : 0));
}

bool IsLetterOrDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool Refuse(CConnection* owner, int32_t code, uint32_t extended = 0) {
  SetError(owner, code, extended, nullptr);
  return false;
}

const char* Skip(const char* text) {
  if (text == nullptr) return "";
  while (*text == ' ') ++text;
  return text;
}

// Whether a user of the table (area 3 holding an entry for each) is a supervisor.
bool AnySupervisor(const Checklist& list, const PasswordArea& passwords) {
  return std::any_of(passwords.entries.begin(), passwords.entries.begin() + list.users.size(),
                     [](const PasswordEntry& e) { return (e.rights & kRightSupervisor) != 0; });
}

// The user table of area 1 with the rights and passwords of area 3, as the channel set
// keeps it.
std::vector<Type7User> UsersOf(const Checklist& list, const PasswordArea& passwords) {
  const bool anySupervisor = AnySupervisor(list, passwords);
  std::vector<Type7User> table(list.users.size());
  for (size_t i = 0; i < list.users.size(); ++i) {
    Type7User& user = table[i];
    std::snprintf(user.name, sizeof user.name, "%s", list.users[i].name.c_str());
    std::snprintf(user.code, sizeof user.code, "%s", list.users[i].code.c_str());
    std::snprintf(user.password, sizeof user.password, "%s", passwords.entries[i].password.c_str());
    // Every right the instrument checks itself, and the library's own as stored: a user
    // who logs on reads the information and readings, and the list and checklist stay
    // with those the instrument gave them.
    user.rights = (kAllRights & ~kLibraryRights) | StoredRights(passwords.entries[i].rights, anySupervisor);
  }
  return table;
}

bool Readable(const Checklist& list, const PasswordArea& passwords) {
  return list.state == AreaState::kHeld && list.layout == 0 &&
         (list.users.empty() ||
          (passwords.state == AreaState::kHeld && passwords.headerZero &&
           passwords.entries.size() >= list.users.size()));
}


}  // namespace

// ---- reading ----

bool CModelType7::DecodeExtendedInfo(EXTENDED_REQUEST* request, CMemBlockList& blocks,
                                     CDevice& device) {
  auto* users = OwnChannelSet<CChannelSetType7>(request, Owner());
  if (users == nullptr) return false;
  INFO_REQUEST info{};
  info.channelSet = request->channelSet;
  if (!DecodeInfo(&info, blocks, device)) return false;
  const uint16_t unit = RecordUnit(*this, FirstSettingsReply(blocks));
  const uint32_t kind = request->kind;
  const uint32_t item = request->item;
  const bool known = (kind == kKindChecklist && item <= kItemWithOptions) ||
                     (kind == kKindReadings && item <= kItemWithHeader) ||
                     (kind == kKindUsers && item <= kItemPlain);
  if (!known) {
    Nothing(request);
    return RefuseUnknownList(Owner());
  }

  const std::vector<uint8_t> area1 = GatherArea(blocks, kKeyChecklist, Level(kAreaChecklist));
  Checklist list = ParseChecklist(area1, NewLayout());
  if (list.state == AreaState::kDamaged) {
    // What the checksum does not cover is read no further; the area is read anew next time.
    SetLevel(kAreaChecklist, 0);
    if (kind != kKindReadings) {
      if (kind == kKindUsers) users->ReplaceUsers({}, true);
      Nothing(request);
      return Refuse(Owner(), VMAPI_ERR_MEMORY_CORRUPT, kAreaChecklist);
    }
    list = Checklist{};
  }
  // The user table is taken into the channel set whoever asks; what it shows is decided
  // below, once the users are known.
  if (kind != kKindUsers && !users->IsAllowed()) {
    Nothing(request);
    return Refuse(Owner(), VMAPI_ERR_AUTHORITY);
  }
  if (list.state == AreaState::kHeld && list.layout != 0) {
    if (kind != kKindReadings) {
      char text[16];
      std::snprintf(text, sizeof text, "%hu.%hu", static_cast<uint16_t>(list.layout >> 4),
                    static_cast<uint16_t>(list.layout & 0x0F));
      Nothing(request);
      SetError(Owner(), VMAPI_ERR_INIT_VERSION, 0, text);
      return false;
    }
    list = Checklist{};
  }
  const bool namesFirst = (list.flags & kA1FlagNamesFirst) != 0;

  if (kind == kKindChecklist) {
    bool flagsExist = GetCapability(kCapListFlags, nullptr);
    const uint32_t mode = flagsExist ? 3 : 0;
    const bool header = item != kItemPlain;
    const bool withList = item == kItemWithOptions;
    const size_t recordSize = withList ? sizeof(ChecklistRecordWithList) : sizeof(ChecklistRecord);
    size_t records = 0;
    for (const ListGroup& group : list.groups) records += std::max<size_t>(group.items.size(), 1);
    Output out(request, header ? sizeof(ListHeader) : 0, recordSize, records);
    struct Texts {
      int32_t group;
      int32_t text;
      int32_t options;
    };
    std::vector<Texts> texts;
    for (const ListGroup& group : list.groups) {
      const int32_t name = out.Pool().Add(group.name.c_str());
      if (group.items.empty()) texts.push_back({name, -1, -1});
      for (const ListItem& it : group.items) {
        std::string joined;
        for (const std::string& option : it.options) joined += option + "\n";
        texts.push_back({name, out.Pool().Add(it.text.c_str()),
                         withList ? out.Pool().Add(joined.c_str()) : -1});
      }
    }
    if (item != kItemSizeOnly && request->buffer != nullptr && header &&
        request->bufferSize >= sizeof(ListHeader)) {
      ListHeader h{};
      h.length = sizeof(ListHeader);
      h.second = RecordFlags(list.flags) & mode;
      h.third = mode;
      h.elements = out.RecordsFit() ? out.Record(0) : nullptr;
      std::memcpy(request->buffer, &h, sizeof h);
    }
    if (item != kItemSizeOnly && out.RecordsFit()) {
      size_t r = 0;
      const bool swap = header && namesFirst;
      for (const ListGroup& group : list.groups) {
        const size_t n = std::max<size_t>(group.items.size(), 1);
        for (size_t k = 0; k < n; ++k, ++r) {
          ChecklistRecordWithList record{};
          const Texts& t = texts[r];
          const char* name = out.Text(t.group);
          if (k < group.items.size()) {
            const ListItem& it = group.items[k];
            record.entry.words[0] = static_cast<uint16_t>(it.kind << 2);
            record.entry.words[1] = it.value;
            record.entry.words[2] = unit;
            const char* text = out.Text(t.text);
            record.entry.textA = swap ? name : text;
            record.entry.textB = swap ? text : name;
            record.entry.valueA = FromTenths(it.low, unit);
            record.entry.valueB = FromTenths(it.high, unit);
            record.textList = out.Text(t.options);
          } else {
            (swap ? record.entry.textA : record.entry.textB) = name;
          }
          std::memcpy(out.Record(r), &record, recordSize);
        }
      }
    }
    out.Finish();
    if (item == kItemSizeOnly) request->secondResult = 0;
    return true;
  }

  if (kind == kKindReadings) {
    if (!StoredCountFits()) {
      Nothing(request);
      return false;
    }
    const bool full = item == kItemWithHeader;
    const size_t recordSize = full ? STORED_READING_SIZE64 : STORED_READING_SHORT_SIZE64;
    const uint32_t bytes = ReadingBytes();
    const std::vector<uint8_t> area2 =
        storedCount_ != 0 ? GatherArea(blocks, kKeyReadings, Level(kAreaReadings)) : std::vector<uint8_t>();
    const size_t count = std::min<size_t>(storedCount_, area2.size() / bytes);
    Output out(request, 0, recordSize, count);
    struct Texts {
      int32_t item;
      int32_t group;
      int32_t user;
      int32_t action;
    };
    std::vector<StoredReading> readings(count);
    std::vector<Texts> texts(count, Texts{-1, -1, -1, -1});
    std::vector<uint16_t> flags(count, 0);
    for (size_t i = 0; i < count; ++i) {
      StoredReading& reading = readings[i];
      ParseReading(area2.data() + i * bytes, bytes, reading);
      if (reading.group >= 1 && reading.group <= list.groups.size()) {
        const ListGroup& group = list.groups[reading.group - 1];
        if (reading.item >= 1 && reading.item <= group.items.size()) {
          const ListItem& it = group.items[reading.item - 1];
          texts[i].group = out.Pool().Add(group.name.c_str());
          texts[i].item = out.Pool().Add(it.text.c_str());
          if (reading.tenths > it.high) flags[i] |= READING_ABOVE_HIGH_LIMIT;
          if (reading.tenths < it.low) flags[i] |= READING_BELOW_LOW_LIMIT;
          if (full && reading.action >= 1 && reading.action <= it.options.size()) {
            texts[i].action = out.Pool().Add(it.options[reading.action - 1].c_str());
          }
        }
      }
      if (reading.user >= 1 && reading.user <= list.users.size()) {
        texts[i].user = out.Pool().Add(list.users[reading.user - 1].name.c_str());
      }
    }
    if (item != kItemSizeOnly && out.RecordsFit()) {
      for (size_t i = 0; i < count; ++i) {
        STORED_READING record{};
        record.value = RoundToStep(FromTenths(readings[i].tenths, unit), 1);
        record.flags = flags[i];
        record.unit = unit;
        record.time = readings[i].time;
        const char* group = out.Text(texts[i].group);
        const char* text = out.Text(texts[i].item);
        record.itemText = namesFirst ? group : text;
        record.groupName = namesFirst ? text : group;
        record.userName = out.Text(texts[i].user);
        record.actionText = out.Text(texts[i].action);
        std::memcpy(out.Record(i), &record, recordSize);
      }
    }
    out.Finish();
    if (item == kItemSizeOnly) request->secondResult = 0;
    return true;
  }

  // Users: the names and codes of area 1 with the rights and passwords of area 3.
  const std::vector<uint8_t> area3 = GatherArea(blocks, kKeyPasswords, Level(kAreaPasswords));
  const PasswordArea passwords = ParsePasswords(area3);
  const bool damaged = !list.users.empty() && (passwords.state != AreaState::kHeld ||
                                               passwords.entries.size() < list.users.size());
  if (passwords.state == AreaState::kHeld && !passwords.headerZero) {
    Nothing(request);
    return Refuse(Owner(), VMAPI_ERR_DATA_SEGMENT_VERSION);
  }
  if (damaged) {
    // A table whose passwords and rights cannot be read logs nobody on.
    if (passwords.state == AreaState::kDamaged) SetLevel(kAreaPasswords, 0);
    users->ReplaceUsers({}, true);
    Nothing(request);
    return Refuse(Owner(), VMAPI_ERR_MEMORY_CORRUPT, kAreaPasswords);
  }
  const bool anySupervisor = AnySupervisor(list, passwords);
  std::vector<Type7User> table = UsersOf(list, passwords);
  users->ReplaceUsers(std::move(table), false);
  if (!users->IsAllowed()) {
    Nothing(request);
    return Refuse(Owner(), VMAPI_ERR_AUTHORITY);
  }
  uint32_t rights = 0;
  users->GetSelectedRights(rights);
  const bool seesAll = (rights & kRightSupervisor) != 0 || !anySupervisor;
  const Type7User* self = users->GetSelectedUser();
  Output out(request, 0, sizeof(UserEntry), users->UserCount());
  struct Texts {
    int32_t password;
    int32_t code;
    int32_t name;
  };
  std::vector<Texts> texts;
  for (uint32_t i = 0; i < users->UserCount(); ++i) {
    const Type7User* user = users->User(i);
    const bool shown = seesAll || (self != nullptr && std::strcmp(self->name, user->name) == 0);
    texts.push_back({shown ? out.Pool().Add(user->password) : -1,
                     shown ? out.Pool().Add(user->code) : -1, out.Pool().Add(user->name)});
  }
  if (item != kItemSizeOnly && out.RecordsFit()) {
    for (uint32_t i = 0; i < users->UserCount(); ++i) {
      UserEntry entry{};
      entry.value = StoredRights(passwords.entries[i].rights, anySupervisor);
      entry.a = out.Text(texts[i].password);
      entry.b = out.Text(texts[i].code);
      entry.c = out.Text(texts[i].name);
      std::memcpy(out.Record(i), &entry, sizeof entry);
    }
  }
  out.Finish();
  if (item == kItemSizeOnly) request->secondResult = 0;
  return true;
}

// ---- writing ----

namespace {

// The option texts of a checklist record, in either form a caller has them: as a write
// takes them (each zero-terminated, ended by an empty text) or as a read gives them (one
// text, each option ended by a line feed), so that a list read is written back as it was.
// A text with a line feed is the read form: the list ends with it.
std::vector<std::string> OptionTexts(const char* list) {
  std::vector<std::string> options;
  for (const char* text = list; *text != '\0'; text += std::strlen(text) + 1) {
    const std::string joined(text);
    if (joined.find('\n') == std::string::npos) {
      options.push_back(joined);
      continue;
    }
    for (size_t at = 0; at < joined.size();) {
      const size_t end = std::min(joined.find('\n', at), joined.size());
      options.push_back(joined.substr(at, end - at));
      at = end + 1;
    }
    break;
  }
  return options;
}

// One checklist record as the caller gave it, checked.
struct GivenItem {
  std::string group;
  ListItem item;
  bool groupOnly = false;  // a group without items
};

// The caller's checklist records turned into groups: trimmed, checked, ordered.
bool ReadChecklist(CModelType7& model, CConnection* owner, const EXTENDED_REQUEST& request,
                   uint8_t heldFlags, uint16_t unit, std::vector<ListGroup>& groups,
                   uint8_t& areaFlags) {
  const uint32_t item = request.item;
  const uint32_t count = request.secondResult;
  const bool withList = item == kItemWithOptions;
  const size_t recordSize = withList ? sizeof(ChecklistRecordWithList) : sizeof(ChecklistRecord);
  const uint8_t* records = static_cast<const uint8_t*>(request.buffer);
  uint64_t room = request.bufferSize;
  bool pointsAtRecords = false;
  uint32_t given = RecordFlags(heldFlags);
  if (item != kItemPlain) {
    if (room < sizeof(ListHeader)) return Refuse(owner, VMAPI_ERR_PARAMETER);
    ListHeader header;
    std::memcpy(&header, records, sizeof header);
    if (header.length < sizeof(ListHeader)) return Refuse(owner, VMAPI_ERR_PARAMETER);
    pointsAtRecords = header.elements != nullptr;
    if (pointsAtRecords) given = header.second & 3;
    records += sizeof(ListHeader);
    room -= sizeof(ListHeader);
  }
  if (uint64_t{count} * recordSize > room) return Refuse(owner, VMAPI_ERR_PARAMETER);
  const bool flagsExist = model.GetCapability(kCapListFlags, nullptr);
  const uint32_t inForce = flagsExist ? given : 0;
  areaFlags = AreaFlags(inForce);
  const bool swap = (inForce & 1) != 0;
  const bool keepOrder = (inForce & 2) != 0;
  const bool skipEmptyGroups = (given & 1) != 0 && !swap;

  uint16_t groupNameBound = 255;  // also the most a group header's length byte holds
  uint16_t mostGroups = 200;
  uint16_t mostItems = 200;
  uint16_t valueMax = 255;
  uint16_t optionBound = 255;
  model.GetCapability(kCapMostGroups, &mostGroups);
  model.GetCapability(kCapMostItems, &mostItems);
  model.GetCapability(kCapItemValueMax, &valueMax);
  model.GetCapability(kCapOptionBound, &optionBound);
  const uint32_t itemTextBound = 0xFFFF;
  const uint32_t groupRefusal = kRefusedGroup;
  const uint32_t itemRefusal = swap ? kRefusedGroup : kRefusedItem;

  std::vector<GivenItem> items;
  for (uint32_t r = 0; r < count; ++r) {
    ChecklistRecordWithList record{};
    std::memcpy(&record, records + size_t{r} * recordSize, recordSize);
    const char* first = record.entry.textA;
    const char* second = record.entry.textB;
    const char* groupText = Skip(swap ? first : second);
    const char* itemText = swap ? second : first;
    GivenItem in;
    in.group = groupText;
    if (in.group.empty()) {
      if (skipEmptyGroups) continue;
      return Refuse(owner, VMAPI_ERR_LINKAGE, groupRefusal);
    }
    if (in.group.size() > groupNameBound || !IsLetterOrDigit(in.group[0]) ||
        std::any_of(in.group.begin(), in.group.end(),
                    [](char c) { return c >= 1 && c <= 31; })) {
      return Refuse(owner, VMAPI_ERR_LINKAGE, groupRefusal);
    }
    in.item.text = itemText != nullptr ? itemText : "";
    if (in.item.text.size() > itemTextBound) return Refuse(owner, VMAPI_ERR_LINKAGE, itemRefusal);
    if (record.entry.words[1] > valueMax) return Refuse(owner, VMAPI_ERR_LINKAGE, itemRefusal);
    in.item.kind = static_cast<uint8_t>((record.entry.words[0] >> 2) & kItemKindMask);
    in.item.value = static_cast<uint8_t>(record.entry.words[1]);
    if (withList && record.textList != nullptr) {
      for (const std::string& option : OptionTexts(record.textList)) {
        const char* trimmed = Skip(option.c_str());
        if (*trimmed == '\0') continue;
        if (std::strlen(trimmed) > optionBound || in.item.options.size() >= optionBound) {
          return Refuse(owner, VMAPI_ERR_LINKAGE, itemRefusal);
        }
        in.item.options.emplace_back(trimmed);
      }
    }
    const uint16_t recordUnit = IsTemperatureUnit(record.entry.words[2]) ? record.entry.words[2] : unit;
    // To the nearest tenth: a limit read in another unit comes back a hair off its tenth
    // (-40.0 degrees Fahrenheit as -39.99...), which dropping the fraction would move.
    auto tenths = [&](double value) {
      ConvertTemperature(value, kUnitFahrenheit, recordUnit);
      value = std::clamp(value, kLowestF, kHighestF);
      return static_cast<int16_t>(std::lround(value * 10.0));
    };
    if (!std::isfinite(record.entry.valueA) || !std::isfinite(record.entry.valueB)) {
      return Refuse(owner, VMAPI_ERR_LINKAGE, itemRefusal);
    }
    in.item.low = tenths(record.entry.valueA);
    in.item.high = tenths(record.entry.valueB);
    in.groupOnly = in.item.text.empty() && in.item.options.empty() && in.item.kind == 0 &&
                   in.item.value == 0;
    items.push_back(std::move(in));
  }
  if (!keepOrder) {
    std::stable_sort(items.begin(), items.end(), [](const GivenItem& a, const GivenItem& b) {
      return a.group != b.group ? a.group < b.group : a.item.text < b.item.text;
    });
  }
  groups.clear();
  for (size_t i = 0; i < items.size(); ++i) {
    GivenItem& in = items[i];
    if (groups.empty() || groups.back().name != in.group) {
      // A group's items come together; its name twice is two groups of one name.
      for (const ListGroup& earlier : groups) {
        if (earlier.name == in.group) return Refuse(owner, VMAPI_ERR_LINKAGE, groupRefusal);
      }
      if (groups.size() >= mostGroups) return Refuse(owner, VMAPI_ERR_LINKAGE, groupRefusal);
      groups.push_back(ListGroup{in.group, {}});
      const bool alone = i + 1 == items.size() || items[i + 1].group != in.group;
      if (in.groupOnly && alone) continue;
    }
    ListGroup& group = groups.back();
    for (const ListItem& earlier : group.items) {
      if (earlier.text == in.item.text) return Refuse(owner, VMAPI_ERR_LINKAGE, itemRefusal);
    }
    if (group.items.size() >= mostItems) return Refuse(owner, VMAPI_ERR_LINKAGE, itemRefusal);
    group.items.push_back(std::move(in.item));
  }
  return true;
}

bool AllDigits(const std::string& code) {
  return std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return fold(x) == fold(y);
         });
}

std::string TextOf(const char* text) { return text != nullptr ? text : ""; }

// A user as a caller gives one, or as a write of every list takes it from what was read.
struct GivenUser {
  std::string name;
  std::string code;
  std::string password;
  uint16_t rights = 0;
};

// The user table and its passwords after a write of the users: a supervisor's (or a
// repair's) given users replace the table, anyone else changes only their own password
// and code. False with the refusal recorded.
bool ApplyUsers(CConnection* owner, const std::vector<GivenUser>& given, uint32_t rights,
                const Type7User* self, std::vector<ListUser>& table, std::vector<PasswordEntry>& secrets) {
  auto codeFits = [](const std::string& code) {
    return !code.empty() && code.size() <= kCodeDigits && AllDigits(code);
  };
  if ((rights & kRightSupervisor) != 0) {
    table.clear();
    secrets.clear();
    for (const GivenUser& user : given) {
      if (user.name.empty() && user.code.empty()) continue;
      if (user.name.empty() || user.name.size() > kUserNameBytes || user.password.size() > kPasswordBytes) {
        return Refuse(owner, VMAPI_ERR_LINKAGE, kRefusedUser);
      }
      if (!codeFits(user.code)) return Refuse(owner, VMAPI_ERR_LINKAGE, kRefusedCode);
      for (const ListUser& other : table) {
        if (SameIgnoringCase(other.name, user.name) || other.code == user.code) {
          return Refuse(owner, VMAPI_ERR_LINKAGE, kRefusedUser);
        }
      }
      table.push_back({user.name, user.code});
      secrets.push_back({static_cast<uint16_t>(user.rights & kAllRights), user.password});
    }
    if (table.size() > kMostUsers) return Refuse(owner, VMAPI_ERR_LINKAGE, kRefusedUser);
    const bool anySupervisor = std::any_of(secrets.begin(), secrets.end(), [](const PasswordEntry& e) {
      return (e.rights & kRightSupervisor) != 0;
    });
    if (!anySupervisor) {
      for (PasswordEntry& e : secrets) e.rights |= kRightSupervisor;
    }
    return true;
  }
  if (self == nullptr) return true;
  // Only one's own password and code.
  for (const GivenUser& user : given) {
    if (user.name != self->name) continue;
    if (user.password.size() > kPasswordBytes) return Refuse(owner, VMAPI_ERR_LINKAGE, kRefusedUser);
    if (!codeFits(user.code)) return Refuse(owner, VMAPI_ERR_LINKAGE, kRefusedCode);
    for (size_t k = 0; k < table.size(); ++k) {
      if (table[k].name == self->name) {
        table[k].code = user.code;
        secrets[k].password = user.password;
      } else if (table[k].code == user.code) {
        return Refuse(owner, VMAPI_ERR_LINKAGE, kRefusedUser);
      }
    }
    break;
  }
  return true;
}

}  // namespace

type7::ListAreas CModelType7::ImageLists(const CMemoryImage& image, bool pending) const {
  // The lengths in force: a level write still to go out, else the instrument's.
  uint32_t lengths[kAreaCount];
  std::copy(std::begin(levels_), std::end(levels_), lengths);
  if (const TAGGED_ITEM* levels = pending ? image.Tagged().Find(kWriteLevels) : nullptr) {
    for (size_t at = fastlink::kCommandHeader; at + kLevelEntryBytes <= levels->data.size(); at += kLevelEntryBytes) {
      const uint8_t area = levels->data[at];
      if (area < kAreaCount) lengths[area] = GetU32(levels->data.data() + at + 2);
    }
  }
  return {ImageArea(image, kKeyChecklist, lengths[kAreaChecklist]),
          ImageArea(image, kKeyPasswords, lengths[kAreaPasswords])};
}

bool CModelType7::EncodeExtendedInfo(CBlockTransfer& plan, EXTENDED_REQUEST* request, CDevice& device) {
  if (request == nullptr) return Refuse(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT);
  ListWrite planned;
  return PlanListWrite(plan, *request, device, ImageLists(device.WorkingImage(), true),
                       ImageLists(device.DeviceImage(), false), nullptr, planned);
}

bool CModelType7::PlanListWrite(CBlockTransfer& plan, const EXTENDED_REQUEST& request, CDevice& device,
                                const ListAreas& base, const ListAreas& instrument, const ListAreas* read,
                                ListWrite& out) {
  if (request.productType != kProductType) return Refuse(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT);
  const uint32_t kind = request.kind;
  const bool everyList = kind == kListsFromImages && read != nullptr;
  if (kind != kKindChecklist && kind != kKindUsers && !everyList) return RefuseUnknownList(Owner());
  // Writing the lists gives their memory to the areas anew, over the stored readings.
  if (storedCount_ != 0 && !readingsSaved_) return Refuse(Owner(), VMAPI_ERR_RESET_REQUIRED);
  auto* users = dynamic_cast<CChannelSetType7*>(request.channelSet);
  if (users == nullptr) return Refuse(Owner(), VMAPI_ERR_INCOMPLETE_OBJECT);
  // An instrument whose user table cannot be read logs nobody on; it is repaired by
  // writing a whole new user table, as a supervisor would, and by nothing else.
  const bool repair = kind == kKindUsers && !users->TableReadable();
  if (!users->IsAllowed() && !repair) return Refuse(Owner(), VMAPI_ERR_AUTHORITY);

  const std::vector<uint8_t>& area1 = base.checklist;
  const Checklist held = ParseChecklist(area1, NewLayout());
  const PasswordArea heldPasswords = ParsePasswords(base.passwords);
  CMemBlock settings;
  const bool settingsHeld = HeldCommand(device.DeviceImage(), ReplyCode(kReadSettings), settings);
  const uint16_t unit = RecordUnit(*this, settingsHeld ? &settings : nullptr);

  // The lists asked for.
  std::vector<ListGroup> groups;
  uint8_t flags = 0;
  bool checklistGiven = false;
  std::vector<ListUser> table = held.users;
  std::vector<PasswordEntry> secrets = heldPasswords.entries;
  secrets.resize(table.size());
  std::vector<GivenUser> given;
  const Checklist asRead = everyList ? ParseChecklist(read->checklist, NewLayout()) : Checklist{};
  if (kind != kKindUsers) {
    if (!users->HasRights(kRightChecklist)) return Refuse(Owner(), VMAPI_ERR_AUTHORITY);
    if (everyList) {
      groups = asRead.groups;
      flags = asRead.flags;
      checklistGiven = true;
    } else if (request.item >= kItemPlain && request.item <= kItemWithOptions && request.buffer != nullptr &&
               request.secondResult != 0) {
      if (!ReadChecklist(*this, Owner(), request, held.flags, unit, groups, flags)) return false;
      checklistGiven = true;
    }
  }
  if (everyList) {
    const PasswordArea passwords = ParsePasswords(read->passwords);
    for (size_t i = 0; i < asRead.users.size() && i < passwords.entries.size(); ++i) {
      given.push_back({asRead.users[i].name, asRead.users[i].code, passwords.entries[i].password,
                       passwords.entries[i].rights});
    }
  } else if (kind == kKindUsers) {
    if (request.item != kItemPlain || (request.buffer == nullptr && request.secondResult != 0)) {
      return RefuseUnknownList(Owner());
    }
    if (uint64_t{request.secondResult} * sizeof(UserEntry) > request.bufferSize) {
      return Refuse(Owner(), VMAPI_ERR_PARAMETER);
    }
    const auto* entries = static_cast<const UserEntry*>(request.buffer);
    for (uint32_t i = 0; i < request.secondResult; ++i) {
      UserEntry entry;
      std::memcpy(&entry, entries + i, sizeof entry);
      given.push_back({TextOf(entry.c), TextOf(entry.b), TextOf(entry.a), static_cast<uint16_t>(entry.value)});
    }
  }
  const bool usersGiven = kind != kKindChecklist;
  if (usersGiven) {
    uint32_t rights = 0;
    users->GetSelectedRights(rights);
    if (repair) rights = kRightSupervisor;
    if (!ApplyUsers(Owner(), given, rights, users->GetSelectedUser(), table, secrets)) return false;
  }

  // The areas that hold them.
  uint32_t readingsBytes = 0;
  GetCapability(kCapReadingsBytes, &readingsBytes);
  const auto fits = [&](size_t a1, size_t a3) { return uint64_t{readingsBytes} + a1 + a3 <= memorySize_; };
  const uint32_t piece = link_.ChunkBytes(Online());
  std::vector<uint8_t> newArea1 = area1;
  std::vector<uint8_t> newArea3 = usersGiven ? EncodePasswordArea(secrets) : base.passwords;
  if (checklistGiven) {
    std::vector<uint8_t> tableBytes;
    if (usersGiven) {
      tableBytes = EncodeUserTable(table);
    } else if (held.userTable != 0) {
      tableBytes.assign(area1.begin() + held.userTable, area1.begin() + held.dataEnd);
    }
    uint32_t refused = 0;
    if (!EncodeChecklistArea(groups, flags, NewLayout(), tableBytes, newArea1, &refused)) {
      return Refuse(Owner(), VMAPI_ERR_LINKAGE, refused);
    }
  } else if (usersGiven) {
    newArea1 = ReplaceUserTable(area1, held, table);
    if (!KeepsChecklistReadable(instrument.checklist, newArea1, piece, NewLayout())) {
      // At its place the table would leave the checklist unreadable until its last piece
      // went in: it goes behind all the area holds.
      std::vector<uint8_t> behind = ReplaceUserTable(area1, held, table, true);
      if (fits(behind.size(), newArea3.size())) newArea1 = std::move(behind);
    }
  }
  out.to = {newArea1, newArea3};

  // Only what differs from the instrument goes out.
  const uint32_t level1 = static_cast<uint32_t>(instrument.checklist.size());
  const uint32_t level3 = static_cast<uint32_t>(instrument.passwords.size());
  const bool lengthsChange = newArea1.size() != level1 || newArea3.size() != level3;
  const bool write1 = lengthsChange || instrument.checklist != newArea1;
  const bool write3 = lengthsChange || instrument.passwords != newArea3;
  if ((write1 || write3) && !fits(newArea1.size(), newArea3.size())) {
    const uint64_t total = uint64_t{readingsBytes} + newArea1.size() + newArea3.size();
    return Refuse(Owner(), VMAPI_ERR_OUT_OF_MEMORY, static_cast<uint32_t>(std::min<uint64_t>(total, UINT32_MAX)));
  }

  if (!BuildReadRequestList(plan, kParamNone, 0, false, false) ||
      !AddCommand(plan, kReadCommSettingsShape, false)) {
    return false;
  }
  // Lists the instrument already holds open no update: it would change nothing but the
  // stored readings, which a clear of its own erases, and a bad reply to its opening could
  // only fail a call that has nothing to write.
  if (!write1 && !write3) return EndPlan(plan);
  // The lists read wherever the line is lost: an area grows before its new content goes in
  // and shrinks only after it, area 1 goes in as ChecklistWrites orders it, a table that
  // gains users gets their passwords first, one that loses users loses their names first.
  const uint32_t a1 = static_cast<uint32_t>(newArea1.size());
  const uint32_t a3 = static_cast<uint32_t>(newArea3.size());
  const uint32_t grown1 = std::max(a1, level1);
  const uint32_t grown3 = std::max(a3, level3);
  const bool grows = grown1 != level1 || grown3 != level3;
  const bool shrinks = grown1 != a1 || grown3 != a3;
  auto addLevels = [&](uint32_t length1, uint32_t length3) {
    uint8_t entries[3 * kLevelEntryBytes] = {kAreaChecklist, 0, 0, 0, 0, 0, kAreaReadings, 0, 0, 0, 0, 0,
                                             kAreaPasswords};
    PutU32(entries + 2, length1);
    PutU32(entries + kLevelEntryBytes + 2, static_cast<uint32_t>(memorySize_ - length1 - length3));
    PutU32(entries + 2 * kLevelEntryBytes + 2, length3);
    return AddCommand(plan, kWriteLevelsShape, true, entries, sizeof entries);
  };
  auto writeArea1 = [&] {
    if (!write1) return true;
    for (const AreaWrite& w : ChecklistWrites(instrument.checklist, newArea1, piece, NewLayout(), &out.between)) {
      if (!AddAreaWrites(plan, kAreaChecklist, w.bytes, w.address)) return false;
    }
    return true;
  };
  auto writeArea3 = [&] { return !write3 || AddAreaWrites(plan, kAreaPasswords, newArea3); };
  const bool area1First = held.users.size() > table.size();
  const uint8_t begin[] = {kAreaChecklist, kAreaPasswords, kAreaReadings};
  const uint8_t ends[] = {kAreaReadings, kAreaPasswords, kAreaChecklist};
  if (!AddCommand(plan, kBeginUpdateShape, true, begin, sizeof begin) || (grows && !addLevels(grown1, grown3)) ||
      !(area1First ? writeArea1() && writeArea3() : writeArea3() && writeArea1()) ||
      (shrinks && !addLevels(a1, a3))) {
    return false;
  }
  for (const uint8_t area : ends) {
    if (!AddCommand(plan, kEndUpdateShape, true, &area, 1)) return false;
  }
  return EndPlan(plan);
}

bool CModelType7::ListsReadable(std::span<const uint8_t> area1, std::span<const uint8_t> area3) const {
  return Readable(ParseChecklist(area1, NewLayout()), ParsePasswords(area3));
}

bool CModelType7::TakeUsersOf(std::span<const uint8_t> area1, std::span<const uint8_t> area3,
                              CChannelSetType7& users) const {
  const Checklist list = ParseChecklist(area1, NewLayout());
  const PasswordArea passwords = ParsePasswords(area3);
  if (!Readable(list, passwords)) {
    users.ReplaceUsers({}, true);
    return false;
  }
  users.ReplaceUsers(UsersOf(list, passwords), false);
  return true;
}
