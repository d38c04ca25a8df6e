// What the failure path leaves behind, read back by tests: the crash dump a
// run's log names, the dumps written into a directory, and the crash reports
// the reporter filed. Each is removed once read, so runs do not pile up files.
#ifndef TESTS_SUPPORT_CRASHLOGS_H
#define TESTS_SUPPORT_CRASHLOGS_H

#include <string>
#include <vector>

#include "tests/support/GameRunner.h"

// The dump named by the log's "Wrote debug dump to <path>" line, read and
// removed; empty when the log names none.
std::string TakeDump(const std::string& log);
inline std::string TakeDump(const GameResult& result) { return TakeDump(result.log); }

// The crash dumps ("quorvex-*") in dir, oldest name first, read and removed;
// for death tests whose child wrote its dump into a directory of the test's.
std::vector<std::string> TakeDumpsIn(const std::string& dir);

// The crash reports the reporter filed for this game (its HOME is the game
// directory), oldest first; each is removed with its dump once read.
std::vector<std::string> TakeReports(const GameRunner& game);

#endif  // TESTS_SUPPORT_CRASHLOGS_H
