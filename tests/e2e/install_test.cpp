// `cmake --install` of this build directory into a temporary prefix: the
// installed copy carries this build's own crash reporter (an optimised
// build's never links the sanitizer runtime), installs no empty directories,
// and its crash path starts the installed reporter.
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/GameRunner.h"

namespace {

bool IsDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prefix_ = game_.Path("prefix");
    GameResult result = game_.RunProgram(
        QUORVEX_CMAKE, game_.dir(), {"--install", QUORVEX_BINARY_DIR, "--prefix", prefix_}, 120);
    ASSERT_EQ(result.exit_status, 0) << result.log;
  }
  GameRunner game_;
  std::string prefix_;
};

TEST_F(InstallTest, TheReporterIsThisBuildsOwn) {
  std::string installed = prefix_ + "/share/quorvex/data/reporter";
  std::string built = std::string(QUORVEX_BINARY_DIR) + "/data/reporter";
  ASSERT_FALSE(ReadTextFile(built).empty()) << built;
  EXPECT_EQ(ReadTextFile(installed), ReadTextFile(built)) << installed;
  if (!QUORVEX_SANITIZED) {
    GameResult ldd = game_.RunProgram("/usr/bin/ldd", game_.dir(), {installed});
    EXPECT_EQ(ldd.exit_status, 0) << ldd.log;
    EXPECT_FALSE(ldd.Contains("asan")) << ldd.log;
    EXPECT_FALSE(ldd.Contains("ubsan")) << ldd.log;
  }
}

TEST_F(InstallTest, InstallsTheGameAndNoEmptyDirectories) {
  EXPECT_TRUE(IsDirectory(prefix_ + "/share/quorvex/data"));
  EXPECT_FALSE(ReadTextFile(prefix_ + "/share/quorvex/data/wrap.lua").empty());
  EXPECT_FALSE(ReadTextFile(prefix_ + "/bin/quorvex").empty());
  // The engine ships no scripts or settings of its own.
  EXPECT_FALSE(IsDirectory(prefix_ + "/share/quorvex/trevik"));
  for (const auto& entry : std::filesystem::recursive_directory_iterator(prefix_)) {
    if (entry.is_directory()) {
      EXPECT_FALSE(std::filesystem::is_empty(entry.path())) << entry.path();
    }
  }
}

// A game without a reporter of its own, run by the installed copy, crashes
// into the installed reporter, which files the report under HOME.
TEST_F(InstallTest, TheInstalledCopyStartsTheInstalledReporter) {
  if (!GameRunner::HaveDisplay()) GTEST_SKIP() << "no X display";
  game_.Write("data/wrap.lua", std::string(kBaseGame) + "error('installed crash')");
  GameResult result = game_.RunProgram(prefix_ + "/bin/quorvex", game_.dir(), {});
  EXPECT_EQ(result.signal, SIGKILL) << result.log;
  EXPECT_TRUE(result.Contains("installed crash")) << result.log;
  int reports = 0;
  std::error_code error;
  for (const auto& entry :
       std::filesystem::directory_iterator(game_.Path(".Quorvex/crash-reports"), error)) {
    EXPECT_NE(ReadTextFile(entry.path()).find("installed crash"), std::string::npos);
    reports++;
  }
  EXPECT_EQ(reports, 1) << result.log;
}

}  // namespace
