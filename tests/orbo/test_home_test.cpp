// The test executables' own home: every test runs with HOME, TMPDIR and the
// cache directories inside one temporary root, and a run that cannot make
// that root stops before any test instead of using the real home.
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

namespace {

std::string Env(const char* name) {
  const char* value = getenv(name);
  return value ? value : "";
}

TEST(TestHomeTest, HomeTempAndCachesLieInTheTestRoot) {
  std::string root = Env("QUORVEX_TEST_ROOT");
  ASSERT_FALSE(root.empty());
  EXPECT_EQ(Env("HOME"), root + "/home");
  EXPECT_EQ(Env("TMPDIR"), root + "/tmp");
  EXPECT_EQ(Env("XDG_CACHE_HOME"), root + "/cache");
  EXPECT_EQ(Env("MESA_SHADER_CACHE_DIR"), root + "/cache/mesa");
  for (const char* dir : {"/home", "/tmp", "/cache"})
    EXPECT_EQ(access((root + dir).c_str(), W_OK), 0) << dir;
}

TEST(TestHomeTest, ARunThatCannotMakeItsRootStops) {
  EXPECT_EXIT(
      {
        unsetenv("QUORVEX_TEST_ROOT");
        setenv("TMPDIR", "/nonexistent/quorvex", 1);
        execl("/proc/self/exe", "test_home_test", "--gtest_filter=TestHomeTest.NeverRuns",
              static_cast<char*>(nullptr));
        _exit(9);
      },
      ::testing::ExitedWithCode(2),
      "TestHome: cannot make /nonexistent/quorvex/quorvex_test_XXXXXX \\(No such file or "
      "directory\\)");
}

// Run only by the test above, in a run that must stop before it.
TEST(TestHomeTest, NeverRuns) {
  if (Env("TMPDIR").rfind("/nonexistent", 0) == 0) FAIL() << "ran with the real home";
}

}  // namespace
