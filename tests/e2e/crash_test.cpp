// End to end: the real executable's flag handling, help listing and failure
// path, with its crash dump and the reporter's saved report.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/GameRunner.h"

namespace {

// The text after prefix up to the end of its line, or "" when absent.
std::string AfterOnLine(const std::string& text, const std::string& prefix) {
  size_t at = text.find(prefix);
  if (at == std::string::npos) return "";
  at += prefix.size();
  return text.substr(at, text.find('\n', at) - at);
}

// A game directory the engine keeps as its working directory (it has a boot
// script), so "trevik/settings" is taken from there. It has no reporter of
// its own: the runtime's, in the build directory beside the executable,
// files the reports. The flags end every run here before the scripts would boot.
const std::string kRuntimeReporter =
    std::filesystem::path(QUORVEX_EXE).parent_path().string() + "/data/reporter";

class TestGame : public GameRunner {
 public:
  TestGame() { Write("data/wrap.lua", "-- never booted by these tests\n"); }
};

// Checks that the texts appear in this order.
void ExpectInOrder(const GameResult& result, const std::vector<std::string>& texts) {
  size_t at = 0;
  for (const std::string& text : texts) {
    size_t found = result.Find(text, at);
    ASSERT_NE(found, std::string::npos) << "missing in order: " << text << "\n" << result.log;
    at = found + text.size();
  }
}

TEST(CrashTest, HelpListsFlagsAndExits) {
  TestGame game;
  GameResult result = game.Run({"--help"});
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 0) << result.log;
  ExpectInOrder(result,
                {"note: CLI help does not really exist in any meaningful enduser fashion, sorry, "
                 "but that's OK 'cause there aren't really any usable enduser parameters\n",
                 "\naddrline: Call addr2line for stack traces\n", "\nhelp: Get help\n",
                 "\nreport: Attempt to report errors\n"});
  EXPECT_FALSE(std::filesystem::exists(game.Path(".Quorvex")));
}

TEST(CrashTest, BadFlagWritesDumpAndReporterSavesIt) {
  TestGame game;
  GameResult result = game.Run({"--bogus", "--report"});
  EXPECT_EQ(result.signal, SIGKILL) << result.log;
  std::string dump_path = AfterOnLine(result.log, "Wrote debug dump to ");
  std::string exe_size = std::to_string(std::filesystem::file_size(QUORVEX_EXE));
  ExpectInOrder(result, {"Invalid commandline argument bogus\n", "Error at ",
                         "args.cpp:", " - 0\n", "End of stack\n", "Stacktracing (inlined)\n",
                         "Wrote debug dump to " + DumpPrefix(), "PARAMETERS\n", "] " + kRuntimeReporter + "\n",
                         "] quorvex\n", "] " + dump_path + "\n", "] quorvex-1.0-linux\n",
                         "args.cpp\n", "] " + exe_size + "\n", "crash1\n"});
  EXPECT_TRUE(result.Contains("trying to execv\n"));
  EXPECT_FALSE(result.Contains("crash2"));

  ASSERT_EQ(dump_path.size(), DumpPrefix().size() + 6);
  struct stat st;
  ASSERT_EQ(lstat(dump_path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string dump = ReadTextFile(dump_path);
  EXPECT_NE(dump.find("] Invalid commandline argument bogus\n"), std::string::npos);
  EXPECT_NE(dump.find("] End of stack\n"), std::string::npos);
  EXPECT_EQ(dump.find("\n\n"), std::string::npos);  // one newline per entry
  EXPECT_EQ(dump.find("Wrote debug dump"), std::string::npos);

  // The reporter outlives the engine; its line arrives on the same output.
  std::string report_path = AfterOnLine(result.log, "Crash report saved to ");
  ASSERT_FALSE(report_path.empty()) << result.log;
  EXPECT_EQ(report_path.rfind(game.dir() + "/.Quorvex/crash-reports/quorvex-", 0), 0u);
  ASSERT_EQ(lstat(report_path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string report = ReadTextFile(report_path);
  EXPECT_NE(report.find("Build: quorvex-1.0-linux\n"), std::string::npos);
  EXPECT_NE(report.find("args.cpp:"), std::string::npos);
  EXPECT_NE(report.find("Executable size: " + exe_size + " bytes\n"), std::string::npos);
  EXPECT_NE(report.find("Time: "), std::string::npos);
  EXPECT_NE(report.find(dump), std::string::npos);
  unlink(dump_path.c_str());
}

TEST(CrashTest, NoReportWritesNothingAndStartsNothing) {
  TestGame game;
  GameResult result = game.Run({"--noreport", "--bogus"});
  EXPECT_EQ(result.signal, SIGKILL);
  ExpectInOrder(result, {"Invalid commandline argument bogus\n", "End of stack\n", "crash1\n"});
  EXPECT_FALSE(result.Contains("Wrote debug dump"));
  EXPECT_FALSE(result.Contains("PARAMETERS"));
  EXPECT_FALSE(std::filesystem::exists(game.Path(".Quorvex")));
}

TEST(CrashTest, SettingsFileIsReadAndCheckedLikeTheCommandLine) {
  TestGame game;
  game.Write("trevik/settings", "# quiet\n\n   # only a comment\nnoreport\nhelp # listing\n");
  GameResult help = game.Run();
  EXPECT_EQ(help.exit_status, 0) << help.log;
  EXPECT_TRUE(help.Contains("\nreport: Attempt to report errors\n"));

  game.Write("trevik/settings", "noreport\nreport = false\n");
  GameResult bad = game.Run();
  EXPECT_EQ(bad.signal, SIGKILL);
  EXPECT_TRUE(bad.Contains(
      " - !eq || string(eq) == \"true\" || string(eq) == \"false\"\n"))
      << bad.log;

  game.Write("trevik/settings", "noreport\n");
  GameResult negated = game.Run({"--noreport=true"});
  EXPECT_EQ(negated.signal, SIGKILL);
  EXPECT_TRUE(negated.Contains(" - !eq || !isBoolNo\n")) << negated.log;
  EXPECT_FALSE(negated.Contains("Wrote debug dump"));
}

// A copy of the executable with no reporter beside it, in the game's nor in
// the runtime's place: the dump is still written, the failed start is logged
// once, and nothing but the engine itself runs the rest of the failure path.
TEST(CrashTest, MissingReporterStillWritesTheDump) {
  TestGame game;
  std::filesystem::create_directories(game.Path("bin"));
  std::filesystem::copy_file(QUORVEX_EXE, game.Path("bin/quorvex"));
  GameResult result = game.RunProgram(game.Path("bin/quorvex"), game.dir(), {"--bogus"});
  EXPECT_EQ(result.signal, SIGKILL);
  std::string dump_path = AfterOnLine(result.log, "Wrote debug dump to ");
  ASSERT_FALSE(dump_path.empty()) << result.log;
  EXPECT_TRUE(std::filesystem::exists(dump_path));
  ExpectInOrder(result, {"] data/reporter\n", "trying to execv\n", "execv failed :(", "crash1\n"});
  for (const char* once : {"execv failed", "crash1", "End of stack"}) {
    size_t first = result.Find(once);
    EXPECT_EQ(result.Find(once, first + 1), std::string::npos) << once << "\n" << result.log;
  }
  EXPECT_FALSE(result.Contains("Crash report saved"));
  unlink(dump_path.c_str());
}

// The default font: the game's own (in its directory or data/), else the
// runtime's; a copy of the executable with no font beside it and a game
// without one stops at the check "font".
TEST(CrashTest, TheDefaultFontComesFromTheGameOrTheRuntime) {
  if (!GameRunner::HaveDisplay()) GTEST_SKIP() << "no X display";
  TestGame game;
  game.Write("data/wrap.lua", std::string(kBaseGame) + "TriggerExit()");
  std::filesystem::create_directories(game.Path("bin"));
  std::filesystem::copy_file(QUORVEX_EXE, game.Path("bin/quorvex"));
  GameResult without = game.RunProgram(game.Path("bin/quorvex"), game.dir(), {"--noreport"});
  EXPECT_EQ(without.signal, SIGKILL) << without.log;
  EXPECT_TRUE(without.Contains(" - font\n")) << without.log;

  std::filesystem::create_symlink(std::string(QUORVEX_SOURCE_DIR) + "/data/Vorid.ttf",
                                  game.Path("data/Vorid.ttf"));
  GameResult own = game.RunProgram(game.Path("bin/quorvex"), game.dir(), {});
  EXPECT_EQ(own.exit_status, 0) << own.log;

  std::filesystem::remove(game.Path("data/Vorid.ttf"));
  GameResult runtime = game.Run();  // build/quorvex: the repository's data/ is beside it
  EXPECT_EQ(runtime.exit_status, 0) << runtime.log;
}

}  // namespace
