// Flags: registration, canonical names, the settings file, the command line,
// argument removal, post-parse hooks and initters.
#include "trevik/args.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "tests/support/CheckDeath.h"

DEFINE_bool(test_switch, false, "A test switch");
DEFINE_bool(nobody, false, "Cannot be named: no is taken as negation");
DEFINE_string(test_name, "dflt", "A test text");
DEFINE_int(test_count, 5, "A test count");
DEFINE_float(test_ratio, 1.5f, "A test ratio");
DECLARE_bool(report);
DECLARE_bool(addr2line);

namespace {

// What the hook saw when it ran, and the order of the test initters.
int gCountSeenByHook = -1;
std::vector<int> gInitterOrder;

void RecordCount(int* count) { gCountSeenByHook = *count; }
ARGS_Massager count_massager(&FLAGS_test_count, &RecordCount);

void InitterA(int*, const char***) { gInitterOrder.push_back(-50); }
void InitterB(int*, const char***) { gInitterOrder.push_back(10); }
void InitterC(int*, const char***) { gInitterOrder.push_back(11); }
InitterRegister initter_b(&InitterB, 10);
InitterRegister initter_a(&InitterA, -50);
InitterRegister initter_c(&InitterC, 10);  // priority taken: ignored

// A temporary settings file.
class SettingsFile {
 public:
  explicit SettingsFile(const std::string& text) {
    // mkstemp replaces the XXXXXX with a unique suffix and creates the file. The descriptor is
    // closed because the text is written by reopening the path through ofstream.
    char name[] = "/tmp/quorvex-args-test-XXXXXX";
    int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    if (fd >= 0) close(fd);
    path_ = name;
    std::ofstream(path_) << text;
  }
  // Removes the file when the object goes out of scope, so each test leaves nothing behind in
  // /tmp.
  ~SettingsFile() { unlink(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Parses args (after a program name) with the given settings file; returns
// the arguments left over.
std::vector<std::string> Parse(std::vector<std::string> args, const std::string& file = "") {
  // The program name becomes argv[0]. initFlags skips it, which is why the leftovers are collected
  // from index 1.
  args.insert(args.begin(), "prog");
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  // The vector is null-terminated like main's argv, and argc does not count the terminator. After
  // removing consumed flags, initFlags must still leave a null at p[argc].
  argv.push_back(nullptr);
  int argc = (int)args.size();
  const char** p = argv.data();
  // Each call resets every flag to its default before applying the file and then the command line.
  // So earlier tests' values never leak into later ones.
  initFlags(&argc, &p, 0, file);
  EXPECT_EQ(p[argc], nullptr);
  std::vector<std::string> left;
  for (int i = 1; i < argc; ++i) left.push_back(p[i]);
  FLAGS_report = false;  // never let later failures write dumps
  return left;
}

// Runs first: before parsing every flag holds zero, whatever its default.
TEST(FlagsTest, ZeroUntilParsed) {
  EXPECT_FALSE(FLAGS_report);
  EXPECT_EQ(FLAGS_test_count, 0);
  EXPECT_EQ(FLAGS_test_name, "");
}

TEST(FlagsTest, DefaultsAndCanonicalNames) {
  Parse({});
  EXPECT_EQ(FLAGS_test_name, "dflt");
  EXPECT_EQ(FLAGS_test_count, 5);
  EXPECT_FLOAT_EQ(FLAGS_test_ratio, 1.5f);
  EXPECT_EQ(FLAGS_test_switch_OVERRIDDEN, kFlagFromDefault);
  // canonize lowercases and drops '-', '_' and digits, so "Window-Width_2" becomes "windowwidth".
  // That is why "--AddrLine" and "--addr-2-line" both reach addr2line, whose canonical name is
  // "addrline".
  EXPECT_EQ(canonize("Window-Width_2"), "windowwidth");
  for (const char* arg : {"--addr2line", "--AddrLine", "--addr-2-line"}) {
    Parse({});
    EXPECT_FALSE(FLAGS_addr2line);
    Parse({arg});
    EXPECT_TRUE(FLAGS_addr2line) << arg;
    EXPECT_EQ(FLAGS_addr2line_OVERRIDDEN, kFlagFromCommandLine);
  }
  // Descriptions are keyed by canonical name, not by the name given to DEFINE_*.
  std::map<std::string, std::string> d = getFlagDescriptions();
  EXPECT_EQ(d["addrline"], "Call addr2line for stack traces");
  EXPECT_EQ(d["report"], "Attempt to report errors");
  EXPECT_EQ(d["testswitch"], "A test switch");
}

TEST(FlagsTest, BooleanForms) {
  struct Case {
    std::vector<std::string> args;
    bool value;
  } cases[] = {
      {{"--testswitch"}, true},        {{"--test_switch=true"}, true},
      {{"--testswitch=false"}, false}, {{"--notestswitch"}, false},
      {{"--NoTestSwitch"}, false},     {{"--testswitch", "--notestswitch"}, false},
  };
  for (const Case& c : cases) {
    // The switch is turned on first, so a false result proves the case turned it off rather than
    // leaving the default.
    Parse({"--testswitch"});
    Parse(c.args);
    EXPECT_EQ(FLAGS_test_switch, c.value) << c.args[0];
  }
  // Both negation forms of report must parse without a check failure.
  Parse({"--noreport"});
  Parse({"--report=false"});
}

TEST(FlagsTest, TypedValues) {
  // The value is everything after the first '=', so "a b=c" keeps its space and second '='. The
  // count takes only its leading digits: "12abc" gives 12.
  Parse({"--test-name=a b=c", "--testcount=12abc", "--testratio=2.25"});
  EXPECT_EQ(FLAGS_test_name, "a b=c");
  EXPECT_EQ(FLAGS_test_count, 12);
  EXPECT_FLOAT_EQ(FLAGS_test_ratio, 2.25f);
  // With no leading digits, or an empty value, the numbers read 0 and the text becomes empty.
  Parse({"--testcount=x", "--testratio=", "--testname="});
  EXPECT_EQ(FLAGS_test_count, 0);
  EXPECT_EQ(FLAGS_test_ratio, 0.f);
  EXPECT_EQ(FLAGS_test_name, "");
  // The hook sees 0, not the default 5, because it ran after "x" had already been applied.
  EXPECT_EQ(gCountSeenByHook, 0);  // hooks run after every entry is applied
}

TEST(FlagsTest, FlagsStopAtFirstOtherArgument) {
  // Parsing stops at "file". The later "--testcount=3" is left in argv unapplied, so test_count
  // stays at its default 5.
  std::vector<std::string> left = Parse({"--testswitch", "file", "--testcount=3"});
  EXPECT_TRUE(FLAGS_test_switch);
  EXPECT_EQ(FLAGS_test_count, 5);
  EXPECT_EQ(left, (std::vector<std::string>{"file", "--testcount=3"}));
  EXPECT_EQ(Parse({"a", "b"}), (std::vector<std::string>{"a", "b"}));
}

TEST(FlagsTest, SettingsFileThenCommandLine) {
  // The file holds one entry per line without dashes. '#' starts a comment, and blank or
  // whitespace-only lines are skipped. Later lines override earlier ones, so testcount ends at 8.
  SettingsFile file("# settings\n\n   \t # only a comment\ntestswitch # on\ntestcount=7\ntestcount=8\n"
                    "testname=from file\n");
  Parse({}, file.path());
  EXPECT_TRUE(FLAGS_test_switch);
  EXPECT_EQ(FLAGS_test_switch_OVERRIDDEN, kFlagFromFile);
  EXPECT_EQ(FLAGS_test_count, 8);
  EXPECT_EQ(FLAGS_test_name, "from file");
  // The command line is applied after the file, and its last value wins (2). The _OVERRIDDEN
  // source is tracked per flag, so test_name still reports the file.
  Parse({"--testcount=1", "--testcount=2"}, file.path());
  EXPECT_EQ(FLAGS_test_count, 2);
  EXPECT_EQ(FLAGS_test_count_OVERRIDDEN, kFlagFromCommandLine);
  EXPECT_EQ(FLAGS_test_name_OVERRIDDEN, kFlagFromFile);
  Parse({}, "/nonexistent/settings");  // a missing file is fine
  EXPECT_EQ(FLAGS_test_count, 5);
}

TEST(FlagsTest, InittersRunInPriorityOrder) {
  gInitterOrder.clear();
  // An empty settings path means initProgram reads no file.
  setInitFlagFile("");
  const char* args[] = {"prog", "--testcount=9", "rest", nullptr};
  int argc = 3;
  const char** argv = args;
  // initProgram runs the registered initters in ascending priority and parses the flags. Consumed
  // arguments are removed, so argc drops from 3 to 2 and the terminator moves to argv[2].
  initProgram(&argc, &argv);
  FLAGS_report = false;
  EXPECT_EQ(gInitterOrder, (std::vector<int>{-50, 10}));
  EXPECT_EQ(FLAGS_test_count, 9);
  EXPECT_EQ(argc, 2);
  EXPECT_STREQ(argv[1], "rest");
  EXPECT_EQ(argv[2], nullptr);
  // Besides the test initters, the registry holds entries at priorities -100 and 0.
  EXPECT_EQ(getFuncs().count(-100), 1u);
  EXPECT_EQ(getFuncs().count(0), 1u);
}

// Each case leads with --noreport so the failure writes no report. The second argument is the
// malformed one, and the expected text is the check it trips.
TEST(FlagsDeathTest, MalformedEntriesStop) {
  struct Case {
    std::vector<std::string> args;
    const char* check;
  } cases[] = {
      {{"--noreport", "--report=no"}, "!eq || string(eq) == \"true\" || string(eq) == \"false\""},
      {{"--noreport", "--noreport=true"}, "!eq || !isBoolNo"},
      {{"--noreport", "--testname"}, "!isBoolNo && eq"},
      {{"--noreport", "--notestcount=3"}, "!isBoolNo && eq"},
      {{"--noreport", "--testratio"}, "!isBoolNo && eq"},
  };
  for (const Case& c : cases) EXPECT_CHECK_FAILURE(Parse(c.args), c.check) << c.args[1];
  // An unknown flag is named by its canonical remainder, followed by a CHECK(0) failure that ends
  // in SIGKILL.
  EXPECT_EXIT(Parse({"--noreport", "--bogus=1"}), ::testing::KilledBySignal(SIGKILL),
              "Invalid commandline argument bogus=1\n.*" + CheckFailureRegex("0"));
  // "no" is always negation: the flag nobody is looked up as "body".
  EXPECT_EXIT(Parse({"--noreport", "--nobody"}), ::testing::KilledBySignal(SIGKILL),
              "Invalid commandline argument body\n.*" + CheckFailureRegex("0"));
}

TEST(FlagsDeathTest, SettingsValuesAreNotTrimmed) {
  // The key matches despite the spaces, but the value " false" keeps its leading space and fails
  // the true/false check.
  SettingsFile file("noreport\nreport = false\n");
  EXPECT_CHECK_FAILURE(Parse({}, file.path()),
                       "!eq || string(eq) == \"true\" || string(eq) == \"false\"");
}

}  // namespace
