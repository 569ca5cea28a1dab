#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

// Every test process works in a folder of its own: its settings (so that tests never
// touch the user's hives and never see each other's values, whatever the environment
// says) and its temporary files (so that runs side by side never share a file).
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  namespace fs = std::filesystem;
  std::string templ = (fs::temp_directory_path() / "velmora-test-XXXXXX").string();
  char* dir = ::mkdtemp(templ.data());
  if (dir == nullptr) return 2;
  const fs::path root(dir);
  std::error_code ec;
  fs::create_directories(root / "config", ec);
  fs::create_directories(root / "tmp", ec);
  ::setenv("OMBRELO_CONFIG_DIR", (root / "config").c_str(), 1);
  ::setenv("TMPDIR", (root / "tmp").c_str(), 1);
  ::setenv("TEST_TMPDIR", (root / "tmp").c_str(), 1);
  const int rc = RUN_ALL_TESTS();
  fs::remove_all(root, ec);
  return rc;
}
