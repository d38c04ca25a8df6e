// Linked into every test executable: the tests run with a home directory,
// a temporary directory and a cache directory of their own, so crash reports
// (under ~/.Quorvex), crash dumps (in TMPDIR) and Mesa's shader cache that
// tests cause never reach the user's home or /tmp, and all of it is removed
// when the run ends. When those directories cannot be made the run ends at
// once: running on with the real home would write into it.
//
// Death tests that re-run the executable inherit the directory through
// QUORVEX_TEST_ROOT and leave its removal to the run that made it.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace {

[[noreturn]] void CannotMake(const std::string& what, const std::string& reason) {
  fprintf(stderr, "TestHome: cannot make %s (%s); the tests do not run with the real home\n",
          what.c_str(), reason.c_str());
  exit(2);
}

class TestHome : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* inherited = getenv("QUORVEX_TEST_ROOT");
    if (inherited && *inherited) return;
    const char* tmpdir = getenv("TMPDIR");
    std::string pattern = std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/quorvex_test_XXXXXX";
    const std::string asked = pattern;  // mkdtemp changes the pattern even when it fails
    if (!mkdtemp(pattern.data())) CannotMake(asked, strerror(errno));
    root_ = pattern;
    for (const char* sub : {"/home", "/tmp", "/cache"}) {
      std::error_code error;
      std::filesystem::create_directories(root_ + sub, error);
      if (error) CannotMake(root_ + sub, error.message());
    }
    setenv("QUORVEX_TEST_ROOT", root_.c_str(), 1);
    setenv("HOME", (root_ + "/home").c_str(), 1);
    setenv("TMPDIR", (root_ + "/tmp").c_str(), 1);
    // Mesa finds its shader cache from these, not from HOME (it asks the
    // password database for the home directory).
    setenv("XDG_CACHE_HOME", (root_ + "/cache").c_str(), 1);
    setenv("MESA_SHADER_CACHE_DIR", (root_ + "/cache/mesa").c_str(), 1);
    setenv("MESA_GLSL_CACHE_DIR", (root_ + "/cache/mesa").c_str(), 1);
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
