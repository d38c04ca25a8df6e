// Linked into every test executable: the tests run with a home directory
// and a temporary directory of their own, so crash reports (under
// ~/.Quorvex) and crash dumps (in TMPDIR) that tests cause never reach the
// user's home or /tmp, and all of it is removed when the run ends.
//
// Death tests that re-run the executable inherit the directory through
// QUORVEX_TEST_ROOT and leave its removal to the run that made it.
#include <stdlib.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace {

class TestHome : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* inherited = getenv("QUORVEX_TEST_ROOT");
    if (inherited && *inherited) return;
    char pattern[] = "/tmp/quorvex_test_XXXXXX";
    if (!mkdtemp(pattern)) return;
    root_ = pattern;
    std::filesystem::create_directories(root_ + "/home");
    std::filesystem::create_directories(root_ + "/tmp");
    setenv("QUORVEX_TEST_ROOT", root_.c_str(), 1);
    setenv("HOME", (root_ + "/home").c_str(), 1);
    setenv("TMPDIR", (root_ + "/tmp").c_str(), 1);
    // No test plays through the machine's own sound device: a run gives the
    // same results with or without a sound card, and stays quiet. Tests
    // that listen name their own output (OpenAL Soft's wave writer).
    if (!getenv("ALSOFT_CONF") && !getenv("ALSOFT_DRIVERS")) setenv("ALSOFT_DRIVERS", "none", 1);
  }
  void TearDown() override {
    if (root_.empty()) return;
    std::error_code error;
    std::filesystem::remove_all(root_, error);
  }

 private:
  std::string root_;
};

::testing::Environment* const kTestHome = ::testing::AddGlobalTestEnvironment(new TestHome);

}  // namespace
