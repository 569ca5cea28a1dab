#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

// Every test process works in a settings folder of its own, so that tests never
// touch the user's hives and never see each other's values.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (std::getenv("OMBRELO_CONFIG_DIR") == nullptr) {
    std::string templ = (std::filesystem::temp_directory_path() / "velmora-test-XXXXXX").string();
    if (char* dir = ::mkdtemp(templ.data())) {
      ::setenv("OMBRELO_CONFIG_DIR", dir, 1);
      int rc = RUN_ALL_TESTS();
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
      return rc;
    }
  }
  return RUN_ALL_TESTS();
}
