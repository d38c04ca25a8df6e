// Reading and clearing crash dumps and crash reports for tests.
#include "tests/support/CrashLogs.h"

#include <algorithm>
#include <filesystem>
#include <regex>

namespace {

// The regular files in dir whose names start with prefix, sorted.
std::vector<std::string> FilesIn(const std::string& dir, const std::string& prefix) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error))
    if (entry.path().filename().string().rfind(prefix, 0) == 0) names.push_back(entry.path());
  std::sort(names.begin(), names.end());
  return names;
}

// The file's text; the file is removed.
std::string Take(const std::string& path) {
  std::string text = ReadTextFile(path);
  std::error_code error;
  std::filesystem::remove(path, error);
  return text;
}

}  // namespace

std::string TakeDump(const std::string& log) {
  std::smatch dump;
  if (!std::regex_search(log, dump, std::regex("Wrote debug dump to (\\S+)"))) return "";
  return Take(dump[1]);
}

std::vector<std::string> TakeDumpsIn(const std::string& dir) {
  std::vector<std::string> dumps;
  for (const std::string& name : FilesIn(dir, "quorvex-")) dumps.push_back(Take(name));
  return dumps;
}

std::vector<std::string> TakeReports(const GameRunner& game) {
  std::vector<std::string> reports;
  for (const std::string& name : FilesIn(game.Path(".Quorvex/crash-reports"), "")) {
    reports.push_back(Take(name));
    std::smatch dump;
    if (std::regex_search(reports.back(), dump, std::regex("\nDump: (\\S+)\n"))) Take(dump[1]);
  }
  return reports;
}
