/*
 * Tests a registry kept as text, with one REGEDIT4 file per hive in a settings folder chosen by
 * environment variables. The Registry fixture removes both hive files before each test, so a test
 * builds its own state through RegistryKey or by writing the file directly with Put. Results are
 * then checked from both sides: through open, reopened and stale handles, and by reading the
 * file's bytes with Slurp. OMBRELO_CONFIG_DIR has to be set before the run. One test forks, so
 * that separate processes write to the same hive.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace plat {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps CR LF pairs as they are, which the byte-for-byte comparisons need. A file that
// cannot be opened reads as an empty string.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the whole file. The stream is flushed and closed on return, so the registry code called
// next sees the complete text.
void Put(const fs::path& p, const std::string& s) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << s;
}

// Sets or clears an environment variable for the life of the object.
class ScopedEnv {
 public:
  // A null value unsets the variable, which is a different case from setting it to an empty text.
  // The old value is copied into a string because the pointer from getenv may go stale once the
  // environment changes.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Borrowed, not copied: the name must outlive the object, as the string literals used here do.
  const char* name_;
  // Empty when the variable was not set before, so the destructor unsets it again instead of
  // leaving it blank.
  std::optional<std::string> old_;
};

// Tests of one process share its settings folder; each starts from empty hives.
class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stops before the removals below: without the variable, HiveFile would fall back to the
    // folder under XDG_CONFIG_HOME or HOME, and the hives of the person running the tests would be
    // deleted. A fatal failure in SetUp also keeps the test body from running.
    ASSERT_NE(std::getenv("OMBRELO_CONFIG_DIR"), nullptr);
    // With an error_code a failed removal does not throw; a hive that does not exist is no error
    // in the first place.
    std::error_code ec;
    fs::remove(HiveFile(RegHive::CurrentUser), ec);
    fs::remove(HiveFile(RegHive::LocalMachine), ec);
  }
};

TEST_F(Registry, SettingsFolderFollowsTheEnvironment) {
  struct Case {
    const char* ombrelo;
    const char* xdg;
    const char* home;
    const char* expected;
  };
  // The rows go down the order of precedence: OMBRELO_CONFIG_DIR is used as it stands,
  // XDG_CONFIG_HOME gets "ombrelo" appended, and HOME gets ".config/ombrelo". A blank variable
  // counts as unset, and a relative XDG path is passed over, so "relative/xdg" with HOME "/home/u"
  // gives "/home/u/.config/ombrelo".
  const Case cases[] = {
      {"/tmp/velmora-a", "/xdg", "/home/u", "/tmp/velmora-a"},
      {"", "/xdg", "/home/u", "/xdg/ombrelo"},
      {nullptr, "/xdg", "/home/u", "/xdg/ombrelo"},
      {nullptr, "relative/xdg", "/home/u", "/home/u/.config/ombrelo"},
      {nullptr, "", "/home/u", "/home/u/.config/ombrelo"},
      {nullptr, nullptr, "/home/u", "/home/u/.config/ombrelo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // Destroyed at the end of each round, so the next row starts from the real environment.
    ScopedEnv a("OMBRELO_CONFIG_DIR", c.ombrelo), b("XDG_CONFIG_HOME", c.xdg), h("HOME", c.home);
    EXPECT_EQ(SettingsDir(), fs::path(c.expected));
    EXPECT_EQ(HiveFile(RegHive::CurrentUser), fs::path(c.expected) / "user.reg");
    EXPECT_EQ(HiveFile(RegHive::LocalMachine), fs::path(c.expected) / "machine.reg");
  }
}

TEST_F(Registry, WritesGoToTheConfiguredFolder) {
  // Worked out before ScopedEnv changes the variable it is built from.
  fs::path sub = fs::path(std::getenv("OMBRELO_CONFIG_DIR")) / "nested" / "folder";
  {
    ScopedEnv env("OMBRELO_CONFIG_DIR", sub.c_str());
    RegistryKey key;
    ASSERT_EQ(RegistryKey::Create(RegHive::CurrentUser, "Software\\Ombrelo", key), RegStatus::Ok);
    ASSERT_EQ(key.SetDWord("Where", 1), RegStatus::Ok);
  }
  EXPECT_NE(Slurp(sub / "user.reg").find("\"Where\"=dword:00000001"), std::string::npos);
  RegistryKey key;
  // The variable is back to its old value here, so the same path is looked up in the outer folder
  // and must be missing: the folder is not fixed at first use.
  EXPECT_EQ(RegistryKey::Open(RegHive::CurrentUser, "Software\\Ombrelo", key), RegStatus::NotFound);
  // SetUp removes only the two hive files of the outer folder, so this one has to be cleared here.
  fs::remove_all(fs::path(std::getenv("OMBRELO_CONFIG_DIR")) / "nested");
}

TEST_F(Registry, KeysAreCreatedOpenedAndDeleted) {
  RegistryKey key;
  EXPECT_EQ(RegistryKey::Open(RegHive::CurrentUser, "Software\\Ombrelo", key), RegStatus::NotFound);
  EXPECT_FALSE(key.IsOpen());
  // A failed Open must not leave an empty hive file behind.
  EXPECT_FALSE(fs::exists(HiveFile(RegHive::CurrentUser)));

  RegistryKey leaf;
  // Create also makes the missing keys on the way, which is why "Software\Ombrelo" can be opened
  // below without having been created by itself.
  ASSERT_EQ(RegistryKey::Create(RegHive::CurrentUser, "Software\\Ombrelo\\Graph\\Axes", leaf), RegStatus::Ok);
  EXPECT_TRUE(leaf.IsOpen());
  EXPECT_EQ(leaf.Path(), "Software\\Ombrelo\\Graph\\Axes");
  ASSERT_EQ(leaf.SetDWord("Left", 5), RegStatus::Ok);
  RegistryKey ports;
  ASSERT_EQ(RegistryKey::Create(RegHive::CurrentUser, "software\\OMBRELO\\Ports", ports), RegStatus::Ok);

  RegistryKey parent;
  ASSERT_EQ(RegistryKey::Open(RegHive::CurrentUser, "Software\\Ombrelo", parent), RegStatus::Ok);
  std::vector<std::string> names;
  ASSERT_EQ(parent.EnumSubKeys(names), RegStatus::Ok);
  // Only direct children are listed, so "Axes" is absent. "Ports" was created through a path in
  // other letter case and still landed under the same parent.
  EXPECT_EQ(names, (std::vector<std::string>{"Graph", "Ports"}));
  // The other hive is a file of its own.
  EXPECT_EQ(RegistryKey::Open(RegHive::LocalMachine, "Software\\Ombrelo", key), RegStatus::NotFound);

  // Takes the whole subtree along, "Axes" included, and matches the path without regard to case.
  EXPECT_EQ(RegistryKey::DeleteKey(RegHive::CurrentUser, "SOFTWARE\\ombrelo\\graph"), RegStatus::Ok);
  EXPECT_EQ(RegistryKey::Open(RegHive::CurrentUser, "Software\\Ombrelo\\Graph", key), RegStatus::NotFound);
  EXPECT_EQ(RegistryKey::Open(RegHive::CurrentUser, "Software\\Ombrelo\\Graph\\Axes", key), RegStatus::NotFound);
  // A key deleted under an open handle answers NotFound, and is not brought back.
  uint32_t v = 0;
  EXPECT_EQ(leaf.QueryDWord("Left", v), RegStatus::NotFound);
  EXPECT_EQ(leaf.SetDWord("Left", 6), RegStatus::NotFound);
  EXPECT_EQ(RegistryKey::Open(RegHive::CurrentUser, "Software\\Ombrelo\\Graph\\Axes", key), RegStatus::NotFound);
  EXPECT_EQ(RegistryKey::DeleteKey(RegHive::CurrentUser, "Software\\Ombrelo\\Graph"), RegStatus::NotFound);
  ASSERT_EQ(parent.EnumSubKeys(names), RegStatus::Ok);
  EXPECT_EQ(names, std::vector<std::string>{"Ports"});

  // Paths the hive cannot hold.
  for (std::string bad : {std::string("\\Software"), std::string("Software\\\\x"), std::string("a\\"),
                          std::string("a\nb"), std::string(256, 'k')}) {
    SCOPED_TRACE(bad);
    // The paths have a leading, a doubled and a trailing backslash, a line break, and a name of
    // 256 characters. A line break would split the bracketed key line in the file. Open must give
    // the same answer as Create, not NotFound.
    EXPECT_EQ(RegistryKey::Create(RegHive::CurrentUser, bad, key), RegStatus::InvalidName);
    EXPECT_EQ(RegistryKey::Open(RegHive::CurrentUser, bad, key), RegStatus::InvalidName);
  }
  EXPECT_EQ(RegistryKey::DeleteKey(RegHive::CurrentUser, ""), RegStatus::InvalidName);
  // A handle never opened.
  RegistryKey closed;
  EXPECT_EQ(closed.SetDWord("x", 1), RegStatus::NotFound);
  EXPECT_EQ(closed.QueryDWord("x", v), RegStatus::NotFound);
}

TEST_F(Registry, ValuesRoundTripThroughTheFile) {
  std::vector<uint8_t> large(200000);
  // Mixing in the next higher byte keeps the 256-byte blocks from being alike: byte 0 is 0, but
  // byte 256 is 0 ^ 1 = 1. A block lost or swapped on the way through the file therefore shows up.
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<uint8_t>(i ^ (i >> 8));
  struct Case {
    std::string name;
    RegType type;
    std::vector<uint8_t> data;
  };
  auto text = [](std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  // The data is what EnumValues should return: strings without a terminator and DWords with the
  // low byte first, so {0x78, 0x56, 0x34, 0x12} stands for 0x12345678. The order matters too,
  // because the values are expected back in the order they were written.
  const Case cases[] = {
      {"Empty", RegType::String, {}},
      {"Quotes", RegType::String, text("say \"x\" \\ \\\\ \"")},
      {"Lines", RegType::String, text("a\nb\r\nc\td\x01")},
      {"Utf8", RegType::String, text("Temp\xC3\xA9rature \xE2\x84\x83")},
      {"", RegType::String, text("the default value")},
      {"Zero", RegType::DWord, {0, 0, 0, 0}},
      {"Big", RegType::DWord, {0x78, 0x56, 0x34, 0x12}},
      {"Blob", RegType::Binary, {0, 1, 0, 0xff, 0}},
      {"NoBytes", RegType::Binary, {}},
      {"Large", RegType::Binary, large},
  };
  {
    RegistryKey key;
    ASSERT_EQ(RegistryKey::Create(RegHive::LocalMachine, "Software\\Ombrelo\\Values", key), RegStatus::Ok);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      if (c.type == RegType::String) {
        ASSERT_EQ(key.SetString(c.name, std::string(c.data.begin(), c.data.end())), RegStatus::Ok);
      } else if (c.type == RegType::DWord) {
        // The top byte is widened to unsigned before the shift, since a byte of 0x80 or more
        // shifted by 24 does not fit a signed int.
        uint32_t d = c.data[0] | c.data[1] << 8 | c.data[2] << 16 | static_cast<uint32_t>(c.data[3]) << 24;
        ASSERT_EQ(key.SetDWord(c.name, d), RegStatus::Ok);
      } else {
        ASSERT_EQ(key.SetBinary(c.name, c.data.data(), c.data.size()), RegStatus::Ok);
      }
    }
  }
  RegistryKey key;
  ASSERT_EQ(RegistryKey::Open(RegHive::LocalMachine, "Software\\Ombrelo\\Values", key), RegStatus::Ok);
  std::vector<RegValue> all;
  ASSERT_EQ(key.EnumValues(all), RegStatus::Ok);
  // Fatal, because the loop below uses the same index for both lists.
  ASSERT_EQ(all.size(), std::size(cases));
  for (size_t i = 0; i < all.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(all[i], (RegValue{c.name, c.type, c.data}));
    std::string s;
    uint32_t d = 0;
    std::vector<uint8_t> b;
    // Each value is asked for as all three types. Only its own type may answer Ok; the other two
    // must say WrongType, which differs from NotFound because the value does exist.
    RegStatus str = key.QueryString(c.name, s), dw = key.QueryDWord(c.name, d), bin = key.QueryBinary(c.name, b);
    EXPECT_EQ(str, c.type == RegType::String ? RegStatus::Ok : RegStatus::WrongType);
    EXPECT_EQ(dw, c.type == RegType::DWord ? RegStatus::Ok : RegStatus::WrongType);
    EXPECT_EQ(bin, c.type == RegType::Binary ? RegStatus::Ok : RegStatus::WrongType);
    if (c.type == RegType::String) {
      EXPECT_EQ(s, std::string(c.data.begin(), c.data.end()));
    } else if (c.type == RegType::DWord) {
      EXPECT_EQ(d, c.data[0] | c.data[1] << 8 | c.data[2] << 16 | static_cast<uint32_t>(c.data[3]) << 24);
    } else {
      EXPECT_EQ(b, c.data);
    }
  }
  // The file is text a person can read.
  std::string file = Slurp(HiveFile(RegHive::LocalMachine));
  // rfind from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(file.rfind("REGEDIT4\n", 0), 0u);
  // The line breaks on both sides make each entry match a whole line. The value with no name is
  // written as @.
  for (const char* line : {"\n[HKEY_LOCAL_MACHINE\\Software\\Ombrelo\\Values]\n", "\n\"Big\"=dword:12345678\n",
                           "\n\"Blob\"=hex:00,01,00,ff,00\n", "\n@=\"the default value\"\n"}) {
    EXPECT_NE(file.find(line), std::string::npos) << line;
  }
}

TEST_F(Registry, NamesCompareWithoutCaseAndKeepTheirCase) {
  RegistryKey key;
  ASSERT_EQ(RegistryKey::Create(RegHive::CurrentUser, "Software\\Ombrelo", key), RegStatus::Ok);
  ASSERT_EQ(key.SetString("LastFile", "a.dat"), RegStatus::Ok);
  ASSERT_EQ(key.SetDWord("Count", 1), RegStatus::Ok);
  ASSERT_EQ(key.SetString("LASTFILE", "b.dat"), RegStatus::Ok);  // the same value
  std::string s;
  EXPECT_EQ(key.QueryString("lastfile", s), RegStatus::Ok);
  EXPECT_EQ(s, "b.dat");
  ASSERT_EQ(key.SetString("count", "now a text"), RegStatus::Ok);  // a value may change type
  uint32_t d = 0;
  EXPECT_EQ(key.QueryDWord("Count", d), RegStatus::WrongType);

  std::vector<RegValue> values;
  ASSERT_EQ(key.EnumValues(values), RegStatus::Ok);
  ASSERT_EQ(values.size(), 2u);
  // Writing as "LASTFILE" replaced the data but kept the first spelling and the first place in the
  // list; likewise "Count" stayed second when its type changed.
  EXPECT_EQ(values[0].name, "LastFile");
  EXPECT_EQ(values[1].name, "Count");

  EXPECT_EQ(key.DeleteValue("LASTfile"), RegStatus::Ok);
  EXPECT_EQ(key.QueryString("LastFile", s), RegStatus::NotFound);
  EXPECT_EQ(key.DeleteValue("LastFile"), RegStatus::NotFound);
  // Non-ASCII letters are not folded.
  ASSERT_EQ(key.SetDWord("\xC3\xA9t\xC3\xA9", 1), RegStatus::Ok);
  // The T would match the t, but the accented letters differ in their second byte, 0x89 against
  // 0xA9, and only ASCII letters are folded.
  EXPECT_EQ(key.QueryDWord("\xC3\x89T\xC3\x89", d), RegStatus::NotFound);
  // A text written with its terminator reads without it.
  ASSERT_EQ(key.SetString("Term", std::string("abc\0", 4)), RegStatus::Ok);
  EXPECT_EQ(key.QueryString("Term", s), RegStatus::Ok);
  EXPECT_EQ(s, "abc");
  EXPECT_EQ(key.SetDWord(std::string(16384, 'v'), 1), RegStatus::InvalidName);
}

// Two processes writing many values to one hive at once lose none of them, and a
// reader sees what another process wrote.
TEST_F(Registry, ConcurrentWritersLoseNothing) {
  RegistryKey key;
  ASSERT_EQ(RegistryKey::Create(RegHive::CurrentUser, "Software\\Ombrelo\\Shared", key), RegStatus::Ok);
  ASSERT_EQ(key.SetDWord("Before", 1), RegStatus::Ok);  // this process now holds a parse of the hive
  constexpr int kEach = 150;
  std::vector<pid_t> children;
  for (char who : {'a', 'b'}) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Failures travel to the parent in the exit code, as a failed expectation in a child would
      // not reach the parent's results. The count is capped at 99 so that it cannot be mistaken
      // for 100, which means the key could not be opened. The child leaves through _exit, so it
      // never returns into the test runner or flushes output buffers copied from the parent.
      int failures = 0;
      RegistryKey k;
      if (RegistryKey::Open(RegHive::CurrentUser, "Software\\Ombrelo\\Shared", k) != RegStatus::Ok) ::_exit(100);
      for (int i = 0; i < kEach; ++i) {
        // The names "a0" to "a149" and "b0" to "b149" never overlap, so a missing one can only be
        // a lost write.
        std::string name = std::string(1, who) + std::to_string(i);
        if (k.SetDWord(name, static_cast<uint32_t>(i)) != RegStatus::Ok) ++failures;
        // Each writer also makes keys of its own.
        if (i % 10 == 0) {
          RegistryKey sub;
          if (RegistryKey::Create(RegHive::CurrentUser, "Software\\Ombrelo\\Shared\\" + name, sub) != RegStatus::Ok) {
            ++failures;
          }
        }
      }
      ::_exit(failures > 99 ? 99 : failures);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The exit code has a meaning only if the child ended by itself and not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }

  std::vector<RegValue> values;
  // The handle dates from before the fork, so this passes only if the parent notices that the file
  // has changed since it parsed it.
  ASSERT_EQ(key.EnumValues(values), RegStatus::Ok);
  // 1 + 2 * 150 = 301: "Before" and the values of both children.
  EXPECT_EQ(values.size(), 1u + 2 * kEach);
  for (char who : {'a', 'b'}) {
    for (int i = 0; i < kEach; ++i) {
      std::string name = std::string(1, who) + std::to_string(i);
      // Outside the range 0 to 149 that was written, so a query that leaves it untouched cannot
      // pass.
      uint32_t d = 9999;
      ASSERT_EQ(key.QueryDWord(name, d), RegStatus::Ok) << name;
      EXPECT_EQ(d, static_cast<uint32_t>(i)) << name;
    }
  }
  std::vector<std::string> subkeys;
  ASSERT_EQ(key.EnumSubKeys(subkeys), RegStatus::Ok);
  // i = 0, 10, ... 140 makes 15 keys for each child, 30 in all.
  EXPECT_EQ(subkeys.size(), 2u * (kEach / 10));
  // Only the hive, its lock file and nothing left over from the writes.
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(HiveFile(RegHive::CurrentUser).parent_path())) {
    std::string n = e.path().filename().string();
    // Matches names that start with the hive's name, with or without a leading dot, and ignores
    // the other hive.
    if (n.rfind("user.reg", 0) == 0 || n.rfind(".user.reg", 0) == 0) files.push_back(n);
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"user.reg", "user.reg.lock"}));
}

// A hive a person edited: good lines are read and kept on the next write, bad ones
// skipped; a file that is no hive is reported and left alone.
TEST_F(Registry, HandEditedHives) {
  const fs::path file = HiveFile(RegHive::CurrentUser);
  // Has CR LF line ends, a comment, spaces around an equals sign, a number that is not hex, and a
  // key line without its closing bracket. "Orphan" follows that broken key line and must not fall
  // to the key before it.
  Put(file,
      "REGEDIT4\r\n"
      "; my notes\r\n"
      "[HKEY_CURRENT_USER\\Software\\Ombrelo]\r\n"
      "\"Kept\"=\"by hand\"\r\n"
      "\"Broken\"=dword:xyz\r\n"
      "\"Rate\" = dword:1e\r\n"
      "[HKEY_CURRENT_USER\\Software\\Ombrelo\\Cut\r\n"
      "\"Orphan\"=dword:1\r\n");
  RegistryKey key;
  ASSERT_EQ(RegistryKey::Open(RegHive::CurrentUser, "Software\\Ombrelo", key), RegStatus::Ok);
  std::string s;
  uint32_t d = 0;
  EXPECT_EQ(key.QueryString("Kept", s), RegStatus::Ok);
  EXPECT_EQ(s, "by hand");
  EXPECT_EQ(key.QueryDWord("Rate", d), RegStatus::Ok);
  // The digits are hex and need not be eight: 1e is 16 + 14 = 30.
  EXPECT_EQ(d, 30u);
  EXPECT_EQ(key.QueryDWord("Broken", d), RegStatus::NotFound);
  EXPECT_EQ(key.QueryDWord("Orphan", d), RegStatus::NotFound);

  ASSERT_EQ(key.SetDWord("New", 7), RegStatus::Ok);
  RegistryKey again;
  // SetDWord has written the hive again, so the checks below show that the hand-written lines
  // survived it.
  ASSERT_EQ(RegistryKey::Open(RegHive::CurrentUser, "Software\\Ombrelo", again), RegStatus::Ok);
  EXPECT_EQ(again.QueryString("Kept", s), RegStatus::Ok);
  EXPECT_EQ(s, "by hand");
  EXPECT_EQ(again.QueryDWord("Rate", d), RegStatus::Ok);
  EXPECT_EQ(again.QueryDWord("New", d), RegStatus::Ok);
  EXPECT_EQ(d, 7u);

  struct Case {
    const char* what;
    std::string text;
  };
  // One text lacks the header line, one has it but names the other hive's root, and one is binary.
  // The binary text is given its length, 7, because it contains zero bytes, and its literal is
  // split so that the E is not read as part of the hex escape.
  const Case refused[] = {
      {"not a hive", "these are my notes\n[HKEY_CURRENT_USER\\Software]\n"},
      {"the other hive's file", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Ombrelo]\n\"x\"=dword:1\n"},
      {"binary junk", std::string("\x7f" "ELF\0\0\x01", 7)},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    Put(file, c.text);
    EXPECT_EQ(RegistryKey::Open(RegHive::CurrentUser, "Software\\Ombrelo", key), RegStatus::BadHive);
    // A handle opened while the file was good has to report the damage as well, rather than answer
    // from what it read earlier.
    EXPECT_EQ(again.QueryDWord("New", d), RegStatus::BadHive);
    EXPECT_EQ(again.SetDWord("New", 8), RegStatus::BadHive);
    EXPECT_EQ(RegistryKey::Create(RegHive::CurrentUser, "Software\\Other", key), RegStatus::BadHive);
    // None of the calls above, the two writing ones included, may have changed a byte.
    EXPECT_EQ(Slurp(file), c.text);
  }

  // Larger than any hive may be: refused without being read.
  Put(file, "REGEDIT4\n");
  // 4 GiB, computed in 64 bits because the shift would overflow a 32-bit int. The header is valid,
  // so the size alone is the reason for refusal.
  fs::resize_file(file, uint64_t{1} << 32);
  EXPECT_EQ(RegistryKey::Open(RegHive::CurrentUser, "Software", key), RegStatus::BadHive);
  EXPECT_EQ(again.SetDWord("New", 8), RegStatus::BadHive);
  EXPECT_EQ(fs::file_size(file), uint64_t{1} << 32);
  fs::remove(file);
}

}  // namespace
}  // namespace plat

namespace plat {
namespace {

TEST_F(Registry, ADamagedHiveIsSetAsideSoSettingsAreWrittenAgain) {
  const fs::path file = HiveFile(RegHive::CurrentUser);
  fs::path moved;
  // Ok with an empty path means that nothing had to be moved; callers tell the cases apart by the
  // path, not by the status.
  EXPECT_EQ(SetAsideDamagedHive(RegHive::CurrentUser, moved), RegStatus::Ok);
  EXPECT_TRUE(moved.empty()) << "no hive file: nothing to set aside";

  RegistryKey key;
  ASSERT_EQ(RegistryKey::Create(RegHive::CurrentUser, "Software\\Ombrelo", key), RegStatus::Ok);
  ASSERT_EQ(key.SetDWord("Kept", 1), RegStatus::Ok);
  EXPECT_EQ(SetAsideDamagedHive(RegHive::CurrentUser, moved), RegStatus::Ok);
  EXPECT_TRUE(moved.empty()) << "a readable hive stays where it is";

  // The second text starts with a zero byte, so its length of 10 is passed explicitly.
  const std::string garbage[] = {"not a hive at all\n", std::string("\x00\x01\x02 binary", 10)};
  // The second round finds the first round's ".damaged" file still there, which forces the
  // numbered name.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Put(file, garbage[round]);
    // Every write fails while the damaged file is in place: settings would never be saved.
    EXPECT_EQ(key.SetDWord("Kept", 2), RegStatus::BadHive);
    ASSERT_EQ(SetAsideDamagedHive(RegHive::CurrentUser, moved), RegStatus::Ok);
    fs::path expected = file;
    // += appends to the file name itself, giving "user.reg.damaged", where /= would add a path
    // component.
    expected += round == 0 ? ".damaged" : ".damaged.1";
    EXPECT_EQ(moved, expected) << "an earlier damaged file is never overwritten";
    EXPECT_EQ(Slurp(moved), garbage[round]);
    // The file was moved, not copied, so Create below starts a new hive.
    EXPECT_FALSE(fs::exists(file));
    ASSERT_EQ(RegistryKey::Create(RegHive::CurrentUser, "Software\\Ombrelo", key), RegStatus::Ok);
    EXPECT_EQ(key.SetDWord("Kept", 3), RegStatus::Ok);
  }
}

}  // namespace
}  // namespace plat
