#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// The fuzzer is built by clang in a build step of its own; this runs it for a
// while on the damaged-image target.
TEST(Fuzz, MountOfDamagedImagesNeverCrashes) {
  const std::string fuzzer = LITTLEFS_FUZZER;
  if (!std::filesystem::exists(fuzzer)) GTEST_SKIP() << "fuzzer not built (no clang)";
  std::string templ = (std::filesystem::temp_directory_path() / "littlefs-fuzz-XXXXXX").string();
  ASSERT_NE(::mkdtemp(templ.data()), nullptr);
  std::filesystem::path dir = templ;
  std::string cmd = "'" + fuzzer + "' -max_total_time=20 -timeout=10 -rss_limit_mb=1024 '" +
                    dir.string() + "' > '" + (dir / "log").string() + "' 2>&1";
  int rc = std::system(cmd.c_str());
  if (rc != 0) {
    std::string tail = "tail -40 '" + (dir / "log").string() + "'";
    std::system(tail.c_str());
  }
  std::filesystem::remove_all(dir);
  EXPECT_EQ(rc, 0);
}
