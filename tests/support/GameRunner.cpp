// Runs build/quorvex on a test game in a temporary directory.
#include "tests/support/GameRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>
#include <png.h>

#include "trevik/debug.h"

// Splits the log at each newline; a final line without a newline is still read. When a line has a
// "] ", the message is the text after the first one: "[main] load ok" gives "load ok". A line
// without one is compared as a whole. The prefix must match from the message's start, and an empty
// prefix matches every line.
std::vector<std::string> GameResult::Messages(const std::string& prefix) const {
  std::vector<std::string> found;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(start, end - start);
    size_t body = line.find("] ");
    std::string message = body == std::string::npos ? line : line.substr(body + 2);
    if (message.compare(0, prefix.size(), prefix) == 0) found.push_back(message);
    start = end + 1;
  }
  return found;
}

GameRunner::GameRunner() {
  // mkdtemp replaces the six X characters in place, so the pattern must be a writable array.
  char pattern[] = "/tmp/quorvex_game_XXXXXX";
  const char* made = mkdtemp(pattern);
  // When mkdtemp fails, the runner falls back to /tmp itself; the destructor's prefix check keeps
  // that from being removed.
  dir_ = made ? made : "/tmp";
  std::filesystem::create_directories(dir_ + "/data");
  std::filesystem::create_directories(dir_ + "/trevik");
}

GameRunner::~GameRunner() {
  // Only a directory this constructor made carries the "/tmp/quorvex_game_" prefix, so the "/tmp"
  // fallback is never deleted. Errors from removal are swallowed so the destructor cannot throw.
  if (dir_.rfind("/tmp/quorvex_game_", 0) == 0) {
    std::error_code error;
    std::filesystem::remove_all(dir_, error);
  }
}

bool ScratchWorkingDir::Enter(const std::string& prefix) {
  std::string pattern = "/tmp/" + prefix + "XXXXXX";
  if (!mkdtemp(pattern.data())) return false;
  dir_ = pattern;
  std::filesystem::create_directories(dir_ + "/data");
  // The previous directory is saved before changing into the new one, so Leave can return to it.
  old_dir_ = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  return true;
}

void ScratchWorkingDir::Leave() {
  // An empty dir_ means Enter never succeeded or Leave already ran, so a second Leave does
  // nothing.
  if (dir_.empty()) return;
  std::filesystem::current_path(old_dir_);
  std::filesystem::remove_all(dir_);
  dir_.clear();
}

void GameRunner::Write(const std::string& path, const std::string& text) {
  std::filesystem::path full(dir_ + "/" + path);
  // Missing parent directories are made first, so a path such as "data/sub/x.lua" can be written
  // into an empty game.
  std::filesystem::create_directories(full.parent_path());
  std::ofstream out(full, std::ios::binary);
  out << text;
}

bool GameRunner::HaveDisplay() {
  const char* display = getenv("DISPLAY");
  return display != nullptr && *display != '\0';
}

GameResult GameRunner::Run(const std::vector<std::string>& args, int timeout_seconds) {
  return RunProgram(QUORVEX_EXE, dir_, args, timeout_seconds);
}

GameResult GameRunner::RunProgram(const std::string& program, const std::string& working_dir,
                                  const std::vector<std::string>& args, int timeout_seconds,
                                  const std::function<void(const std::string&)>& on_output) {
  GameResult result;
  int pipe_fds[2];
  // When the pipe cannot be made, the result is returned as it was constructed: an empty log and
  // exit_status -1.
  if (pipe(pipe_fds) != 0) return result;
  std::vector<std::string> argv_text = {program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // execv takes mutable char pointers, so they point into argv_text, which must outlive the exec
  // below.
  for (std::string& arg : argv_text) argv.push_back(&arg[0]);
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    // Both standard output and standard error go into one pipe, so the log keeps their
    // interleaving in order of writing.
    dup2(pipe_fds[1], 1);
    dup2(pipe_fds[1], 2);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    // Exit code 126 marks a working directory that could not be entered, and 127 below marks an
    // exec that failed.
    if (chdir(working_dir.c_str()) != 0) _exit(126);
    // Crash reports and configuration stay inside the game directory.
    setenv("HOME", dir_.c_str(), 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // The parent closes its write end so that read returns 0 once the child and its descendants have
  // closed theirs.
  close(pipe_fds[1]);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  char buffer[4096];
  for (;;) {
    // The remaining time is recomputed on each pass, so the poll timeouts together never run past
    // the deadline.
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    deadline - std::chrono::steady_clock::now())
                                    .count());
    if (left <= 0) {
      result.timed_out = true;
      // On timeout the child is killed with SIGKILL; waitpid below still reaps it, and
      // result.signal then records SIGKILL.
      kill(pid, SIGKILL);
      break;
    }
    struct pollfd poll_fd = {pipe_fds[0], POLLIN, 0};
    // A poll timeout or error goes back to the deadline check instead of reading.
    if (poll(&poll_fd, 1, left) <= 0) continue;
    ssize_t got = read(pipe_fds[0], buffer, sizeof buffer);
    if (got <= 0) break;
    result.log.append(buffer, got);
    if (on_output) on_output(result.log);
  }
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // Exactly one of exit_status and signal is set from the status; exit_status stays -1 for a
  // killed process.
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

bool ReadPngRgba(const std::string& path, int* width, int* height, std::vector<uint8_t>* rgba) {
  png_image image;
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // The format is set after the header is read, so libpng converts any input to 8-bit RGBA;
  // PNG_IMAGE_SIZE depends on it, so the order matters.
  image.format = PNG_FORMAT_RGBA;
  rgba->assign(PNG_IMAGE_SIZE(image), 0);
  if (!png_image_finish_read(&image, nullptr, rgba->data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  *width = image.width;
  *height = image.height;
  return true;
}

void WriteSolidPng(const std::string& path, int width, int height, int r, int g, int b, int a) {
  png_image image;
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = a < 0 ? PNG_FORMAT_RGB : PNG_FORMAT_RGBA;
  const int channels = a < 0 ? 3 : 4;
  // For a 2x3 image with alpha, 2*3*4 = 24 bytes are filled four at a time.
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * channels);
  for (size_t i = 0; i < pixels.size(); i += channels) {
    pixels[i] = r;
    pixels[i + 1] = g;
    pixels[i + 2] = b;
    if (channels == 4) pixels[i + 3] = a;
  }
  EXPECT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr)) << path;
}

uint32_t PixelAt(const std::vector<uint8_t>& rgba, int width, int x, int y) {
  // Rows are packed with no padding: (x=1, y=2) in a width-4 buffer starts at (2*4+1)*4 = 36. An
  // index past the buffer gives 0.
  size_t i = (static_cast<size_t>(y) * width + x) * 4;
  if (i + 3 >= rgba.size()) return 0;
  return (uint32_t(rgba[i]) << 24) | (uint32_t(rgba[i + 1]) << 16) | (uint32_t(rgba[i + 2]) << 8) |
         uint32_t(rgba[i + 3]);
}

// Every function here is an empty stub except generic_wrap, which calls f with the remaining
// arguments.
const char kBaseGame[] = R"(
function generic_wrap(f, ...) return f(...) end
function wrap_init() end
function UI_Loop(dt) end
function gcstep() end
function render() end
function fuckshit() end
)";

std::string DumpPrefix() {
  const char* dir = getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp.
  return std::string(dir && *dir ? dir : "/tmp") + "/quorvex-";
}

std::string ReadTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

std::string ScriptingGuideExample(const std::string& marker, const std::string& document) {
  std::string guide = ReadTextFile(std::string(QUORVEX_SOURCE_DIR "/") + document);
  size_t at = guide.find(marker);
  if (at == std::string::npos) return "";
  size_t begin = guide.find("```lua\n", at);
  if (begin == std::string::npos) return "";
  // Skips the seven characters of "```lua\n", so the example starts on the line after the fence.
  begin += 7;
  size_t end = guide.find("```", begin);
  if (end == std::string::npos) return "";
  return guide.substr(begin, end - begin);
}

void WriteDebugRecord(const std::string& path) {
  std::ofstream out(path);
  for (const std::string& line : dbgrecord()) out << line;
}

std::string WithKeyPress(const std::string& session, int key, int down) {
  std::string out;
  size_t at = 0;
  while (at < session.size()) {
    size_t end = session.find('\n', at);
    if (end == std::string::npos) end = session.size();
    const std::string line = session.substr(at, end - at);
    // Pump lines read "pump n=<frame> time=<ms> ..."; the event goes before
    // the pump of its frame.
    int frame = 0, time = 0;
    // With down=5, a press (amount=1) goes before "pump n=5" and a release (amount=0) before "pump
    // n=7". Each event takes its time from that pump line, and every input line is kept with a
    // newline.
    if (std::sscanf(line.c_str(), "pump n=%d time=%d ", &frame, &time) == 2 &&
        (frame == down || frame == down + 2)) {
      out += "event n=" + std::to_string(frame) + " key=" + std::to_string(key) +
             " device=-1 amount=" + (frame == down ? "1" : "0") +
             " dx=0 dy=0 time=" + std::to_string(time) + " x=0 y=0 num=0 caps=0\n";
    }
    out += line + "\n";
    at = end + 1;
  }
  return out;
}
