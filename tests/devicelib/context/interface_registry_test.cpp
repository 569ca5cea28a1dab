// The interface registry: registered names, the registration folder in the store, the
// file name built from it, and the exports that are accepted without effect.
#include "devicelib/context/interface_registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "devicelib/context/library_context.h"
#include "tests/devicelib/support/library_store_fixture.h"
#include "vmapi_library.h"

namespace {

using InterfaceRegistryTest = LibraryStoreTest;

// Reads the folder through the export. The buffer starts full of 'x', so the returned string ends
// in the right place only because the export writes its own terminator.
std::string RegistrationPath() {
  char buffer[512];
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(1, GetInterfaceRegistrationPath(buffer, sizeof buffer));
  return buffer;
}

TEST_F(InterfaceRegistryTest, RegisteredNamesMatchExactly) {
  // A null or an empty name is refused with 0, and the lookup of "" shows that the refusal leaves
  // no entry behind.
  EXPECT_EQ(0, AddInterface(nullptr, "data"));
  EXPECT_EQ(0, AddInterface("", "data"));
  EXPECT_FALSE(IsInterfaceRegistered(""));

  // The data may be null; the name alone decides whether the call succeeds.
  EXPECT_EQ(1, AddInterface("X", nullptr));
  EXPECT_EQ(1, AddInterface("Port Ab", "with data"));
  struct Case {
    const char* name;
    bool registered;
  };
  // The misses differ from a registered name only by case, a trailing space or a missing end, so a
  // comparison by prefix or without regard to case would fail here.
  const Case cases[] = {{"X", true},       {"x", false},       {"X ", false},  {"", false},
                        {"Port Ab", true}, {"port ab", false}, {"Port", false}};
  for (const Case& c : cases) EXPECT_EQ(c.registered, IsInterfaceRegistered(c.name)) << c.name;

  // The list lives as long as the library: a restart starts it empty.
  Restart();
  EXPECT_FALSE(IsInterfaceRegistered("X"));
}

TEST_F(InterfaceRegistryTest, RegistrationFolderAndItsDefaults) {
  // What is stored under "Interface" and what the folder export then answers ("@" is the
  // settings folder, which stands in for the system folder).
  struct Case {
    const char* what;
    const char* regIFacePath;
    const char* installDir;
    std::string want;
  };
  const Case cases[] = {
      {"nothing stored", nullptr, nullptr, "@"},
      {"install dir", nullptr, "/opt/velmora/iface", "/opt/velmora/iface"},
      {"folder stored", "/srv/ifr/", "/opt/x", "/srv/ifr/"},
      {"empty folder falls back", "", "/opt/x", "/opt/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Empties the store so that a null field in a row means an absent value, not one left by the
    // row before.
    ClearStore();
    if (c.regIFacePath) StoreString("Interface", "RegIFacePath", c.regIFacePath);
    if (c.installDir) StoreString("Interface", "InstallDir", c.installDir);
    const std::string want = c.want == "@" ? SettingsFolder() : c.want;
    EXPECT_EQ(want, RegistrationPath());
    EXPECT_EQ(want, GetInterfaceFolder());
  }

  // The last row leaves "/opt/x" in force. Six bytes hold five characters and the terminator, so
  // the text is cut to "/opt/" and the call still returns 1.
  char small[6];
  std::memset(small, 'x', sizeof small);
  EXPECT_EQ(1, GetInterfaceRegistrationPath(small, sizeof small));
  EXPECT_STREQ("/opt/", small);
  // With size 0 there is no room even for a terminator, so the call must return 0 without writing.
  char untouched = 'x';
  EXPECT_EQ(0, GetInterfaceRegistrationPath(&untouched, 0));
  EXPECT_EQ('x', untouched);
  EXPECT_EQ(0, GetInterfaceRegistrationPath(nullptr, 10));
}

TEST_F(InterfaceRegistryTest, SetRegistrationPath) {
  struct Case {
    const char* what;
    const char* installDir;
    std::string folder;
    // A std::string cannot hold a null pointer, so this flag makes the call pass one and ignore
    // the folder field.
    bool null;
    int32_t result;
    std::string stored;  // "@" the settings folder, "-" nothing stored
  };
  // The limit is 260 characters without the terminator. One more is refused as a whole rather than
  // cut, and nothing reaches the store.
  const Case cases[] = {
      {"a folder", nullptr, "/data/iface", false, 1, "/data/iface"},
      {"empty stores the default", nullptr, "", false, 1, "@"},
      {"null stores the default", nullptr, "", true, 1, "@"},
      {"default from the install dir", "/opt/v", "", false, 1, "/opt/v"},
      {"260 characters", nullptr, std::string(260, 'f'), false, 1, std::string(260, 'f')},
      {"261 characters", nullptr, std::string(261, 'f'), false, 0, "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearStore();
    if (c.installDir) StoreString("Interface", "InstallDir", c.installDir);
    EXPECT_EQ(c.result, SetInterfaceRegistrationPath(c.null ? nullptr : c.folder.c_str()));
    // Looks into the store directly, because the folder export answers with a default even when
    // nothing is stored.
    const auto stored = StoredString("Interface", "RegIFacePath");
    if (c.stored == "-") {
      EXPECT_FALSE(stored);
    } else {
      EXPECT_EQ(c.stored == "@" ? SettingsFolder() : c.stored, stored);
    }
  }
}

TEST_F(InterfaceRegistryTest, FileNameAppendsWithoutASeparator) {
  struct Case {
    const char* folder;
    const char* name;
  };
  // Folder and file name are joined as they stand, so only a folder stored with its trailing slash
  // yields a file inside it.
  const Case cases[] = {
      {"/data/iface", "/data/ifaceVMIFACE.ifr"},
      {"/data/iface/", "/data/iface/VMIFACE.ifr"},
  };
  for (const Case& c : cases) {
    ClearStore();
    StoreString("Interface", "RegIFacePath", c.folder);
    // The direct call works from the value just stored, before any restart.
    EXPECT_EQ(c.name, BuildInterfaceFileName());
    // The library builds it once as it starts.
    Restart();
    EXPECT_EQ(c.name, GetLibraryContext().interfaces.FileName());
  }
  ClearStore();
  EXPECT_EQ(SettingsFolder() + "VMIFACE.ifr", BuildInterfaceFileName());
}

TEST_F(InterfaceRegistryTest, ExportsWithoutEffect) {
  struct Case {
    const char* name;
    int32_t result;
  };
  const Case cases[] = {{nullptr, 0}, {"", 0}, {"If1", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    EXPECT_EQ(c.result, CreateInterface(c.name, 1, 2));
    EXPECT_EQ(c.result, ExportInterface(c.name));
    EXPECT_EQ(c.result, ImportInterface(c.name));
  }
  // The result 1 from CreateInterface reports only an acceptable name; it is AddInterface that
  // makes a name known to the lookup.
  EXPECT_FALSE(IsInterfaceRegistered("If1"));

  // Both calls return 0, yet length 0 leaves "abc" alone while length 1 empties the text, so the
  // result does not tell whether the buffer was written.
  char buffer[8] = "abc";
  EXPECT_EQ(0, GetRegisteredInterface(buffer, 0, 0, 0, 0));
  EXPECT_STREQ("abc", buffer);
  EXPECT_EQ(0, GetRegisteredInterface(buffer, 1, 0, 0, 0));
  EXPECT_STREQ("", buffer);
  EXPECT_EQ(0, GetRegisteredInterface(nullptr, 1, 0, 0, 0));
}

TEST_F(InterfaceRegistryTest, UnwritableStoreFailsTheSet) {
  // The old folder has to be stored before the block, which makes writes fail but still lets the
  // value be read back.
  StoreString("Interface", "RegIFacePath", "/old");
  BlockStore(Block::kLockIsFolder);
  EXPECT_EQ(0, SetInterfaceRegistrationPath("/new"));
  EXPECT_EQ("/old", RegistrationPath());
}

}  // namespace
