/*
 * Loads small fixture libraries through plat::Module by their Windows-style names and checks what
 * the loader reports. A name is first mapped to a file name, then Load opens that file in the
 * given folder, and Symbol and ReadVersion work on the loaded result. Failures must leave a clear
 * state: no module held, an error text set, a zeroed version record. The last test covers finding
 * the folder of the running program and of an address.
 */
#include "platform/module.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Resolves symbolic links, because the folder lookups are expected to answer with the resolved
// path. Throws if the folder does not exist.
std::string Canonical(const std::string& folder) {
  return std::filesystem::canonical(folder).string();
}

const std::string kFixtureDir = VELMORA_TEST_MODULE_DIR;

TEST(ModuleFileName, MapsWindowsNamesBesideTheLoader) {
  struct Case {
    const char* windowsName;
    const char* file;  // "" when the name must be refused
  };
  // The extension is dropped whatever its case, and "lib" and ".so" are put around the rest. Names
  // with a slash, backslash or drive colon are refused, so a name can't lead out of the folder;
  // ".dll" is refused because nothing remains.
  const Case cases[] = {
      {"VMAPI32A.DLL", "libVMAPI32A.so"},
      {"VelmoraAdmin.dll", "libVelmoraAdmin.so"},
      {"Velmora0409.dll", "libVelmora0409.so"},
      {"Mixed.DlL", "libMixed.so"},
      {"NoExtension", "libNoExtension.so"},
      {"two.dots.dll", "libtwo.dots.so"},
      {"x.dll.dll", "libx.dll.so"},  // only one extension is dropped
      {"other.exe", "libother.exe.so"},
      {"", ""},
      {".dll", ""},
      {"..", ""},
      {"sub/x.dll", ""},
      {"..\\x.dll", ""},
      {"C:x.dll", ""},
      {"/abs/x.dll", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plat::ModuleFileName(c.windowsName), c.file) << c.windowsName;
  }
}

TEST(Module, LoadsByWindowsNameBindsSymbolsAndReadsVersion) {
  plat::Module module;
  ASSERT_EQ(module.Load("VelmoraTestMod.dll", kFixtureDir), plat::ModuleStatus::kOk)
      << module.ErrorText();
  EXPECT_TRUE(module.IsLoaded());
  // Path is the folder as passed plus the mapped file name, not the resolved form that
  // ModuleFolderOf gives below.
  EXPECT_EQ(module.Path(), kFixtureDir + "/libVelmoraTestMod.so");

  // The pointer is valid only while the module stays loaded; it must not be called after Unload.
  auto answer = reinterpret_cast<int (*)(int)>(module.Symbol("VelmoraTestAnswer"));
  ASSERT_NE(answer, nullptr) << module.ErrorText();
  // The fixture returns x * 2 + 1, so 20 gives 41.
  EXPECT_EQ(answer(20), 41);

  // The folder of an address inside the module is the folder it was loaded from.
  EXPECT_EQ(plat::ModuleFolderOf(reinterpret_cast<const void*>(answer)), Canonical(kFixtureDir));

  plat::ModuleVersionRecord record;
  // A non-zero fill makes a field that ReadVersion leaves unwritten, or a text without its
  // terminator, show up in the checks.
  std::memset(&record, 0x5a, sizeof record);
  ASSERT_TRUE(module.ReadVersion(record)) << module.ErrorText();
  EXPECT_EQ(record.size, sizeof(plat::ModuleVersionRecord));
  EXPECT_EQ(record.fileVersion.major, 2);
  EXPECT_EQ(record.fileVersion.minor, 5);
  EXPECT_EQ(record.fileVersion.build, 68);
  EXPECT_EQ(record.fileVersion.revision, 3);
  EXPECT_EQ(record.productVersion.major, 2);
  EXPECT_EQ(record.productVersion.minor, 5);
  EXPECT_EQ(record.productVersion.build, 0);
  EXPECT_EQ(record.languageId, 0x0409u);
  EXPECT_STREQ(record.company, "Ombrelo Test");
  EXPECT_STREQ(record.product, "Velmora Test Module");
  // A text longer than its field is cut, never left unterminated.
  EXPECT_EQ(std::strlen(record.description), sizeof record.description - 1);
  // rfind with position 0 tests only the start of the text, so this is a prefix check.
  EXPECT_EQ(std::string(record.description).rfind("A module that is loaded", 0), 0u);

  module.Unload();
  EXPECT_FALSE(module.IsLoaded());
  EXPECT_TRUE(module.Path().empty());
  EXPECT_EQ(module.Symbol("VelmoraTestAnswer"), nullptr);
  module.Unload();  // twice is harmless
}

TEST(Module, ReadsVersionByPath) {
  plat::ModuleVersionRecord record{};
  ASSERT_TRUE(plat::ReadModuleVersion(kFixtureDir + "/libVelmoraTestMod.so", record));
  EXPECT_EQ(record.fileVersion.build, 68);
  EXPECT_STREQ(record.product, "Velmora Test Module");

  // Set to a non-zero value so that the next check proves a failed read clears the caller's record
  // instead of leaving old data in it.
  record.languageId = 7;
  EXPECT_FALSE(plat::ReadModuleVersion(kFixtureDir + "/libVelmoraMissing.so", record));
  EXPECT_EQ(record.languageId, 0u);
  EXPECT_FALSE(plat::ReadModuleVersion(kFixtureDir + "/libVelmoraTestNoVer.so", record));
}

TEST(Module, RefusesModulesWithoutAUsableVersionRecord) {
  // The fixture can be built without a version function, or with one that reports success but
  // states a size 8 bytes too large. Both must be refused, the second by comparing sizes.
  for (const char* name : {"VelmoraTestNoVer.dll", "VelmoraTestBadVer.dll"}) {
    plat::Module module;
    ASSERT_EQ(module.Load(name, kFixtureDir), plat::ModuleStatus::kOk) << name;
    // The module itself works; only its version cannot be read.
    EXPECT_NE(module.Symbol("VelmoraTestAnswer"), nullptr) << name;
    plat::ModuleVersionRecord record;
    std::memset(&record, 0x5a, sizeof record);
    EXPECT_FALSE(module.ReadVersion(record)) << name;
    EXPECT_FALSE(module.ErrorText().empty()) << name;
    EXPECT_EQ(record.size, 0u) << name;
    EXPECT_EQ(record.company[0], '\0') << name;
  }
}

TEST(Module, MissingSymbolGivesNullAndTheLoaderText) {
  plat::Module module;
  ASSERT_EQ(module.Load("VelmoraTestMod.dll", kFixtureDir), plat::ModuleStatus::kOk);
  EXPECT_EQ(module.Symbol("VelmoraNoSuchEntry"), nullptr);
  EXPECT_NE(module.ErrorText().find("VelmoraNoSuchEntry"), std::string::npos) << module.ErrorText();
  EXPECT_TRUE(module.IsLoaded());
}

// OMBRELO_CONFIG_DIR must name an existing, writable folder, as the junk file is created there.
// The stream is a temporary, so the file is written and closed before the first Load.
TEST(Module, LoadFailures) {
  // A file that is there but is no shared library.
  const std::string junkDir = std::getenv("OMBRELO_CONFIG_DIR");
  { std::ofstream(junkDir + "/libVelmoraJunk.so") << "not a shared object\n"; }

  struct Case {
    const char* name;
    std::string folder;
    plat::ModuleStatus status;
  };
  // The fixture module is absent from junkDir, so kNotFound shows that only the given folder is
  // searched. A relative or empty folder is refused as kBadName, the same status as a name with a
  // path in it.
  const Case cases[] = {
      {"VelmoraMissing.dll", kFixtureDir, plat::ModuleStatus::kNotFound},
      {"VelmoraTestMod.dll", junkDir, plat::ModuleStatus::kNotFound},
      {"VelmoraTestMod.dll", "modules", plat::ModuleStatus::kBadName},
      {"VelmoraTestMod.dll", "", plat::ModuleStatus::kBadName},
      {"../VelmoraTestMod.dll", kFixtureDir, plat::ModuleStatus::kBadName},
      {"VelmoraJunk.dll", junkDir, plat::ModuleStatus::kLoadFailed},
  };
  for (const Case& c : cases) {
    plat::Module module;
    // Loads a good module first, so that the failing Load has something to drop.
    ASSERT_EQ(module.Load("VelmoraTestMod.dll", kFixtureDir), plat::ModuleStatus::kOk);
    EXPECT_EQ(module.Load(c.name, c.folder), c.status) << c.name << " in " << c.folder;
    // A failed load leaves nothing loaded, not the module held before.
    EXPECT_FALSE(module.IsLoaded()) << c.name;
    EXPECT_FALSE(module.ErrorText().empty()) << c.name;
  }
}

TEST(Module, MovingHandsOverTheLoadedModule) {
  plat::Module first;
  ASSERT_EQ(first.Load("VelmoraTestMod.dll", kFixtureDir), plat::ModuleStatus::kOk);
  plat::Module second(std::move(first));
  EXPECT_FALSE(first.IsLoaded());
  ASSERT_TRUE(second.IsLoaded());

  plat::Module third;
  // The target already holds a different module, so the assignment has to replace it. The path and
  // the working symbol afterwards show that the module moved from first through second is still
  // loaded.
  ASSERT_EQ(third.Load("VelmoraTestNoVer.dll", kFixtureDir), plat::ModuleStatus::kOk);
  third = std::move(second);
  EXPECT_FALSE(second.IsLoaded());
  EXPECT_EQ(third.Path(), kFixtureDir + "/libVelmoraTestMod.so");
  auto answer = reinterpret_cast<int (*)(int)>(third.Symbol("VelmoraTestAnswer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(1), 3);
}

TEST(ModuleFolder, ExecutableFolderIsTheProgramsOwn) {
  const std::string exeDir = Canonical(VELMORA_TEST_EXE_DIR);
  EXPECT_EQ(plat::ExecutableFolder(), exeDir);
  // An address in the program itself maps to the program's folder too.
  static const int inProgram = 0;
  // inProgram is static so that its address lies within the program's own image; a local on the
  // stack would belong to no loaded file.
  EXPECT_EQ(plat::ModuleFolderOf(&inProgram), exeDir);
  EXPECT_EQ(plat::ModuleFolderOf(nullptr), "");
}

}  // namespace
