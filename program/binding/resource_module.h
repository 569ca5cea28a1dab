// Resource modules: where the program's texts come from. The display module gives every
// text on screen, the print module every text of a printout; each is a language library
// (libVelmora<LANGID>.so beside the program) or, until one is loaded, the program itself,
// which carries no texts of its own unless the build links a table into it.
#pragma once

#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/module.h"

class CResourceModule {
 public:
  // A library's text lookup: UTF-8 text of an id, null when absent.
  using Lookup = const char* (*)(uint32_t id);
  static constexpr char kLookupSymbol[] = "VelmoraGetString";
  // A library's picture lookup: the bytes of an image file (any format QImage reads) of
  // an id and their count, null when absent. A library may carry no pictures at all.
  using BitmapLookup = const unsigned char* (*)(uint32_t id, uint32_t* size);
  static constexpr char kBitmapLookupSymbol[] = "VelmoraGetBitmap";

  // The program's own module.
  static CResourceModule* Program();
  // Gives the program's own module a table of texts (null: none).
  static void SetProgramLookup(Lookup lookup);

  // Takes a loaded language library; its lookup is resolved by name.
  explicit CResourceModule(plat::Module module);
  CResourceModule(const CResourceModule&) = delete;
  CResourceModule& operator=(const CResourceModule&) = delete;

  bool IsProgram() const { return this == Program(); }
  // The library's path; empty for the program's own module.
  const std::string& Path() const { return module_.Path(); }
  // The text of an id; null when the module has none.
  const char* Find(uint32_t id) const;
  // The picture of an id; a null image when the module has none.
  QImage FindBitmap(uint32_t id) const;

 private:
  CResourceModule() = default;
  plat::Module module_;
  Lookup lookup_ = nullptr;
  BitmapLookup bitmapLookup_ = nullptr;
};

// The modules in use; the program's own module until a language library is loaded.
CResourceModule* GetDisplayModule();
CResourceModule* GetPrintModule();
void SetDisplayModule(CResourceModule* module);
void SetPrintModule(CResourceModule* module);

// Loads a text into `buffer` of `size` bytes (cut to fit) and returns its length. When the
// module has no such text the buffer (if it has room) is made empty and 0 returned.
int LoadDisplayString(uint32_t id, char* buffer, int size);
int LoadPrintString(uint32_t id, char* buffer, int size);
int LoadLangString(uint32_t id, char* buffer, int size, bool display);

// The same as whole texts.
std::string LoadDisplayString(uint32_t id);
std::string LoadPrintString(uint32_t id);
QString DisplayText(uint32_t id);

// printf-style formatting of a text from a string table.
std::string FormatString(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
// `pattern` with its first "%s" replaced by `text` and "%%" written as '%'; any other
// '%' stays as it is, so that a text from a table never reads arguments it was not given.
QString FormatOneText(const QString& pattern, const QString& text);
