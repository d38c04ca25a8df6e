// Third-party test files (image suites, fonts) kept beside the project in
// ../shared/testdata, never copied into it. Tests that need them carry
// "SharedData" in their suite name: CMake runs those as a ctest entry of
// their own, reported as skipped when the files are absent.
#ifndef TESTS_SUPPORT_SHAREDTESTDATA_H
#define TESTS_SUPPORT_SHAREDTESTDATA_H

#include <sys/stat.h>

#include <string>

// The shared test data directory, without a trailing slash.
inline std::string SharedTestDataDir() { return QUORVEX_SOURCE_DIR "/../shared/testdata"; }

// Skips the test (with the text ctest looks for) when folder, relative to the
// shared test data directory, is absent.
#define SKIP_WITHOUT_SHARED_TESTDATA(folder)                         \
  do {                                                               \
    struct stat shared_info_;                                        \
    std::string shared_path_ = SharedTestDataDir() + "/" + (folder); \
    if (stat(shared_path_.c_str(), &shared_info_) != 0)              \
      GTEST_SKIP() << "no shared test data at " << shared_path_;     \
  } while (0)

#endif  // TESTS_SUPPORT_SHAREDTESTDATA_H
