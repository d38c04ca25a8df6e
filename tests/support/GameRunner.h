// Runs the real executable on a small test game in a temporary working
// directory and collects what it logged.
//
// A test writes the game's files (data/wrap.lua and anything else), runs
// build/quorvex there under a time limit, and checks the log and exit
// status; screenshots the game took are read back as RGBA pixels.
#ifndef TESTS_SUPPORT_GAMERUNNER_H
#define TESTS_SUPPORT_GAMERUNNER_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct GameResult {
  std::string log;      // standard output and standard error, interleaved
  int exit_status = -1;  // the exit code when the process exited normally
  int signal = 0;        // the signal that killed it, 0 when it exited
  bool timed_out = false;

  bool Contains(const std::string& text) const { return log.find(text) != std::string::npos; }
  // Position of text in the log (npos when absent), for order checks.
  size_t Find(const std::string& text, size_t from = 0) const { return log.find(text, from); }
  // The log lines whose message (after the "] " prefix) starts with prefix.
  std::vector<std::string> Messages(const std::string& prefix) const;
};

class GameRunner {
 public:
  // Makes a fresh temporary directory with empty data/ and trevik/: the
  // runtime supplies the default font and the crash reporter.
  GameRunner();
  // Removes the directory.
  ~GameRunner();
  GameRunner(const GameRunner&) = delete;
  GameRunner& operator=(const GameRunner&) = delete;

  // Writes a file relative to the game directory.
  void Write(const std::string& path, const std::string& text);
  const std::string& dir() const { return dir_; }
  std::string Path(const std::string& relative) const { return dir_ + "/" + relative; }

  // Runs the executable in the game directory with extra arguments.
  GameResult Run(const std::vector<std::string>& args = {}, int timeout_seconds = 30);
  // Runs any program in any working directory (HOME is the game directory).
  // on_output, when given, sees the whole output so far after each read.
  GameResult RunProgram(const std::string& program, const std::string& working_dir,
                        const std::vector<std::string>& args, int timeout_seconds = 30,
                        const std::function<void(const std::string&)>& on_output = nullptr);

  // Whether an X display is available for the window.
  static bool HaveDisplay();

 private:
  std::string dir_;
};

// A fresh temporary directory with an empty data/ as the working directory,
// for tests that run parts of the engine in-process the way a game does.
class ScratchWorkingDir {
 public:
  // Makes "/tmp/<prefix>XXXXXX" with data/ and changes into it; false when
  // the directory cannot be made.
  bool Enter(const std::string& prefix);
  // Changes back to the working directory before Enter and removes the
  // directory; nothing when Enter did not make one.
  void Leave();
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
  std::string old_dir_;
};

// Entry points every test game needs; a game adds or overrides functions
// after this text.
extern const char kBaseGame[];

// Where crash dumps go: "<TMPDIR or /tmp>/quorvex-".
std::string DumpPrefix();

// The whole content of a file; empty when it cannot be read.
std::string ReadTextFile(const std::string& path);

// The first ```lua block after marker in a document of the project
// (docs/scripting.md unless named, relative to the project root), for tests
// that run the documents' examples as written; empty when the marker or a
// closed block after it is missing.
std::string ScriptingGuideExample(const std::string& marker,
                                  const std::string& document = "docs/scripting.md");

// Writes the engine's record of its log lines (dbgrecord) to path: a child
// process that ran the engine in-process hands its log to the test this way.
void WriteDebugRecord(const std::string& path);

// Decodes a PNG file to RGBA rows from the top; false when it cannot.
bool ReadPngRgba(const std::string& path, int* width, int* height, std::vector<uint8_t>* rgba);

// Writes a PNG of one colour, RGBA (or RGB when a < 0); a failure to write is
// a test failure.
void WriteSolidPng(const std::string& path, int width, int height, int r, int g, int b,
                   int a = 255);

// The pixel at (x, y) of an RGBA buffer, packed as TestGlContext::Pixel does.
uint32_t PixelAt(const std::vector<uint8_t>& rgba, int width, int x, int y);

#define SKIP_WITHOUT_DISPLAY() \
  if (!GameRunner::HaveDisplay()) GTEST_SKIP() << "no X display"

// A recorded session (--record) with a key press added: key (a keyboard
// index) goes down on frame `down` and up two frames later.
std::string WithKeyPress(const std::string& session, int key, int down);

#endif  // TESTS_SUPPORT_GAMERUNNER_H
