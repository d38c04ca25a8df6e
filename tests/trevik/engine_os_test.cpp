// The engine's OS services (trevik/os): paths, temporary files, memory use,
// the executable's path, raw stack traces and the SIGSEGV handler.
#include "trevik/os.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/support/CheckDeath.h"
#include "trevik/args.h"
#include "trevik/debug.h"

// The stack-trace tests switch this flag on to have addresses resolved to source lines.
DECLARE_bool(addr2line);

namespace {

using ::testing::KilledBySignal;

// Sets or unsets HOME for one scope.
class HomeOverride {
 public:
  // The constructor keeps whether HOME was set and its value, so the destructor restores it
  // exactly, leaving it unset if it was unset. A null value unsets HOME for the scope.
  explicit HomeOverride(const char* value) {
    const char* old = getenv("HOME");
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value) {
      setenv("HOME", value, 1);
    } else {
      unsetenv("HOME");
    }
  }
  ~HomeOverride() {
    if (had_) {
      setenv("HOME", old_.c_str(), 1);
    } else {
      unsetenv("HOME");
    }
  }

 private:
  bool had_;
  std::string old_;
};

int CountOccurrences(const std::string& text, const std::string& what) {
  int count = 0;
  // The search resumes one past each match's start, so overlapping matches are counted too.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// Calls dumpStackTrace `depth` frames down and returns what it logged.
__attribute__((noinline)) std::string TraceFromDepth(int depth) {
  // Each level adds one real frame, because the function is noinline, so depth sets how far below
  // the test dumpStackTrace runs.
  if (depth > 0) {
    std::string result = TraceFromDepth(depth - 1);
    asm volatile("" ::: "memory");  // keeps the call from becoming a jump
    return result;
  }
  ::testing::internal::CaptureStderr();
  dumpStackTrace();
  return ::testing::internal::GetCapturedStderr();
}

// The test code never sets this pointer. RecurseForever's condition therefore stays true, and
// writing through it faults.
volatile int* gNullPointer = nullptr;

// An address that faults when written: a page with no access rights.
volatile int* InaccessiblePage() {
  void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // If mmap fails the result is null, and writing through null faults as well.
  return page == MAP_FAILED ? nullptr : (volatile int*)page;
}

__attribute__((noinline)) int RecurseForever(int n) {
  // The 256-byte volatile pad makes every frame large, so the stack runs out sooner. Adding pad[0]
  // after the call leaves work to do once the call returns.
  volatile char pad[256];
  pad[0] = (char)n;
  if (gNullPointer == nullptr) return RecurseForever(n + 1) + pad[0];
  return 0;
}

// set_exename records the executable's path. addr2line resolution and exesize both need it.
void RecordExename() {
  int argc = 1;
  const char* args[] = {"engine_os_test", nullptr};
  const char** argv = args;
  set_exename(&argc, &argv);
}

// Being noinline, this function shows as its own frame for addr2line to name.
__attribute__((noinline)) void FailHereForTheTrace() { CHECK(0); }

TEST(SignalDeathTest, SegmentationFaultTakesTheFailurePathWithoutRawTrace) {
  // The log goes straight from "End of stack" to crash1, so no raw trace lines are printed for a
  // fault taken by the handler.
  EXPECT_EXIT(
      {
        SignalHandler::Install();
        *InaccessiblePage() = 1;
      },
      KilledBySignal(SIGKILL), "Error at trevik/os.cpp:[0-9]+ - 0\n.*End of stack\n\n[^\n]*\\] crash1\n");
}

// A fault once the address space is used up (a library that used a failed
// allocation's null pointer) says "Out of memory" on the line before
// "Error at"; an ordinary fault does not (the test above).
TEST(SignalDeathTest, FaultWithMemoryExhaustedSaysOutOfMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "address-space limits and the address sanitizer do not mix";
#endif
  // The child caps its address space at current use plus 64 MiB, for example 200 MiB in use gives
  // a 264 MiB cap. It then maps 1 MiB regions until mmap fails, and writes through null. If setup
  // fails, the child exits with 3 or 4 instead of SIGKILL, so the test fails rather than passing
  // by accident.
  EXPECT_EXIT(
      {
        SignalHandler::Install();
        FILE* statm = fopen("/proc/self/statm", "r");
        long pages = 0;
        if (statm == nullptr || fscanf(statm, "%ld", &pages) != 1) _exit(3);
        fclose(statm);
        size_t used = static_cast<size_t>(pages) * sysconf(_SC_PAGESIZE);
        struct rlimit limit;
        limit.rlim_cur = limit.rlim_max = used + (64 << 20);
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(4);
        while (mmap(nullptr, 1 << 20, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) !=
               MAP_FAILED) {
        }
        *gNullPointer = 1;
      },
      KilledBySignal(SIGKILL),
      "\\] Out of memory: [^\n]*\n\n?\\[[^\n]*\\] Error at trevik/os.cpp:[0-9]+ - 0\n");
}

// A library's failed assertion aborts: that too is the engine's failure path.
TEST(SignalDeathTest, AbortTakesTheFailurePath) {
  // abort() raises SIGABRT, which the installed handler turns into the same report as a fault.
  EXPECT_EXIT(
      {
        SignalHandler::Install();
        abort();
      },
      KilledBySignal(SIGKILL),
      "Error at trevik/os.cpp:[0-9]+ - 0\n.*End of stack\n\n[^\n]*\\] crash1\n");
}

TEST(SignalDeathTest, StackOverflowIsReportedToo) {
  // Unbounded recursion overflows the stack, and the handler must still produce the full report.
  EXPECT_EXIT(
      {
        SignalHandler::Install();
        RecurseForever(0);
      },
      KilledBySignal(SIGKILL), "Error at trevik/os.cpp:[0-9]+ - 0\n.*End of stack\n.*crash1\n");
}

TEST(StackTraceDeathTest, Addr2lineResolvesPositionIndependentAddresses) {
  // With the flag set and the name recorded, each trace line reads "file:line - function", and the
  // failing function appears among them.
  EXPECT_EXIT(
      {
        FLAGS_addr2line = true;
        RecordExename();
        FailHereForTheTrace();
      },
      KilledBySignal(SIGKILL),
      "Stacktracing \\(inlined\\)\n.*\\]   [^\n]*engine_os_test.cpp:[0-9]+[^\n]* - "
      "[^\n]*FailHereForTheTrace\\(\\)\n.*crash1\n");
}

TEST(StackTraceDeathTest, MissingToolEndsTheTraceWithOneLine) {
  // Once PATH names only a missing directory, addr2line cannot be started. The whole trace is then
  // the single line shown, followed directly by crash1.
  EXPECT_EXIT(
      {
        FLAGS_addr2line = true;
        setenv("PATH", "/nonexistent", 1);
        CHECK(0);
      },
      KilledBySignal(SIGKILL), "Couldn't call addr2line\n\n[^\n]*\\] crash1\n");
}

TEST(StackTraceTest, AtMost19AddressesNearestFirst) {
  // A trace taken near the top of the test stack shows between 3 and 18 frames. Forty extra frames
  // push it past the cap, giving exactly 19.
  std::string shallow = TraceFromDepth(0);
  EXPECT_NE(shallow.find("Stacktracing (inlined)\n"), std::string::npos);
  int shallow_lines = CountOccurrences(shallow, "]   ");
  EXPECT_GE(shallow_lines, 3);
  EXPECT_LT(shallow_lines, 19);
  EXPECT_EQ(CountOccurrences(TraceFromDepth(40), "]   "), 19);

  FLAGS_addr2line = true;
  RecordExename();
  // Thirty levels of recursion fill all 19 resolved lines with TraceFromDepth frames. Resetting
  // the flag keeps later tests unresolved.
  std::string resolved = TraceFromDepth(30);
  FLAGS_addr2line = false;
  EXPECT_EQ(CountOccurrences(resolved, "TraceFromDepth"), 19) << resolved;
  size_t first = resolved.find("]   ");
  ASSERT_NE(first, std::string::npos);
  // Frames come nearest first, so the first line already names this test's source file.
  EXPECT_NE(resolved.find("engine_os_test.cpp:", first), std::string::npos);
}

TEST(ExecutableTest, NameAndSize) {
  int argc = 1;
  const char* args[] = {"no-such-program", nullptr};
  const char** argv = args;
  set_exename(&argc, &argv);
  char target[4096];
  // readlink does not null-terminate. The buffer leaves a spare byte, and the string is built from
  // n.
  ssize_t n = readlink("/proc/self/exe", target, sizeof(target) - 1);
  ASSERT_GT(n, 0);
  EXPECT_EQ(exename(), std::string(target, n));
  struct stat st;
  ASSERT_EQ(stat(exename().c_str(), &st), 0);
  EXPECT_EQ(exesize(), (int64)st.st_size);
}

TEST(ExecutableDeathTest, SizeBeforeNameIsFatal) {
  // The DeathTest suite name makes gtest run this suite before the others, so no earlier test has
  // recorded a name, and exesize fails the engine check.
  EXPECT_CHECK_FAILURE(exesize(), "loc_exename.size()");
}

TEST(PathsTest, ConfigAndDesktopFollowHome) {
  // The config directory is HOME plus "/.Quorvex/", and the desktop is HOME plus "/Desktop/".
  HomeOverride home("/Users/a");
  EXPECT_EQ(getConfigDirectory(), "/Users/a/.Quorvex/");
  EXPECT_EQ(getDesktopDirectory(), "/Users/a/Desktop/");
}

TEST(PathsTest, UnsetOrEmptyHomeFallsBackToThePasswordDatabase) {
  // Whether HOME is unset or empty, getConfigDirectory uses the home directory from the password
  // database.
  struct passwd* pw = getpwuid(getuid());
  ASSERT_NE(pw, nullptr);
  std::string expected = std::string(pw->pw_dir) + "/.Quorvex/";
  {
    HomeOverride home(nullptr);
    EXPECT_EQ(getConfigDirectory(), expected);
  }
  {
    HomeOverride home("");
    EXPECT_EQ(getConfigDirectory(), expected);
  }
}

TEST(PathsTest, MakeConfigDirectoryCreatesParents) {
  char base[] = "/tmp/quorvex-os-test-XXXXXX";
  ASSERT_NE(mkdtemp(base), nullptr);
  // The doubled slash and two missing levels show that the function creates every parent and
  // accepts such a path.
  std::string home = std::string(base) + "/deep//home";
  HomeOverride override_home(home.c_str());
  makeConfigDirectory();
  makeConfigDirectory();  // existing directories are fine
  struct stat st;
  ASSERT_EQ(stat((home + "/.Quorvex").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // The directory is private to its owner.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // rmdir removes only empty directories, so cleanup goes from the deepest level up.
  rmdir((home + "/.Quorvex").c_str());
  rmdir(home.c_str());
  rmdir((std::string(base) + "/deep").c_str());
  rmdir(base);
}

// In TMPDIR when it is set (the tests set it), else in /tmp.
TEST(TempFileTest, UniquePrivateEmptyFiles) {
  const char* tmpdir = getenv("TMPDIR");
  // The test saves TMPDIR so it can be restored after the /tmp case.
  std::string saved = tmpdir ? tmpdir : "";
  unsetenv("TMPDIR");
  std::string in_tmp = getTempFilename();
  // The 19 characters are "/tmp/quorvex-" (13) plus 6 generated characters.
  ASSERT_EQ(in_tmp.size(), 19u) << in_tmp;
  EXPECT_EQ(in_tmp.rfind("/tmp/quorvex-", 0), 0u) << in_tmp;
  unlink(in_tmp.c_str());
  if (tmpdir) setenv("TMPDIR", saved.c_str(), 1);
  std::string a = getTempFilename();
  std::string b = getTempFilename();
  ASSERT_FALSE(a.empty());
  EXPECT_NE(a, b);
  // An empty TMPDIR counts as unset and falls back to /tmp.
  std::string dir = tmpdir && *tmpdir ? saved : "/tmp";
  EXPECT_EQ(a.rfind(dir + "/quorvex-", 0), 0u);
  EXPECT_EQ(a.size(), dir.size() + std::string("/quorvex-XXXXXX").size());
  struct stat st;
  // Each name is already created as an empty regular file with mode 0600; the two calls must give
  // different names.
  ASSERT_EQ(lstat(a.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 0);
  unlink(a.c_str());
  unlink(b.c_str());
}

TEST(MemoryTest, ReportsResidentSize) {
  int64 before = memory_usage();
  EXPECT_GT(before, 0);
  const size_t size = 64 << 20;
  std::vector<char> block(size);
  // Writing every byte makes all 64 MiB resident. Growth of more than half of that is required,
  // and the last check keeps the block in use after the measurement.
  memset(block.data(), 1, size);
  int64 after = memory_usage();
  EXPECT_GT(after - before, (int64)(size / 2));
  EXPECT_EQ(block[size - 1], 1);
}

}  // namespace
