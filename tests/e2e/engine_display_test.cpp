// Losing the display under a running game: the game runs on a private X
// server that the test then kills. The program must end promptly by itself,
// with no assertion, no crash dump or report, and no hang.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/GameRunner.h"

namespace {

// An X server of its own, on the first free display number (Xvfb picks it
// and writes it to a pipe), so the test never touches anybody else's.
class PrivateXServer {
 public:
  PrivateXServer() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      std::string fd = std::to_string(fds[1]);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      // -noreset: a client's probe connection (SDL makes one) must not
      // restart the server, which would announce its number again.
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-screen", "0", "640x480x24",
             "-nolisten", "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    number_fd_ = fds[0];  // open while the server runs: it may write again
    char text[32] = {0};
    ssize_t got = read(number_fd_, text, sizeof text - 1);  // "<number>\n" once it takes clients
    if (got > 0) display_ = ":" + std::string(text, strcspn(text, "\n"));
  }
  ~PrivateXServer() { Kill(); }
  const std::string& display() const { return display_; }
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    close(number_fd_);
  }

 private:
  pid_t pid_ = -1;
  int number_fd_ = -1;
  std::string display_;
};

TEST(DisplayTest, LosingTheDisplayEndsTheGameCleanly) {
  PrivateXServer server;
  if (server.display().empty()) GTEST_SKIP() << "Xvfb could not be started";
  GameRunner game;
  game.Write("data/wrap.lua", std::string(kBaseGame) + R"(
    local passes = 0
    function UI_Loop() passes = passes + 1 if passes == 10 then print("running") end end
  )");
  const char* old_display = getenv("DISPLAY");
  std::string saved = old_display ? old_display : "";
  setenv("DISPLAY", server.display().c_str(), 1);
  // The game must be on this server, not on a headless fallback.
  setenv("SDL_VIDEODRIVER", "x11", 1);
  GameResult result = game.RunProgram(QUORVEX_EXE, game.dir(), {}, 20, [&](const std::string& log) {
    if (log.find("] running\n") != std::string::npos) server.Kill();
  });
  unsetenv("SDL_VIDEODRIVER");
  if (old_display) setenv("DISPLAY", saved.c_str(), 1);
  else unsetenv("DISPLAY");

  ASSERT_TRUE(result.Contains("] running\n")) << result.log;
  EXPECT_FALSE(result.timed_out) << result.log;
  EXPECT_EQ(result.signal, 0) << result.log;
  EXPECT_EQ(result.exit_status, 1) << result.log;
  EXPECT_TRUE(result.Contains("] Lost the connection to the display; exiting\n")) << result.log;
  for (const char* absent : {"Error at", "Assertion", "FATAL", "Wrote debug dump", "crash1"})
    EXPECT_FALSE(result.Contains(absent)) << absent << "\n" << result.log;
  EXPECT_FALSE(std::filesystem::exists(game.Path(".Quorvex/crash-reports")));
}

}  // namespace
