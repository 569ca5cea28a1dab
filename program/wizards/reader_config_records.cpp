/*
 * Edits one device's records in memory: the constructor takes copies, the accessors work on them
 * by byte offset, and nothing reaches the device until Commit hands them back. Number fields that
 * do not fit inside a record read as 0 and writes to them are dropped, so the pages need no length
 * checks of their own. ConfiguredDevices picks the devices a page edits, and PutFieldText fills
 * the text fields.
 */
#include "program/wizards/reader_config_records.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "program/tasks/device_list.h"

CConfigRecords::CConfigRecords(CLogger* device) : device_(device) {
  if (device == nullptr) return;
  info_ = device->Info();
  display_ = device->Display();
  if (const EXTENDED_INFO* extended = device->Extended()) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(extended);
    extended_.assign(bytes, bytes + extended->size);
  }
}

namespace {

// memcpy copes with fields that are not aligned for T. The field must fit whole: two bytes at
// offset 9 of a 10-byte record read as 0, not as half a value.
template <typename T>
T ReadAt(const std::vector<uint8_t>& bytes, size_t offset) {
  T value{};
  if (offset + sizeof(T) <= bytes.size()) std::memcpy(&value, bytes.data() + offset, sizeof(T));
  return value;
}

template <typename T>
void WriteAt(std::vector<uint8_t>& bytes, size_t offset, T value) {
  if (offset + sizeof(T) <= bytes.size()) std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

}  // namespace

uint16_t CConfigRecords::U16(size_t offset) const { return ReadAt<uint16_t>(extended_, offset); }
uint32_t CConfigRecords::U32(size_t offset) const { return ReadAt<uint32_t>(extended_, offset); }
double CConfigRecords::F64(size_t offset) const { return ReadAt<double>(extended_, offset); }
void CConfigRecords::SetU16(size_t offset, uint16_t value) { WriteAt(extended_, offset, value); }
void CConfigRecords::SetU32(size_t offset, uint32_t value) { WriteAt(extended_, offset, value); }
void CConfigRecords::SetF64(size_t offset, double value) { WriteAt(extended_, offset, value); }

// Unlike the numbers, a text that runs past the end is cut to the bytes that exist.
std::string CConfigRecords::Text(size_t offset, size_t size) const {
  if (offset >= extended_.size()) return {};
  size = std::min(size, extended_.size() - offset);
  return LibraryText(reinterpret_cast<const char*>(extended_.data() + offset), size);
}

// Here the whole field must fit; a partly missing one is left untouched, though Text would still
// read it.
void CConfigRecords::SetText(size_t offset, size_t size, const std::string& utf8, size_t limit) {
  if (offset + size > extended_.size()) return;
  PutFieldText(reinterpret_cast<char*>(extended_.data() + offset), size, utf8, limit);
}

double CConfigRecords::DisplayF64(size_t offset) const {
  double value = 0.0;
  if (offset + sizeof value <= sizeof display_) std::memcpy(&value, reinterpret_cast<const uint8_t*>(&display_) + offset, sizeof value);
  return value;
}

void CConfigRecords::SetDisplayF64(size_t offset, double value) {
  if (offset + sizeof value <= sizeof display_) std::memcpy(reinterpret_cast<uint8_t*>(&display_) + offset, &value, sizeof value);
}

void CConfigRecords::Commit() {
  if (device_ == nullptr) return;
  device_->TakeRecords(&info_, nullptr);
  device_->TakeDisplay(display_);
  // The device gets a separate allocation, so this object keeps its own bytes and stays usable
  // after the call.
  if (EXTENDED_INFO* copy = ExtendedCopy()) device_->TakeExtended(copy);
}

EXTENDED_INFO* CConfigRecords::ExtendedCopy() const {
  if (extended_.empty()) return nullptr;
  auto* copy = static_cast<EXTENDED_INFO*>(std::malloc(extended_.size()));
  if (copy != nullptr) std::memcpy(copy, extended_.data(), extended_.size());
  return copy;
}

std::vector<CLogger*> ConfiguredDevices(CTaskCommWizData* list) {
  std::vector<CLogger*> devices;
  if (list == nullptr) return devices;
  for (CTaskCommWizDataItem& item : list->Items()) {
    if (item.CheckState() == 1 && item.Device() != nullptr && item.Device()->Extended() != nullptr)
      devices.push_back(item.Device());
  }
  return devices;
}

void PutFieldText(char* field, size_t size, const std::string& utf8, size_t limit) {
  if (field == nullptr || size == 0) return;
  const std::string text = ToLibraryText(utf8);
  // Both cuts count bytes after the conversion, and size - 1 keeps room for the zero: with size 16
  // and limit 10, a 20-byte text keeps 10 bytes and leaves 6 zeros.
  const size_t n = std::min({text.size(), size - 1, limit});
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), n);
}
