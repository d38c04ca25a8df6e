// An X server of a test's own (Xvfb), so that what the test does to the
// display (killing it, sending it input) never touches anybody else's.
#ifndef TESTS_SUPPORT_PRIVATEXSERVER_H
#define TESTS_SUPPORT_PRIVATEXSERVER_H

#include <sys/types.h>

#include <string>

class PrivateXServer {
 public:
  // Starts Xvfb on the first free display number (Xvfb picks it and writes
  // it to a pipe) with one screen of the given size ("WIDTHxHEIGHTxDEPTH").
  explicit PrivateXServer(const std::string& screen = "640x480x24");
  ~PrivateXServer() { Kill(); }
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  // ":N", or empty when the server could not be started.
  const std::string& display() const { return display_; }
  // Ends the server (at once; again does nothing).
  void Kill();

 private:
  pid_t pid_ = -1;
  int number_fd_ = -1;
  std::string display_;
};

// Sets an environment variable for the life of the object, then puts the
// old value (or its absence) back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);  // null value: unset
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_, old_;
  bool had_ = false;
};

#endif  // TESTS_SUPPORT_PRIVATEXSERVER_H
