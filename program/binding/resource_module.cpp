/*
 * Finds texts and bitmaps by id in a language module or in the program's own table, and formats
 * texts for display. The display and print modules are two separate process-wide choices, each
 * falling back to the program's module when none is set. The load functions pick one of them, call
 * Find and turn a missing text into an empty one.
 */
#include "program/binding/resource_module.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {
CResourceModule::Lookup g_programLookup = nullptr;
CResourceModule* g_display = nullptr;
CResourceModule* g_print = nullptr;

// Cuts the text to the buffer and ends it with a NUL; the result excludes that NUL. With size 4,
// "Sensor" becomes "Sen" and returns 3.
int CopyText(const char* text, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  if (text == nullptr) {
    buffer[0] = '\0';
    return 0;
  }
  size_t n = std::min<size_t>(std::strlen(text), static_cast<size_t>(size - 1));
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}
}  // namespace

CResourceModule* CResourceModule::Program() {
  static CResourceModule program;
  return &program;
}

void CResourceModule::SetProgramLookup(Lookup lookup) { g_programLookup = lookup; }

CResourceModule::CResourceModule(plat::Module module) : module_(std::move(module)) {
  // The symbols are looked up in the member because the parameter has already been moved from.
  lookup_ = reinterpret_cast<Lookup>(module_.Symbol(kLookupSymbol));
  bitmapLookup_ = reinterpret_cast<BitmapLookup>(module_.Symbol(kBitmapLookupSymbol));
}

const char* CResourceModule::Find(uint32_t id) const {
  // The program's lookup is read at each call, so it may be set after Program() was first used;
  // until then its texts are not found.
  Lookup lookup = IsProgram() ? g_programLookup : lookup_;
  return lookup != nullptr ? lookup(id) : nullptr;
}

QImage CResourceModule::FindBitmap(uint32_t id) const {
  if (bitmapLookup_ == nullptr) return {};
  uint32_t size = 0;
  const unsigned char* data = bitmapLookup_(id, &size);
  if (data == nullptr || size == 0) return {};
  // The size is capped before the cast, as a larger one would turn negative as an int.
  return QImage::fromData(data, static_cast<int>(std::min<uint32_t>(size, INT32_MAX)));
}

CResourceModule* GetDisplayModule() { return g_display != nullptr ? g_display : CResourceModule::Program(); }
CResourceModule* GetPrintModule() { return g_print != nullptr ? g_print : CResourceModule::Program(); }
// The pointer is only borrowed: the module must outlive its use here, and null returns to the
// program's texts.
void SetDisplayModule(CResourceModule* module) { g_display = module; }
void SetPrintModule(CResourceModule* module) { g_print = module; }

int LoadDisplayString(uint32_t id, char* buffer, int size) {
  return CopyText(GetDisplayModule()->Find(id), buffer, size);
}

int LoadPrintString(uint32_t id, char* buffer, int size) {
  return CopyText(GetPrintModule()->Find(id), buffer, size);
}

int LoadLangString(uint32_t id, char* buffer, int size, bool display) {
  return display ? LoadDisplayString(id, buffer, size) : LoadPrintString(id, buffer, size);
}

std::string LoadDisplayString(uint32_t id) {
  const char* text = GetDisplayModule()->Find(id);
  return text != nullptr ? std::string(text) : std::string();
}

std::string LoadPrintString(uint32_t id) {
  const char* text = GetPrintModule()->Find(id);
  return text != nullptr ? std::string(text) : std::string();
}

QString DisplayText(uint32_t id) { return QString::fromStdString(LoadDisplayString(id)); }

std::string FormatString(const char* pattern, ...) {
  if (pattern == nullptr) return {};
  va_list args;
  va_start(args, pattern);
  va_list copy;
  // Measuring uses up an argument list, so it works on a copy and the original remains for the
  // writing pass.
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, pattern, copy);
  va_end(copy);
  std::string out;
  // A formatting error (negative) and an empty result (0) both return an empty string.
  if (n > 0) {
    std::vector<char> buffer(static_cast<size_t>(n) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), pattern, args);
    out.assign(buffer.data(), static_cast<size_t>(n));
  }
  va_end(args);
  return out;
}

// Replaces only the first %s and turns %% into %, in one pass, so percent signs inside the
// inserted text stay as they are. With "A", the pattern "%s: 5%% of %s" gives "A: 5% of %s".
QString FormatOneText(const QString& pattern, const QString& text) {
  QString out;
  bool used = false;
  for (qsizetype i = 0; i < pattern.size(); ++i) {
    QChar c = pattern[i];
    if (c == u'%' && i + 1 < pattern.size()) {
      QChar next = pattern[i + 1];
      if (next == u'%') {
        out += u'%';
        ++i;
        continue;
      }
      if (next == u's' && !used) {
        out += text;
        used = true;
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}
