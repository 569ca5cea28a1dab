// Reads the bytes as a template data file: its attributes and opening password, then the
// stored device. A template device is read back whole through its own operations (every
// record with sixteen channel records, the template and mask records for several product
// types, each stored list in its own sub-kind and, for the type-7 point lists, in the
// other two, with every text pointer checked and walked), saved into a new template file
// and loaded from there again: the second load must give the same answers. On a copy of
// the input the opening password is taken away, after which the copy opens unguarded.
//
// Every record handed to the device is its own heap block of exactly the size its size
// word claims, so that a write or read past it shows under AddressSanitizer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/devicelib/support/no_records.h"
#include "devicelib/base/api_records.h"
#include "devicelib/base/connection.h"
#include "devicelib/device/device.h"
#include "devicelib/files/compact_file_password.h"
#include "devicelib/api/file_factory.h"
#include "devicelib/templates/template_merge.h"
#include "devicelib/templates/template_device.h"
#include "devicelib/templates/template_file.h"
#include "devicelib/templates/template_list.h"
#include "fuzz/fuzz_workspace.h"
#include "vmapi.h"

namespace {

// Inputs beyond this are not looked at: a template file is a few kilobytes (sixteen
// channel records take 30).
constexpr size_t kMaxInput = 256u << 10;
// Stored lists read back through GetExtendedInfo, which searches the lists one by one.
constexpr size_t kMaxListsRead = 256;
// The largest list buffer the harness hands over; a stored list cannot need more than
// a few times the input's size.
constexpr uint32_t kMaxListBuffer = 64u << 20;
// Channel records a configuration is read with.
constexpr uint16_t kChannelRecords = 16;

struct Workspace {
  std::string input;
  std::string changed;
  std::string saved;
};

const Workspace& GetWorkspace() {
  static const Workspace workspace = [] {
    const std::string& folder = fuzzsupport::Workspace("template-fuzz");
    return Workspace{folder + "/input.vtf", folder + "/changed.vtf", folder + "/saved.vtf"};
  }();
  return workspace;
}

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

uint32_t U32(const void* at) {
  uint32_t v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

// ---- the native element layouts the lists are given back in ----

using ReaderEntry = EXTENDED_READER_ENTRY;
using PointEntry = EXTENDED_POINT_ENTRY;
using PointEntryWithList = EXTENDED_POINT_ENTRY_WITH_LIST;
using ChannelTexts = EXTENDED_CHANNEL_TEXTS;
using PointListHeader = EXTENDED_POINT_LIST_HEADER;
static_assert(sizeof(PointListHeader) == kPointListHeaderSize);

struct ListLayout {
  bool header = false;
  uint32_t elementSize = 0;
  size_t texts[3] = {};
  size_t textCount = 0;
  size_t textList = 0;  // offset of the text-list pointer; 0 when there is none
};

// The layout of a combination a template can hold, or null.
const ListLayout* LayoutOf(uint32_t productType, uint32_t kind, uint32_t subKind) {
  static const ListLayout kReader{false, sizeof(ReaderEntry), {offsetof(ReaderEntry, text)}, 1, 0};
  static const ListLayout kPoints{
      false, sizeof(PointEntry), {offsetof(PointEntry, textA), offsetof(PointEntry, textB)}, 2, 0};
  static const ListLayout kPointsWithHeader{
      true, sizeof(PointEntry), {offsetof(PointEntry, textA), offsetof(PointEntry, textB)}, 2, 0};
  static const ListLayout kPointsWithLists{
      true,
      sizeof(PointEntryWithList),
      {offsetof(PointEntry, textA), offsetof(PointEntry, textB)},
      2,
      offsetof(PointEntryWithList, textList)};
  static const ListLayout kChannels{
      false,
      sizeof(ChannelTexts),
      {offsetof(ChannelTexts, a), offsetof(ChannelTexts, b), offsetof(ChannelTexts, c)},
      3,
      0};
  const ListLayout* layout = nullptr;
  if ((productType == 5 || productType == 9 || productType == 11) && kind == 1 && subKind == 1) {
    layout = &kReader;
  } else if (productType == 7 && kind == 1) {
    layout = subKind == 1 ? &kPoints : subKind == 2 ? &kPointsWithHeader
                                     : subKind == 3 ? &kPointsWithLists
                                                    : nullptr;
  } else if (productType == 7 && kind == 4 && subKind == 1) {
    layout = &kChannels;
  }
  if (layout != nullptr &&
      (CTemplateList::ElementSize(productType, kind, subKind) != layout->elementSize ||
       CTemplateList::HasHeader(productType, kind, subKind) != layout->header)) {
    Fail("the harness's list layouts differ from the library's");
  }
  return layout;
}

// ---- what a device answers, gathered for comparison ----

class Snapshot {
 public:
  void Add(const void* bytes, size_t n) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    bytes_.insert(bytes_.end(), p, p + n);
  }
  void AddU32(uint32_t value) { Add(&value, sizeof value); }
  // A caller's buffer of the given size; each pointer slot at `pointers` is replaced by
  // its offset from the buffer (all ones for null), the only part of a pointer that two
  // loads can agree on.
  void AddBuffer(const uint8_t* buffer, uint32_t size, const std::vector<size_t>& pointers) {
    const size_t at = bytes_.size();
    Add(buffer, size);
    for (size_t slot : pointers) {
      const char* p;
      std::memcpy(&p, buffer + slot, sizeof p);
      const uint64_t offset = p == nullptr ? ~uint64_t{0}
                                           : static_cast<uint64_t>(p - reinterpret_cast<const char*>(buffer));
      std::memcpy(bytes_.data() + at + slot, &offset, sizeof offset);
    }
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// A zeroed heap block of exactly size bytes whose first u32 is size (when it has room).
std::unique_ptr<uint8_t[]> SizedBlock(uint32_t size) {
  std::unique_ptr<uint8_t[]> block(new uint8_t[size]());
  if (size >= 4) std::memcpy(block.get(), &size, 4);
  return block;
}

// The record sizes of one information request.
struct RequestSizes {
  uint32_t about;
  uint32_t display;
  uint32_t general;
  uint32_t logging;
  uint32_t readingsInfo;
  uint32_t currentReading;
  uint32_t extended;       // 0: no type record asked for
  uint32_t extendedType;   // its product type
  uint32_t channelSizes[2];  // channel records alternate between these sizes
};

// One GetInfo with the records of `sizes` (the general record asks for the template's own
// product type, so that it is filled), everything it gives back added to out.
void ReadInfo(CTemplateDevice& device, const RequestSizes& sizes, bool allRecords, Snapshot& out) {
  std::unique_ptr<uint8_t[]> about, display, general, logging, readings, current, extended, channels;
  INFO_REQUEST request{};
  if (allRecords) {
    about = SizedBlock(sizes.about);
    display = SizedBlock(sizes.display);
    general = SizedBlock(sizes.general);
    logging = SizedBlock(sizes.logging);
    readings = SizedBlock(sizes.readingsInfo);
    current = SizedBlock(sizes.currentReading);
    const uint32_t type = device.TemplateProductType();
    std::memcpy(general.get() + offsetof(GENERAL_INFO, productType), &type, 4);
    request.about = reinterpret_cast<ABOUT_INFO*>(about.get());
    request.display = reinterpret_cast<DISPLAY_INFO*>(display.get());
    request.general = reinterpret_cast<GENERAL_INFO*>(general.get());
    request.logging = reinterpret_cast<LOGGING_INFO*>(logging.get());
    request.readingsInfo = reinterpret_cast<READINGS_INFO*>(readings.get());
    request.currentReadings = reinterpret_cast<CURRENT_READING*>(current.get());
  }
  if (sizes.extended != 0) {
    extended = SizedBlock(sizes.extended);
    if (sizes.extended > 4) {
      std::memcpy(extended.get() + 4, &sizes.extendedType, std::min<uint32_t>(sizes.extended - 4, 4));
    }
    request.extended = reinterpret_cast<EXTENDED_INFO*>(extended.get());
  }
  uint32_t channelBytes = 0;
  if (allRecords) {
    for (uint16_t i = 0; i < kChannelRecords; ++i) channelBytes += sizes.channelSizes[i % 2];
    channels.reset(new uint8_t[channelBytes]());
    uint8_t* at = channels.get();
    for (uint16_t i = 0; i < kChannelRecords; ++i) {
      std::memcpy(at, &sizes.channelSizes[i % 2], 4);
      at += sizes.channelSizes[i % 2];
    }
    request.channels = reinterpret_cast<CHANNEL_RECORD*>(channels.get());
    request.channelCount = kChannelRecords;
  }
  out.AddU32(static_cast<uint32_t>(device.GetInfo(&request, ReadSource::kImages)));
  if (request.channelSet != nullptr || request.dataGroup != 0) {
    Fail("a template gave a channel set or a data group");
  }
  if (allRecords) {
    out.Add(about.get(), sizes.about);
    out.Add(display.get(), sizes.display);
    out.Add(general.get(), sizes.general);
    out.Add(logging.get(), sizes.logging);
    out.Add(readings.get(), sizes.readingsInfo);
    out.Add(current.get(), sizes.currentReading);
    out.Add(channels.get(), channelBytes);
  }
  if (extended) out.Add(extended.get(), sizes.extended);
}

// The template record (of the given size) and a mask record for a product type.
void ReadTemplateInfo(CTemplateDevice& device, uint32_t productType, uint32_t recordSize,
                      uint32_t maskSize, Snapshot& out) {
  std::unique_ptr<uint8_t[]> record = SizedBlock(recordSize);
  std::unique_ptr<uint8_t[]> mask = SizedBlock(maskSize);
  out.AddU32(static_cast<uint32_t>(device.GetTemplateInfo(
      productType, reinterpret_cast<TEMPLATE_INFO*>(record.get()), mask.get())));
  out.Add(record.get(), recordSize);
  out.Add(mask.get(), maskSize);
}

// A text at p must lie in [from, end) with its NUL; its length.
size_t WalkText(const char* p, const uint8_t* from, const uint8_t* end) {
  const auto* at = reinterpret_cast<const uint8_t*>(p);
  if (at < from || at >= end) Fail("a list text points outside the texts of its buffer");
  const size_t room = static_cast<size_t>(end - at);
  const size_t n = ::strnlen(p, room);
  if (n == room) Fail("a list text runs past its buffer");
  // Read every byte through the pointer, so that a bad one shows.
  volatile size_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum = sum + static_cast<unsigned char>(p[i]);
  return n;
}

// Checks a list as GetExtendedInfo gave it (count elements in size bytes) and adds it to
// out: the header points at its elements, every text lies behind the elements and ends
// inside the buffer.
void CheckList(const ListLayout& layout, const uint8_t* buffer, uint32_t size, uint32_t count,
               Snapshot& out) {
  std::vector<size_t> pointers;
  uint32_t headerLength = 0;
  if (layout.header) {
    if (size < kPointListHeaderSize) Fail("a list header is cut short");
    headerLength = U32(buffer);
    if (headerLength < kPointListHeaderSize || headerLength > size) {
      Fail("a list header has a bad length");
    }
    const void* elements;
    std::memcpy(&elements, buffer + offsetof(PointListHeader, elements), sizeof elements);
    // An empty answer may leave the pointer as the caller had it (null here).
    if (elements != buffer + headerLength && (count != 0 || elements != nullptr)) {
      Fail("a list header does not point at its elements");
    }
    pointers.push_back(offsetof(PointListHeader, elements));
  }
  const uint64_t elementsEnd = headerLength + uint64_t{count} * layout.elementSize;
  if (elementsEnd > size) Fail("list elements run past the buffer");
  const uint8_t* texts = buffer + elementsEnd;
  const uint8_t* end = buffer + size;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = headerLength + size_t{i} * layout.elementSize;
    for (size_t t = 0; t < layout.textCount; ++t) {
      const char* p;
      std::memcpy(&p, buffer + at + layout.texts[t], sizeof p);
      pointers.push_back(at + layout.texts[t]);
      if (p != nullptr && WalkText(p, texts, end) == 0) Fail("an empty list text is not null");
    }
    if (layout.textList != 0) {
      const char* p;
      std::memcpy(&p, buffer + at + layout.textList, sizeof p);
      pointers.push_back(at + layout.textList);
      for (const char* text = p; text != nullptr;) {
        const size_t n = WalkText(text, texts, end);
        if (n == 0) break;
        text += n + 1;
      }
    }
  }
  out.AddBuffer(buffer, size, pointers);
}

// One GetExtendedInfo of a stored list in a sub-kind: sized, then given in the size it
// asked for and in one byte less.
void ReadList(CTemplateDevice& device, uint32_t productType, uint32_t kind, uint32_t subKind,
              Snapshot& out) {
  EXTENDED_REQUEST request{};
  request.productType = productType;
  request.kind = kind;
  request.item = subKind;
  const int32_t sized = device.GetExtendedInfo(&request, ReadSource::kImages);
  out.AddU32(static_cast<uint32_t>(sized));
  out.AddU32(request.sizeNeeded);
  out.AddU32(request.secondResult);
  if (sized == 0 || request.sizeNeeded == 0 || request.sizeNeeded > kMaxListBuffer) return;
  const uint32_t needed = request.sizeNeeded;
  const ListLayout* layout = LayoutOf(productType, kind, subKind);
  for (const uint32_t size : {needed, needed - 1}) {
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[size == 0 ? 1 : size]());
    // A caller names the header length it wants in the first word.
    if (layout != nullptr && layout->header && size >= 4) {
      const uint32_t headerLength = kPointListHeaderSize;
      std::memcpy(buffer.get(), &headerLength, 4);
    }
    request = EXTENDED_REQUEST{};
    request.productType = productType;
    request.kind = kind;
    request.item = subKind;
    request.buffer = size == 0 ? nullptr : buffer.get();
    request.bufferSize = size;
    const int32_t given = device.GetExtendedInfo(&request, ReadSource::kImages);
    out.AddU32(static_cast<uint32_t>(given));
    out.AddU32(request.sizeNeeded);
    out.AddU32(request.secondResult);
    if (given == 0 || layout == nullptr) continue;
    if (size == needed) {
      // The size a list asks for always takes it whole (a header alone when it is empty).
      if (request.sizeNeeded > needed) Fail("a list did not fit the size it asked for");
    } else if (request.secondResult == 0) {
      continue;  // too small: nothing given
    }
    CheckList(*layout, buffer.get(), size, request.secondResult, out);
  }
}

// Everything a template device answers.
Snapshot ReadAll(CTemplateDevice& device) {
  Snapshot out;
  const uint32_t ownType = device.TemplateProductType();
  out.AddU32(ownType);
  out.AddU32(device.StoredChannelCount());

  // Every record in its full size, the type record of the template's own product type.
  RequestSizes full{ABOUT_INFO_SIZE, DISPLAY_INFO_SIZE, GENERAL_INFO_SIZE, LOGGING_INFO_SIZE,
                    READINGS_INFO_SIZE, CURRENT_READING_SIZE, 0, ownType,
                    {CHANNEL_RECORD_SIZE, CHANNEL_RECORD_SIZE}};
  full.extended = ExtendedInfoSize(ownType) != 0 ? ExtendedInfoSize(ownType) : 64;
  ReadInfo(device, full, true, out);
  // Older and shorter records, and longer ones.
  RequestSizes older{100, 50, GENERAL_INFO_OLD_SIZE + 4, LOGGING_INFO_MIN_SIZE, 20, 8, 6, ownType,
                     {CHANNEL_RECORD_SIZE / 2, CHANNEL_RECORD_SIZE + 12}};
  ReadInfo(device, older, true, out);
  // Each stored type record on its own.
  for (uint32_t type = 1; type <= kTemplateLastTypeRecord; ++type) {
    const EXTENDED_INFO* stored = device.StoredTypeRecord(type);
    if (stored == nullptr) continue;
    RequestSizes one{};
    one.extended = ExtendedInfoSize(type) != 0 ? ExtendedInfoSize(type) : 16;
    one.extendedType = type;
    ReadInfo(device, one, false, out);
  }

  for (const uint32_t type : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 9u, 10u, 11u, 12u, ownType}) {
    const uint32_t maskSize = TemplateMaskSize(type) != 0 ? TemplateMaskSize(type) : 32;
    ReadTemplateInfo(device, type, TEMPLATE_INFO_SIZE, maskSize, out);
  }
  ReadTemplateInfo(device, ownType, 100, 4, out);

  // The lists: what the template holds, then each (product type, kind) the way a caller
  // reaches it, in its stored sub-kind and, for the point lists, in the other two; a
  // combination the template does not hold answers empty.
  const size_t lists = device.StoredListCount();
  struct Combination {
    uint32_t productType, kind, subKind;
  };
  for (const Combination& c : {Combination{5, 1, 1}, Combination{9, 1, 1}, Combination{11, 1, 1},
                               Combination{7, 1, 1}, Combination{7, 1, 2}, Combination{7, 1, 3},
                               Combination{7, 4, 1}}) {
    bool held = false;
    for (size_t i = 0; i < lists && !held; ++i) {
      held = device.StoredList(i)->ProductType() == c.productType &&
             device.StoredList(i)->Kind() == c.kind;
    }
    if (!held) ReadList(device, c.productType, c.kind, c.subKind, out);
  }
  out.AddU32(static_cast<uint32_t>(lists));
  std::set<std::pair<uint32_t, uint32_t>> reached;
  for (size_t i = 0; i < lists; ++i) {
    const CTemplateList* list = device.StoredList(i);
    if (list == nullptr) Fail("a counted list is missing");
    out.AddU32(list->ProductType());
    out.AddU32(list->Kind());
    out.AddU32(list->SubKind());
    out.AddU32(list->Count());
    out.AddU32(list->Length());
    // A caller only ever reaches the first list of a product type and kind.
    if (!reached.insert({list->ProductType(), list->Kind()}).second) continue;
    if (reached.size() > kMaxListsRead) continue;
    ReadList(device, list->ProductType(), list->Kind(), list->SubKind(), out);
    if (list->ProductType() == 7 && list->Kind() == 1) {
      for (uint32_t subKind = 1; subKind <= 3; ++subKind) {
        if (subKind != list->SubKind()) ReadList(device, 7, 1, subKind, out);
      }
    }
  }
  return out;
}

// The stored device of an open template file, or null (the load failed or made nothing).
std::unique_ptr<CDevice> Load(CDataFile& file) {
  CDevice* device = nullptr;
  const bool loaded = file.LoadDevice(&device, 0);
  if (loaded != (device != nullptr)) Fail("a load's answer and its device disagree");
  return std::unique_ptr<CDevice>(device);
}

// The attributes, and the opening password where trying it costs no key derivation.
void CheckGuard(CTemplateFile& file, const uint8_t* data, size_t size) {
  DATAFILE_ATTRIBUTES attributes{};
  attributes.size = DATAFILE_ATTRIBUTES_SIZE;
  attributes.passwordFlags = 0xFFFF;
  if (!file.GetAttributes(&attributes)) Fail("an open template file gave no attributes");
  if (attributes.fileType != kFileTypeTemplate || (attributes.passwordFlags & DATAFILE_IS_TEMPLATE) == 0) {
    Fail("a template file's attributes do not say so");
  }
  if (size < kTemplateHeaderEnd) Fail("a file shorter than its header opened");
  uint16_t flags;
  std::memcpy(&flags, data + kTemplatePasswordFlagsOffset, sizeof flags);
  const bool digest = data[kTemplatePasswordOffset] == kCompactDigestMarker &&
                      data[kTemplatePasswordOffset + 1] == kCompactDigestScheme1;
  for (const uint32_t levels : {0u, 1u, uint32_t{kTemplateGuardOpen}, 0xFFFFu}) {
    file.Authorize(nullptr, levels);
    file.Authorize("", levels);
    if (!digest || (flags & levels) == 0) {
      const bool opened = file.Authorize("secret", levels);
      if ((flags & levels) == 0 && !opened) Fail("an unguarded level refused a password");
    }
  }
}

// On a copy of a file that opened: taking the opening password away (which needs no
// key derivation) leaves a file that opens unguarded; a level other than opening is
// refused and changes nothing.
void ClearGuard(const Workspace& workspace, CConnection& connection) {
  std::filesystem::copy_file(workspace.input, workspace.changed,
                             std::filesystem::copy_options::overwrite_existing);
  {
    CTemplateFile file(&connection, nullptr);
    if (!file.Open(workspace.changed.c_str(), kDataFileReadWrite)) {
      Fail("a readable template file did not open for writing");
    }
    if (file.SetPassword("secret", 1)) Fail("a password was set for a level a template has not");
    if (!file.SetPassword(nullptr, kTemplateGuardOpen)) Fail("the opening password could not be taken away");
    if (!file.Close()) Fail("a changed template could not be published");
  }
  CTemplateFile file(&connection, nullptr);
  if (!file.Open(workspace.changed.c_str(), kDataFileRead)) Fail("a template without its password does not open");
  DATAFILE_ATTRIBUTES attributes{};
  attributes.size = DATAFILE_ATTRIBUTES_SIZE;
  if (!file.GetAttributes(&attributes) || (attributes.passwordFlags & DATAFILE_OPEN_PROTECTED) != 0 ||
      !file.Authorize(nullptr, kTemplateGuardOpen)) {
    Fail("a template without its password is still guarded");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  const Workspace& workspace = GetWorkspace();
  fuzzsupport::WriteInput(workspace.input, data, size);
  CConnection connection(0);
  std::unique_ptr<CDevice> device;
  {
    CTemplateFile file(&connection, nullptr);
    if (!file.Open(workspace.input.c_str(), kDataFileRead)) return 0;
    CheckGuard(file, data, size);
    device = Load(file);
  }
  ClearGuard(workspace, connection);
  auto* templ = dynamic_cast<CTemplateDevice*>(device.get());
  if (templ == nullptr) return 0;  // nothing loaded, or a device of another kind
  const Snapshot first = ReadAll(*templ);

  // Saved into a new file, found by its header and loaded again: the same answers.
  std::error_code ec;
  std::filesystem::remove(workspace.saved, ec);
  {
    CTemplateFile file(&connection, nullptr);
    if (!file.Open(workspace.saved.c_str(), kDataFileReadWrite)) Fail("a new template file did not open");
    if (!file.SaveDevice(templ, NoRecords())) Fail("a loaded template could not be saved");
    if (!file.Close()) Fail("a saved template could not be published");
  }
  std::unique_ptr<CDataFile> file = OpenDataFile(&connection, workspace.saved.c_str(), kDataFileRead);
  if (file == nullptr || dynamic_cast<CTemplateFile*>(file.get()) == nullptr) {
    Fail("a saved template is not recognised");
  }
  std::unique_ptr<CDevice> again = Load(*file);
  auto* reloaded = dynamic_cast<CTemplateDevice*>(again.get());
  if (reloaded == nullptr) Fail("a saved template does not load");
  if (ReadAll(*reloaded).Bytes() != first.Bytes()) Fail("a saved template loads differently");
  return 0;
}
