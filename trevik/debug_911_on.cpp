// Crash dump and reporter hand-off.
//
// The dump is created with mkstemp (exclusive, mode 0600) and written through
// the descriptor it returns, so nothing in /tmp is ever reopened by name.
// The reporter runs as a child that outlives the engine, which kills itself
// right after starting it.
#include "trevik/debug_911_on.h"

#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "trevik/args.h"
#include "trevik/debug.h"
#include "trevik/os.h"
#include "trevik/version.h"

using std::string;
using std::vector;

DEFINE_bool(report, true, "Attempt to report errors");

extern char** environ;

namespace {

// Set by setFailureSummary: where a script failed and what it said.
string gSummaryFile;
int gSummaryLine = 0;
string gSummary;

bool WriteAll(int fd, const char* data, size_t size) {
  size_t written = 0;
  while (written < size) {
    ssize_t n = write(fd, data + written, size - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += n;
  }
  return true;
}

}  // namespace

// Runs in the failure path, maybe with memory exhausted: the lines go out
// through one fixed buffer.
string writeDebug() {
  string name;
  int fd = makeTempFile(&name);
  if (fd < 0) return string();

  static char buffer[65536];
  size_t used = 0;
  bool ok = true;
  auto put = [&](const char* data, size_t size) {
    while (size > 0) {
      if (used == sizeof buffer) {
        ok = ok && WriteAll(fd, buffer, used);
        used = 0;
      }
      size_t n = std::min(size, sizeof buffer - used);
      memcpy(buffer + used, data, n);
      used += n, data += n, size -= n;
    }
  };
  // What failed comes first, then the log that led to it.
  if (!gSummary.empty()) {
    put(gSummary.data(), gSummary.size());
    put("\n\n", 2);
  }
  for (const string& entry : dbgrecord()) {
    size_t end = entry.size();
    while (end > 0 && entry[end - 1] == '\n') --end;
    put(entry.data(), end);
    put("\n", 1);
  }
  ok = ok && WriteAll(fd, buffer, used);
  if (close(fd) != 0) ok = false;
  if (!ok) {
    unlink(name.c_str());
    return string();
  }
  return name;
}

void SpawnProcess(const string& program, const vector<string>& params) {
  vector<string> args;
  args.push_back(program);
  args.insert(args.end(), params.begin(), params.end());
  vector<char*> argv;
  for (const string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  LOG("PARAMETERS\n");
  for (const string& a : args) LOG("%s\n", a.c_str());

  // posix_spawn starts the program or reports that it could not: no copy
  // of this failing process ever runs on past a failed exec.
  fflush(nullptr);
  LOG("trying to execv\n");
  pid_t pid;
  int error = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (error != 0) LOG("execv failed :( %s\n", strerror(error));
}

void setFailureSummary(const string& file, int line, const string& text) {
  if (!gSummary.empty()) return;  // the first failure is the cause
  gSummaryFile = file;
  gSummaryLine = line;
  gSummary = text;
}

string reporterPath() {
  if (access("data/reporter", X_OK) == 0) return "data/reporter";
  string own = runtimeFile("data/reporter");
  return own.empty() ? string("data/reporter") : own;
}

void Prepare911(const char* file, int line) {
  if (!FLAGS_report) return;
  string path = writeDebug();
  if (path.empty()) {
    LOG("Failed to write file, aborting with a vengeance\n");
    return;
  }
  LOG("Wrote debug dump to %s\n", path.c_str());

  vector<string> params;
  params.push_back(game_slug);
  params.push_back(path);
  params.push_back(string(game_slug) + "-" + game_version + "-" + game_platform);
  // A script error is reported where the script failed.
  if (!gSummaryFile.empty()) {
    file = gSummaryFile.c_str();
    line = gSummaryLine;
  }
  params.push_back(file);
  params.push_back(Format("%d", line));
  params.push_back(Format("%lld", (long long)exesize()));
  SpawnProcess(reporterPath(), params);
}
