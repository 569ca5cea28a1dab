/*
 * Builds HiveData trees by hand and pins down how they turn into REGEDIT4 text and back. The
 * helpers make values in the exact byte form the parser should yield, so whole values and whole
 * hives can be compared with ==. SerializeHive is checked against literal text, then its output
 * goes through ParseHive and must give an equal tree. The table-driven tests feed ParseHive
 * damaged, foreign and hand-styled text, where skipped counts dropped lines and error carries the
 * reason. SplitKeyPath and the size-limited writer are checked at their exact limits.
 */
#include "platform/hive_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace plat {
namespace {

// Adds no terminating zero, so the data of a String value is exactly its text. A literal passed as
// string_view ends at its first zero byte; text holding zeros has to come as a std::string with an
// explicit length.
std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

RegValue Str(std::string name, std::string_view text) { return {std::move(name), RegType::String, Bytes(text)}; }

// Lays the number out lowest byte first: 30 becomes 1e 00 00 00. A dword: line and a hex(4): line
// with the same four bytes must both compare equal to this.
RegValue Dw(std::string name, uint32_t v) {
  return {std::move(name), RegType::DWord,
          {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
           static_cast<uint8_t>(v >> 24)}};
}

// The path is relative to hive.top and leaves out the root name, so "A\\B" stands for
// [HKEY_CURRENT_USER\A\B]. Null can mean a malformed path, a missing key or a missing value;
// callers can't tell which. The pointer points into hive and must not outlive it.
const RegValue* ValueAt(const HiveData& hive, std::string_view path, std::string_view name) {
  std::vector<std::string> parts;
  if (!SplitKeyPath(path, parts)) return nullptr;
  const HiveKey* k = FindKey(hive.top, parts);
  return k ? k->FindValue(name) : nullptr;
}

// The exact text of a small hive: the format people read and edit by hand.
TEST(HiveFile, WritesRegedit4Text) {
  HiveData hive;
  hive.root = "HKEY_CURRENT_USER";
  // Keys are built from the leaf upwards because each parent takes a copy of its subkeys; a change
  // to ports after the next statement would not reach the tree.
  HiveKey ports{"Ports", {Str("COM1", "/dev/ttyUSB0"), Dw("Rate", 30)}, {}};
  HiveKey ombrelo{"Ombrelo", {Str("", "default"), Str("Say \"hi\"", "C:\\dir\nnext\t\x01\x7f")}, {ports}};
  // "short" is a DWord with one byte instead of four. It can't be written as dword: without
  // inventing data, so the expected text falls back to hex(4):01, just as the unnamed type 7
  // becomes hex(7):.
  HiveKey blob{"Blob", {{"b", RegType::Binary, {1, 2, 0xff}}, {"e", RegType::Binary, {}},
                         {"odd", static_cast<RegType>(7), {0x61, 0}}, {"short", RegType::DWord, {1}}},
               {}};
  hive.top.subkeys = {HiveKey{"Software", {}, {ombrelo, blob}}};

  // A key's values come before its subkeys, and a subtree is finished before the next sibling
  // starts: Ports precedes Blob. Keys without values, such as Software, still get a header.
  EXPECT_EQ(SerializeHive(hive),
            "REGEDIT4\n"
            "\n[HKEY_CURRENT_USER]\n"
            "\n[HKEY_CURRENT_USER\\Software]\n"
            "\n[HKEY_CURRENT_USER\\Software\\Ombrelo]\n"
            "@=\"default\"\n"
            "\"Say \\\"hi\\\"\"=\"C:\\\\dir\\nnext\\t\\x01\\x7f\"\n"
            "\n[HKEY_CURRENT_USER\\Software\\Ombrelo\\Ports]\n"
            "\"COM1\"=\"/dev/ttyUSB0\"\n"
            "\"Rate\"=dword:0000001e\n"
            "\n[HKEY_CURRENT_USER\\Software\\Blob]\n"
            "\"b\"=hex:01,02,ff\n"
            "\"e\"=hex:\n"
            "\"odd\"=hex(7):61,00\n"
            "\"short\"=hex(4):01\n");
}

// Every kind of value comes back exactly as it was written.
TEST(HiveFile, ValuesRoundTrip) {
  std::vector<uint8_t> large(100000);
  // 7 shares no factor with 256, so the low byte of i * 7 runs through all 256 byte values before
  // it repeats.
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<uint8_t>(i * 7);
  std::vector<RegValue> values = {
      Str("empty", ""),
      Str("quotes", "\"quoted\" and \\back\\slashes\\"),
      Str("lines", "one\ntwo\r\nthree\t"),
      Str("utf8", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x8C\xA1"),
      Str("not utf8", "\xFF\xC3(\xED\xA0\x80 \xC0\xAF"),
      Str("nul inside", std::string("a\0b\0", 4)),
      Str("", "default value"),
      Str("name with \"quote\" \\ and \xC3\xA9", "x"),
      Dw("zero", 0),
      Dw("max", 0xFFFFFFFF),
      {"binary zeros", RegType::Binary, {0, 0, 0, 1, 0}},
      {"binary empty", RegType::Binary, {}},
      {"binary large", RegType::Binary, large},
      {"type 11", static_cast<RegType>(11), {1, 2, 3, 4, 5, 6, 7, 8}},
  };
  HiveData hive;
  hive.root = "HKEY_LOCAL_MACHINE";
  hive.top.values = {Str("at root", "r")};
  hive.top.subkeys = {HiveKey{"Software", {}, {HiveKey{"Empty", {}, {}}, HiveKey{"Values", values, {}}}}};

  std::string text = SerializeHive(hive);
  HiveData back;
  std::string error;
  // Starts at a value no case expects, so the test also fails if ParseHive leaves the count
  // unwritten.
  size_t skipped = 99;
  ASSERT_TRUE(ParseHive(text, back, &error, &skipped)) << error;
  EXPECT_EQ(skipped, 0u) << error;
  EXPECT_EQ(back, hive);
  // Control characters inside strings, tab and carriage return included, must have been escaped;
  // the only raw one allowed is the newline that ends a line.
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    ASSERT_TRUE(c >= 0x20 || c == '\n') << "raw control byte at " << i;
  }
}

// A hand-edited or torn file: bad lines are skipped, the rest is read.
TEST(HiveFile, ReadsDamagedTextAsFarAsValid) {
  // Leaves key A open, so a tail that starts with a value line adds to A. This is why the "x" of
  // the bad lines is looked for there.
  const std::string head = "REGEDIT4\n\n[HKEY_CURRENT_USER\\A]\n\"good\"=dword:1\n";
  struct Case {
    const char* what;
    std::string tail;
    size_t skipped;  // lines left out
    bool laterGood;  // whether "later" below [A\B] was read
  };
  const std::string later = "[HKEY_CURRENT_USER\\A\\B]\n\"later\"=\"yes\"\n";
  // The loop runs kMaxKeyDepth + 1 times, which gives a path one part deeper than allowed. Its
  // header and the value below it are both dropped, hence the count of 2.
  const std::string deep = [] {
    std::string p = "[HKEY_CURRENT_USER";
    for (size_t i = 0; i <= kMaxKeyDepth; ++i) p += "\\k";
    return p + "]\n\"v\"=dword:1\n";
  }();
  // A refused header also drops the values under it, so they can't land in the key before: "no
  // root" counts the header and "y", 2 lines. A binary that ends in a backslash must not swallow a
  // following header: that case counts 1 and "later" is still read.
  const Case cases[] = {
      {"bad dword", "\"x\"=dword:zz\n" + later, 1, true},
      {"dword too long", "\"x\"=dword:123456789\n" + later, 1, true},
      {"unknown escape", "\"x\"=\"a\\qb\"\n" + later, 1, true},
      {"unterminated text", "\"x\"=\"abc\n" + later, 1, true},
      {"text after quote", "\"x\"=\"abc\"def\n" + later, 1, true},
      {"no equals", "\"x\" \"y\"\n" + later, 1, true},
      {"unknown type", "\"x\"=qword:1\n" + later, 1, true},
      {"deletion syntax", "\"x\"=-\n[-HKEY_CURRENT_USER\\A]\n" + later, 2, true},
      {"bad hex", "\"x\"=hex:01,zz\n" + later, 1, true},
      {"bad hex type", "\"x\"=hex(q):01\n" + later, 1, true},
      {"binary cut by a header", "\"x\"=hex:01,02,\\\n" + later, 1, true},
      {"garbage line", "\x01\x02\xff garbage\n" + later, 1, true},
      {"header without bracket then values", "[HKEY_CURRENT_USER\\C\n\"y\"=dword:2\n" + later, 2, true},
      {"empty path part", "[HKEY_CURRENT_USER\\A\\\\B]\n\"y\"=dword:2\n" + later, 2, true},
      {"trailing backslash", "[HKEY_CURRENT_USER\\]\n" + later, 1, true},
      {"no root", "[Software\\X]\n\"y\"=dword:2\n" + later, 2, true},
      {"another hive", "[HKEY_LOCAL_MACHINE\\X]\n\"y\"=dword:2\n" + later, 2, true},
      {"key name too long", "[HKEY_CURRENT_USER\\" + std::string(kMaxKeyNameBytes + 1, 'n') + "]\n" + later, 1,
       true},
      {"too deep", deep + later, 2, true},
      {"value name too long", "\"" + std::string(kMaxValueNameBytes + 1, 'n') + "\"=dword:1\n" + later, 1, true},
      {"torn in a header", "[HKEY_CURRENT_USER\\A\\B", 1, false},
      {"torn in a value", later + "\"cut\"=\"abc", 1, true},
      {"torn in a binary", later + "\"cut\"=hex:01,02,\\", 1, true},
      {"comments, CR LF, spaces", ";comment\r\n  [HKEY_CURRENT_USER\\A\\B]  \r\n \"later\" = \"yes\" \r\n", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HiveData hive;
    std::string error;
    size_t skipped = 99;
    // Damage does not make the parse fail. The return value stays true, and only skipped and error
    // tell the caller that lines were lost.
    ASSERT_TRUE(ParseHive(head + c.tail, hive, &error, &skipped));
    EXPECT_EQ(skipped, c.skipped) << error;
    EXPECT_EQ(error.empty(), c.skipped == 0) << error;
    const RegValue* good = ValueAt(hive, "A", "good");
    ASSERT_NE(good, nullptr);
    EXPECT_EQ(*good, Dw("good", 1));
    EXPECT_EQ(ValueAt(hive, "A", "x"), nullptr);
    const RegValue* l = ValueAt(hive, "A\\B", "later");
    EXPECT_EQ(l != nullptr, c.laterGood);
    if (l) {
      EXPECT_EQ(*l, Str("later", "yes"));
    }
  }
}

// Texts that are no hive at all are refused as a whole; empty ones are empty hives.
TEST(HiveFile, RefusesTextsThatAreNoHive) {
  struct Case {
    const char* what;
    std::string text;
    bool parses;
  };
  // Text with something in it must have REGEDIT4 as its first content: "hello" or even a comment
  // ahead of it refuses the whole text. Texts with embedded zeros pass their length (8 and 11), or
  // they would be cut at the first zero.
  const Case cases[] = {
      {"empty", "", true},
      {"blank lines", "\n \r\n\t\n", true},
      {"byte order mark and header", "\xEF\xBB\xBFREGEDIT4\r\n", true},
      {"random text", "hello\nREGEDIT4\n", false},
      {"newer export (UTF-16)", std::string("\xFF\xFEW\0i\0n\0", 8), false},
      {"binary", std::string("\0\x01\x02REGEDIT4", 11), false},
      {"comment before header", ";x\nREGEDIT4\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HiveData hive;
    std::string error;
    EXPECT_EQ(ParseHive(c.text, hive, &error), c.parses);
    EXPECT_EQ(error.empty(), c.parses) << error;
    // Holds for both outcomes: a refused text leaves no half-read keys, and an accepted one
    // without keys leaves even root empty.
    EXPECT_EQ(hive, HiveData{});
  }
}

// What a hand-written or regedit-made file may hold beyond what we write.
TEST(HiveFile, ReadsRegeditVariants) {
  const std::string text =
      "REGEDIT4\n"
      "[HKEY_CURRENT_USER\\Software\\Ombrelo]\n"
      "\"Name\"=\"first\"\n"
      "\"count\"=DWORD:1E\n"
      "\"Blob\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\n"
      "  16,17,18,\\\n"
      "  19\n"
      "\"T\"=hex(2):41,0\n"
      "\"D\"=hex(4):01,00,00,00\n"
      "\"NAME\"=\"second\"\n"
      "[hkey_current_user\\SOFTWARE\\ombrelo\\Sub]\n"
      "\"\"=\"unnamed\"\n";
  HiveData hive;
  std::string error;
  size_t skipped = 99;
  ASSERT_TRUE(ParseHive(text, hive, &error, &skipped)) << error;
  EXPECT_EQ(skipped, 0u) << error;
  EXPECT_EQ(hive.root, "HKEY_CURRENT_USER");
  ASSERT_EQ(hive.top.subkeys.size(), 1u);
  // The text names this key as Software and as SOFTWARE. A single subkey shows that names are
  // matched without regard to case and the second header continues the same key.
  const HiveKey& sw = hive.top.subkeys[0];
  EXPECT_EQ(sw.name, "Software");  // the case first written
  ASSERT_EQ(sw.subkeys.size(), 1u);
  const HiveKey& om = sw.subkeys[0];
  EXPECT_EQ(om.name, "Ombrelo");
  ASSERT_EQ(om.subkeys.size(), 1u);
  EXPECT_EQ(om.subkeys[0].values, std::vector<RegValue>{Str("", "unnamed")});

  std::vector<uint8_t> blob;
  // The continued hex lines hold 22 + 3 + 1 = 26 bytes, 00 to 19 in hex, so each byte equals its
  // index and a lost or doubled byte at a join would show.
  for (uint8_t i = 0; i < 26; ++i) blob.push_back(i);
  std::vector<RegValue> expected = {
      Str("Name", "second"),  // named again: the later data, the first name
      Dw("count", 30),
      {"Blob", RegType::Binary, blob},
      {"T", static_cast<RegType>(2), {0x41, 0}},
      Dw("D", 1),
  };
  EXPECT_EQ(om.values, expected);
}

TEST(HiveFile, SplitsKeyPaths) {
  struct Case {
    std::string path;
    std::vector<std::string> parts;
    bool ok;
  };
  std::string deepOk, deepBad;
  // The separator goes between parts only, since a leading backslash makes a path invalid. deepOk
  // has exactly kMaxKeyDepth parts, deepBad one more.
  for (size_t i = 0; i < kMaxKeyDepth; ++i) deepOk += (i ? "\\k" : "k");
  deepBad = deepOk + "\\k";
  const Case cases[] = {
      {"", {}, true},
      {"Software", {"Software"}, true},
      {"Software\\Ombrelo\\Ports", {"Software", "Ombrelo", "Ports"}, true},
      {"a b\\[x]\\\xC3\xA9", {"a b", "[x]", "\xC3\xA9"}, true},
      {"\\Software", {}, false},
      {"Software\\", {}, false},
      {"a\\\\b", {}, false},
      {"a\nb", {}, false},
      {"bad\xFFutf8", {}, false},
      {std::string(kMaxKeyNameBytes, 'n'), {std::string(kMaxKeyNameBytes, 'n')}, true},
      {std::string(kMaxKeyNameBytes + 1, 'n'), {}, false},
      {deepBad, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.substr(0, 40));
    // Filled beforehand so that a refused path, and the empty path with its zero parts, must be
    // seen to clear the old content.
    std::vector<std::string> parts{"junk"};
    EXPECT_EQ(SplitKeyPath(c.path, parts), c.ok);
    EXPECT_EQ(parts, c.parts);
  }
  std::vector<std::string> parts;
  EXPECT_TRUE(SplitKeyPath(deepOk, parts));
  EXPECT_EQ(parts.size(), kMaxKeyDepth);
}

// Deep paths repeat in every header; the bounded writer stops instead of growing.
TEST(HiveFile, BoundedWriterStopsAtItsLimit) {
  HiveData hive;
  hive.root = "HKEY_CURRENT_USER";
  // k always points at the newest key. Later pushes go into that key's own subkeys, so the vector
  // that holds it is not touched again and k stays valid.
  HiveKey* k = &hive.top;
  // The header at depth n repeats n names of 200 bytes, so about 20,000 bytes of names grow to
  // roughly a million bytes of headers.
  for (int i = 0; i < 100; ++i) {
    k->subkeys.push_back(HiveKey{std::string(200, 'k'), {}, {}});
    k = &k->subkeys.back();
  }
  std::string full = SerializeHive(hive);
  std::string out;
  // The limit is inclusive: room for exactly the full size must succeed. At half of it the call
  // returns false, and the test then asks only that out is shorter than the full text.
  EXPECT_TRUE(SerializeHive(hive, full.size(), out));
  EXPECT_EQ(out, full);
  EXPECT_FALSE(SerializeHive(hive, full.size() / 2, out));
  EXPECT_LT(out.size(), full.size());
}

}  // namespace
}  // namespace plat
