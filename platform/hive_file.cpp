/*
 * Turns hive text into a key tree and back. Parsing reads line by line: a header picks the current
 * section, value lines below it are decoded and stored there, and a line that fails is counted and
 * passed over. Keys collect in a flat, hash-indexed builder that is turned into nested HiveKey
 * objects once the text ends. Writing walks that tree depth first, parents before children,
 * sharing one growing path string between levels. The two directions must stay matched: quoting,
 * hex wrapping and dword byte order on the writing side are what the parsing helpers undo.
 */
#include "platform/hive_file.h"

#include <cstdint>
#include <unordered_map>
#include <utility>

namespace plat {
namespace {

// Folds only A to Z, independent of locale. Bytes of multi-byte UTF-8 sequences pass unchanged, so
// folding never alters a string's length.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerCopy(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = LowerAscii(c);
  return r;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && NamesEqual(s.substr(0, prefix.size()), prefix);
}

// Gives 0 to 15, or -1 for any other character, so callers can test the sign to find where digits
// stop.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Length of the valid UTF-8 sequence at s[i] (no overlong forms, surrogates or
// code points above U+10FFFF), or 0.
size_t Utf8SequenceLength(std::string_view s, size_t i) {
  // The caller must pass i below s.size(), since the first byte is read without a check. The cast
  // keeps bytes from 0x80 up from turning negative where char is signed.
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = byte(i);
  if (c < 0x80) return 1;
  size_t len;
  uint32_t cp;
  // Lead bytes C0 and C1 could only start overlong forms, and 80 to BF are continuation bytes, so
  // neither range is accepted. Starting at C2 also means two-byte results need no minimum check
  // later.
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (s.size() - i < len) return 0;
  for (size_t k = 1; k < len; ++k) {
    unsigned char t = byte(i + k);
    if ((t & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits. E2 82 AC starts with 2, becomes 2*64+2 = 130, then
    // 130*64+44 = 8364, which is U+20AC.
    cp = (cp << 6) | (t & 0x3F);
  }
  // The lead byte alone does not settle the range: E0 80 80 decodes to 0 (overlong), ED A0 80 to
  // D800 (a surrogate), and F4 90 80 80 to 110000 (past the last code point).
  if (len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) return 0;
  if (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) return 0;
  return len;
}

bool ValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    size_t n = Utf8SequenceLength(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// Names go into section headers unescaped, so a control byte could break the line and a backslash
// would read as a path separator. The limit counts bytes, not characters.
bool ValidKeyName(std::string_view name) {
  if (name.empty() || name.size() > kMaxKeyNameBytes) return false;
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == '\\') return false;
  }
  return ValidUtf8(name);
}

// Reads a quoted string starting at t[pos] == '"'; pos ends after the closing quote.
bool ParseQuoted(std::string_view t, size_t& pos, std::string& out, const char*& why) {
  out.clear();
  if (pos >= t.size() || t[pos] != '"') {
    why = "expected a quoted string";
    return false;
  }
  ++pos;
  while (pos < t.size()) {
    char c = t[pos++];
    if (c == '"') return true;
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    // A backslash as the very last character leaves the while loop and is reported as an
    // unterminated string.
    if (pos >= t.size()) break;
    char e = t[pos++];
    switch (e) {
      case '\\': out.push_back('\\'); break;
      case '"': out.push_back('"'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'x': {
        // Exactly two digits are taken, with both positions checked against the end first. "\x41B"
        // therefore gives 4*16+1 = 65, the letter A, followed by a plain B.
        int hi = pos < t.size() ? HexDigit(t[pos]) : -1;
        int lo = pos + 1 < t.size() ? HexDigit(t[pos + 1]) : -1;
        if (hi < 0 || lo < 0) {
          why = "bad \\x escape";
          return false;
        }
        out.push_back(static_cast<char>(hi * 16 + lo));
        pos += 2;
        break;
      }
      default:
        why = "unknown escape";
        return false;
    }
  }
  why = "unterminated string";
  return false;
}

// "01,02,ff" -> bytes. A trailing comma is allowed.
bool ParseHexBytes(std::string_view s, std::vector<uint8_t>& out) {
  out.clear();
  size_t i = 0;
  auto skip = [&] {
    while (i < s.size() && IsSpace(s[i])) ++i;
  };
  skip();
  while (i < s.size()) {
    int v = HexDigit(s[i]);
    if (v < 0) return false;
    ++i;
    if (i < s.size() && HexDigit(s[i]) >= 0) {
      v = v * 16 + HexDigit(s[i]);
      ++i;
    }
    out.push_back(static_cast<uint8_t>(v));
    skip();
    if (i == s.size()) break;
    if (s[i] != ',') return false;
    ++i;
    skip();
  }
  return true;
}

// Eight digits fill 32 bits exactly, so the length check keeps the shift from dropping digits.
// "1e" gives 1*16+14 = 30. out is left untouched on failure.
bool ParseHexNumber(std::string_view s, uint32_t& out) {
  if (s.empty() || s.size() > 8) return false;
  uint32_t v = 0;
  for (char c : s) {
    int d = HexDigit(c);
    if (d < 0) return false;
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  out = v;
  return true;
}

// The tree is built flat while parsing, with hash indexes, so that a file with a
// great many keys or values parses in linear time.
struct FlatKey {
  std::string name;
  std::vector<RegValue> values;
  // Indexes into the builder's key list rather than pointers, which would dangle when that vector
  // grows.
  std::vector<size_t> children;
};

class HiveBuilder {
 public:
  // Index 0 is the root key, with an empty name. Parsing starts each path there and Build(0)
  // returns the whole tree.
  HiveBuilder() { keys_.push_back(FlatKey{}); }

  // Returns the existing child when the name matches without regard to case, so a section that
  // appears twice adds to one key, and the first spelling is kept.
  size_t Child(size_t parent, const std::string& name) {
    std::string id = IndexKey(parent, name);
    auto it = keyIndex_.find(id);
    if (it != keyIndex_.end()) return it->second;
    size_t k = keys_.size();
    keys_.push_back(FlatKey{name, {}, {}});
    keys_[parent].children.push_back(k);
    keyIndex_.emplace(std::move(id), k);
    return k;
  }

  // A value named again replaces the earlier one's data and keeps its place and name.
  void SetValue(size_t key, RegValue value) {
    std::string id = IndexKey(key, value.name);
    auto it = valueIndex_.find(id);
    std::vector<RegValue>& values = keys_[key].values;
    if (it != valueIndex_.end()) {
      values[it->second].type = value.type;
      values[it->second].data = std::move(value.data);
      return;
    }
    // The size before the push is the position the new value will take. Positions stay valid
    // because values are only appended or changed in place.
    valueIndex_.emplace(std::move(id), values.size());
    values.push_back(std::move(value));
  }

  // Moves names and values out of the flat list, so it can run only once per key. It recurses one
  // level per path part, a depth that SplitKeyPath limits to kMaxKeyDepth.
  HiveKey Build(size_t k) {
    HiveKey key;
    key.name = std::move(keys_[k].name);
    key.values = std::move(keys_[k].values);
    key.subkeys.reserve(keys_[k].children.size());
    for (size_t c : keys_[k].children) key.subkeys.push_back(Build(c));
    return key;
  }

 private:
  // The owner's index goes in front as a fixed number of raw bytes, so different owner and name
  // pairs cannot produce the same id. The id lives only in memory, so byte order does not matter.
  static std::string IndexKey(size_t owner, std::string_view name) {
    std::string id(reinterpret_cast<const char*>(&owner), sizeof owner);
    id += LowerCopy(name);
    return id;
  }

  std::vector<FlatKey> keys_;
  std::unordered_map<std::string, size_t> keyIndex_;
  std::unordered_map<std::string, size_t> valueIndex_;
};

// Markers at the top of the size_t range, because 0 is a real section, the root key.
constexpr size_t kNoSection = SIZE_MAX;
constexpr size_t kBadSection = SIZE_MAX - 1;

void AppendQuoted(std::string& out, std::string_view s) {
  static const char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '\\': out += "\\\\"; ++i; continue;
      case '"': out += "\\\""; ++i; continue;
      case '\n': out += "\\n"; ++i; continue;
      case '\r': out += "\\r"; ++i; continue;
      case '\t': out += "\\t"; ++i; continue;
      default: break;
    }
    // A result of 0 sends the byte to the \x branch. Only that one byte is consumed, so scanning
    // resumes at the next: a lone C3 before A is written as \xc3A, which ParseQuoted reads back as
    // the same two bytes.
    size_t n = (c < 0x20 || c == 0x7F) ? 0 : Utf8SequenceLength(s, i);
    if (n == 0) {
      out += "\\x";
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
      ++i;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  out.push_back('"');
}

// Hex bytes, wrapped with "\" continuations so that lines stay near 80 columns.
void AppendHexBytes(std::string& out, const std::vector<uint8_t>& data, size_t column) {
  static const char kHex[] = "0123456789abcdef";
  for (size_t i = 0; i < data.size(); ++i) {
    out.push_back(kHex[data[i] >> 4]);
    out.push_back(kHex[data[i] & 15]);
    column += 2;
    // Breaks come only after a comma with more bytes to follow, so the output never ends in a
    // continuation mark that would make the parser report a cut-short binary.
    if (i + 1 < data.size()) {
      out.push_back(',');
      ++column;
      if (column >= 76) {
        out += "\\\n  ";
        column = 2;
      }
    }
  }
}

void AppendValue(std::string& out, const RegValue& v) {
  size_t start = out.size();
  if (v.name.empty()) {
    out.push_back('@');
  } else {
    AppendQuoted(out, v.name);
  }
  out.push_back('=');
  uint32_t type = static_cast<uint32_t>(v.type);
  if (v.type == RegType::String) {
    AppendQuoted(out, std::string_view(reinterpret_cast<const char*>(v.data.data()), v.data.size()));
  } else if (v.type == RegType::DWord && v.data.size() == 4) {
    // Data is stored low byte first, so 1e 00 00 00 becomes 0x1e and is printed from the top digit
    // down as 0000001e.
    uint32_t d = static_cast<uint32_t>(v.data[0]) | static_cast<uint32_t>(v.data[1]) << 8 |
                 static_cast<uint32_t>(v.data[2]) << 16 | static_cast<uint32_t>(v.data[3]) << 24;
    char buf[16];
    static const char kHex[] = "0123456789abcdef";
    for (int k = 0; k < 8; ++k) buf[k] = kHex[(d >> (28 - 4 * k)) & 15];
    out += "dword:";
    out.append(buf, 8);
  } else {
    if (v.type == RegType::Binary) {
      out += "hex:";
    } else {
      static const char kHex[] = "0123456789abcdef";
      std::string n;
      // Builds the type number in hex from the last digit forward, without leading zeros. The loop
      // runs at least once, so type 0 still gives "hex(0):".
      do {
        n.insert(n.begin(), kHex[type & 15]);
        type >>= 4;
      } while (type != 0);
      out += "hex(" + n + "):";
    }
    // The column counts bytes, which is close enough for wrapping.
    AppendHexBytes(out, v.data, out.size() - start);
  }
  out.push_back('\n');
}

// path is one buffer shared by all levels: each child's name is added before the call and cut off
// after it, on failure too, so the caller gets its path back unchanged.
bool AppendKey(std::string& out, std::string& path, const HiveKey& key, size_t maxBytes) {
  out += "\n[";
  out += path;
  out += "]\n";
  for (const RegValue& v : key.values) AppendValue(out, v);
  // Tested once per key, after its values, so out may overshoot the limit by one key's text before
  // the walk stops.
  if (out.size() > maxBytes) return false;
  for (const HiveKey& sub : key.subkeys) {
    size_t keep = path.size();
    path.push_back('\\');
    path += sub.name;
    bool ok = AppendKey(out, path, sub, maxBytes);
    path.resize(keep);
    if (!ok) return false;
  }
  return true;
}

}  // namespace

bool NamesEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// Empty parts fail in ValidKeyName, so a leading, doubled or trailing backslash is refused. parts
// is emptied on failure, so no half path is left for a caller to use.
bool SplitKeyPath(std::string_view path, std::vector<std::string>& parts) {
  parts.clear();
  if (path.empty()) return true;
  size_t start = 0;
  for (;;) {
    size_t end = path.find('\\', start);
    std::string_view part = path.substr(start, end == std::string_view::npos ? end : end - start);
    if (!ValidKeyName(part) || parts.size() >= kMaxKeyDepth) {
      parts.clear();
      return false;
    }
    parts.emplace_back(part);
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

// A linear search that returns a pointer into the subkeys vector. Adding or removing subkeys may
// invalidate it.
HiveKey* HiveKey::FindSubKey(std::string_view keyName) {
  for (HiveKey& k : subkeys) {
    if (NamesEqual(k.name, keyName)) return &k;
  }
  return nullptr;
}

const HiveKey* HiveKey::FindSubKey(std::string_view keyName) const {
  // The non-const overload only reads, so the cast merely shares its search; the result becomes
  // const again on return.
  return const_cast<HiveKey*>(this)->FindSubKey(keyName);
}

RegValue* HiveKey::FindValue(std::string_view valueName) {
  for (RegValue& v : values) {
    if (NamesEqual(v.name, valueName)) return &v;
  }
  return nullptr;
}

const RegValue* HiveKey::FindValue(std::string_view valueName) const {
  return const_cast<HiveKey*>(this)->FindValue(valueName);
}

// Empty parts return top itself, matching how SplitKeyPath treats the root path.
HiveKey* FindKey(HiveKey& top, const std::vector<std::string>& parts) {
  HiveKey* k = &top;
  for (const std::string& p : parts) {
    k = k->FindSubKey(p);
    if (k == nullptr) return nullptr;
  }
  return k;
}

const HiveKey* FindKey(const HiveKey& top, const std::vector<std::string>& parts) {
  return FindKey(const_cast<HiveKey&>(top), parts);
}

// out is reset first, so a refused text leaves an empty hive, not the earlier content. Only blank
// lines may come before the REGEDIT4 line, which must match in case; a comment there makes the
// text not a hive.
bool ParseHive(std::string_view text, HiveData& out, std::string* error, size_t* skippedLines) {
  out = HiveData{};
  if (error) error->clear();
  if (skippedLines) *skippedLines = 0;

  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);

  size_t pos = 0;
  size_t lineNo = 0;
  auto nextLine = [&](std::string_view& line) {
    if (pos >= text.size()) return false;
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    line = text.substr(pos, end - pos);
    // When the last line has no line feed, pos ends one past the text size, which is why the test
    // above uses >=. A final line feed does not produce an extra empty line.
    pos = end + 1;
    ++lineNo;
    return true;
  };

  std::string_view line;
  bool haveHeader = false;
  while (nextLine(line)) {
    std::string_view t = Trim(line);
    if (t.empty()) continue;
    if (t != "REGEDIT4") {
      if (error) *error = "line " + std::to_string(lineNo) + ": not a REGEDIT4 hive";
      return false;
    }
    haveHeader = true;
    break;
  }
  if (!haveHeader) return true;  // an empty text is an empty hive

  HiveBuilder builder;
  size_t skipped = 0;
  auto skip = [&](size_t at, const char* why) {
    if (skipped == 0 && error) *error = "line " + std::to_string(at) + ": " + why;
    ++skipped;
  };

  size_t section = kNoSection;
  std::vector<std::string> parts;
  while (nextLine(line)) {
    std::string_view t = Trim(line);
    if (t.empty() || t.front() == ';') continue;
    // Saved now because a continued binary moves lineNo on; messages should name the line where
    // the value began.
    size_t at = lineNo;

    if (t.front() == '[') {
      // Marked bad until the whole header is accepted. Each early continue below then leaves it
      // so, and the values that follow are skipped rather than added to the previous key.
      section = kBadSection;
      if (t.size() < 2 || t.back() != ']') {
        skip(at, "section header without a closing bracket");
        continue;
      }
      std::string_view inner = t.substr(1, t.size() - 2);
      size_t slash = inner.find('\\');
      std::string_view rootName = inner.substr(0, slash);
      if (!ValidKeyName(rootName) || !StartsWithNoCase(rootName, "HKEY_")) {
        skip(at, "section header without a hive root");
        continue;
      }
      // The first header with a valid root name fixes the hive's root, even if the rest of its
      // path is then refused. Later headers must name the same root, in any case.
      if (out.root.empty()) {
        out.root = std::string(rootName);
      } else if (!NamesEqual(out.root, rootName)) {
        skip(at, "section of another hive");
        continue;
      }
      std::string_view rest = slash == std::string_view::npos ? std::string_view{} : inner.substr(slash + 1);
      // Needed because SplitKeyPath accepts an empty path as the root; without it,
      // "[HKEY_CURRENT_USER\]" would pass as the root key.
      if (slash != std::string_view::npos && rest.empty()) {
        skip(at, "bad key path");
        continue;
      }
      if (!SplitKeyPath(rest, parts)) {
        skip(at, "bad key path");
        continue;
      }
      section = 0;
      // Creates parents that have no header of their own, so a file listing only a deep key still
      // gives a full chain.
      for (const std::string& p : parts) section = builder.Child(section, p);
      continue;
    }

    // A value line: name, "=", data.
    RegValue value;
    const char* why = "expected a value";
    size_t i = 0;
    bool ok = false;
    if (t.front() == '@') {
      // The name stays empty, which is how the default value is stored. A quoted empty name ends
      // up as the same value.
      i = 1;
      ok = true;
    } else if (t.front() == '"') {
      ok = ParseQuoted(t, i, value.name, why);
      if (ok && value.name.size() > kMaxValueNameBytes) {
        ok = false;
        why = "value name too long";
      }
    }
    if (ok) {
      while (i < t.size() && IsSpace(t[i])) ++i;
      ok = i < t.size() && t[i] == '=';
      if (!ok) why = "expected \"=\"";
      ++i;
      while (i < t.size() && IsSpace(t[i])) ++i;
    }
    if (!ok) {
      skip(at, why);
      continue;
    }
    std::string_view data = t.substr(i);

    if (StartsWithNoCase(data, "hex")) {
      // Gather the continuation lines of a long binary, even under a bad header, so
      // that they are not taken for values of their own.
      std::string joined;
      bool torn = false;
      if (!data.empty() && data.back() == '\\') {
        joined.assign(data.substr(0, data.size() - 1));
        for (;;) {
          // A blank line, comment, header or value ends a cut-short binary; it is
          // left to be read as itself.
          size_t keepPos = pos, keepLineNo = lineNo;
          std::string_view more;
          if (!nextLine(more)) {
            // Text ending right after a continuation mark also counts as cut short. A torn value
            // is dropped whole, never stored with only its first bytes.
            torn = true;
            break;
          }
          std::string_view m = Trim(more);
          if (m.empty() || m.front() == '[' || m.front() == '"' || m.front() == '@' || m.front() == ';') {
            // Rewinds the line number along with the position, so the line is read again by the
            // main loop and reported under its own number.
            pos = keepPos;
            lineNo = keepLineNo;
            torn = true;
            break;
          }
          if (!m.empty() && m.back() == '\\') {
            joined.append(m.substr(0, m.size() - 1));
            continue;
          }
          joined.append(m);
          break;
        }
        // data now views joined, so joined must live until the bytes are parsed; this branch
        // finishes with the value before joined goes out of scope.
        data = joined;
      }
      if (section == kNoSection || section == kBadSection) {
        skip(at, section == kNoSection ? "value outside a section" : "value under a bad section header");
        continue;
      }
      if (torn) {
        skip(at, "binary value cut short");
        continue;
      }
      uint32_t type = static_cast<uint32_t>(RegType::Binary);
      std::string_view bytes;
      if (StartsWithNoCase(data, "hex:")) {
        bytes = data.substr(4);
      } else if (data.size() > 4 && data[3] == '(') {
        // For "hex(b):01" the bracket closes at index 5, the digits "b" give type 11, and the
        // bytes start at index 7. Empty brackets fail in ParseHexNumber.
        size_t close = data.find(')', 4);
        if (close == std::string_view::npos || close + 1 >= data.size() || data[close + 1] != ':' ||
            !ParseHexNumber(data.substr(4, close - 4), type)) {
          skip(at, "bad hex(type)");
          continue;
        }
        bytes = data.substr(close + 2);
      } else {
        skip(at, "bad value data");
        continue;
      }
      // Decoding goes into the local value, so a bad line leaves an earlier value of the same name
      // as it was.
      if (!ParseHexBytes(bytes, value.data)) {
        skip(at, "bad hex bytes");
        continue;
      }
      value.type = static_cast<RegType>(type);
      builder.SetValue(section, std::move(value));
      continue;
    }

    if (section == kNoSection || section == kBadSection) {
      skip(at, section == kNoSection ? "value outside a section" : "value under a bad section header");
      continue;
    }
    if (!data.empty() && data.front() == '"') {
      std::string s;
      size_t j = 0;
      if (!ParseQuoted(data, j, s, why)) {
        skip(at, why);
        continue;
      }
      // The line was trimmed beforehand, so trailing spaces do not count here, but a comment after
      // the text makes the value fail.
      if (j != data.size()) {
        skip(at, "text after the closing quote");
        continue;
      }
      value.type = RegType::String;
      value.data.assign(s.begin(), s.end());
    } else if (StartsWithNoCase(data, "dword:")) {
      uint32_t d = 0;
      if (!ParseHexNumber(data.substr(6), d)) {
        skip(at, "bad dword");
        continue;
      }
      value.type = RegType::DWord;
      // Low byte first, the order AppendValue expects: 0x1e is stored as 1e 00 00 00.
      value.data = {static_cast<uint8_t>(d), static_cast<uint8_t>(d >> 8), static_cast<uint8_t>(d >> 16),
                    static_cast<uint8_t>(d >> 24)};
    } else {
      skip(at, "bad value data");
      continue;
    }
    builder.SetValue(section, std::move(value));
  }

  out.top = builder.Build(0);
  if (skippedLines) *skippedLines = skipped;
  return true;
}

// out is overwritten from the start, and after a false result it holds only part of the hive, so
// it must not be saved.
bool SerializeHive(const HiveData& hive, size_t maxBytes, std::string& out) {
  out = "REGEDIT4\n";
  // An empty hive has no root name to put in a header, so only the first line is written;
  // ParseHive reads that back as an empty hive.
  if (hive.root.empty() && hive.top.values.empty() && hive.top.subkeys.empty()) return true;
  std::string path = hive.root;
  return AppendKey(out, path, hive.top, maxBytes) && out.size() <= maxBytes;
}

std::string SerializeHive(const HiveData& hive) {
  std::string out;
  // With the largest possible limit the size test cannot fail, so the result is not checked.
  SerializeHive(hive, SIZE_MAX, out);
  return out;
}

}  // namespace plat
