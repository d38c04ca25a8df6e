// Operating-system services: paths, temporary files, memory use, the SIGSEGV
// and SIGABRT handler and raw stack traces.
//
// Stack traces come from the platform unwinder (_Unwind_Backtrace). With the flag
// addr2line they are resolved by running addr2line and c++filt directly
// (fork + exec with an argument vector, output read through a pipe); each
// address is translated to an offset inside its module first, since the
// executable and the shared libraries are position independent.
#include "trevik/os.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <pwd.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unwind.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "trevik/args.h"
#include "trevik/debug.h"
#include "trevik/parse.h"
#include "trevik/version.h"

using std::string;
using std::vector;

DEFINE_bool(addr2line, false, "Call addr2line for stack traces");

namespace {

const int kMaxStackFrames = 19;
const string directory_delimiter = "/";

string loc_exename;

InitterRegister set_exename_initter(&set_exename, -100);

bool CanStat(const string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0;
}

// Runs program with args (PATH search, no shell), its standard output read
// through a pipe into *output. True when it ran and exited with status 0.
bool RunTool(const vector<string>& args, string* output) {
  vector<char*> argv;
  for (const string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  int fds[2];
  if (pipe(fds) != 0) return false;
  fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    int null_fd = open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
      dup2(null_fd, STDIN_FILENO);
      dup2(null_fd, STDERR_FILENO);
    }
    close(fds[0]);
    close(fds[1]);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(fds[1]);
  char buf[4096];
  while (true) {
    ssize_t n = read(fds[0], buf, sizeof(buf));
    if (n > 0) {
      output->append(buf, n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

vector<string> SplitLines(const string& text) {
  vector<string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The file to hand addr2line for the module holding address, and the
// address to ask about: an offset from the load base for position
// independent modules. Return addresses point after the call, so one byte
// back lands on the calling line.
bool LocateInModule(void* address, string* module, uintptr_t* lookup) {
  Dl_info info;
  if (!dladdr(address, &info) || !info.dli_fbase) return false;
  uintptr_t target = (uintptr_t)address - 1;
  const ElfW(Ehdr)* header = (const ElfW(Ehdr)*)info.dli_fbase;
  *lookup = header->e_type == ET_DYN ? target - (uintptr_t)info.dli_fbase : target;

  Dl_info self;
  if (dladdr((void*)&LocateInModule, &self) && self.dli_fbase == info.dli_fbase) {
    *module = exename();
  } else {
    *module = info.dli_fname ? info.dli_fname : "";
  }
  return !module->empty();
}

// False when a tool could not be run (it logged why).
bool ResolveWithTools(void* const* addresses, int count) {
  // (source position, function name) per address, filled per module.
  vector<std::pair<string, string>> resolved(count, std::make_pair(string("??:0"), string("??")));
  std::map<string, vector<int>> by_module;
  vector<uintptr_t> lookups(count, 0);
  for (int i = 0; i < count; ++i) {
    string module;
    if (LocateInModule(addresses[i], &module, &lookups[i])) by_module[module].push_back(i);
  }

  for (const auto& group : by_module) {
    vector<string> args = {"addr2line", "-f", "-e", group.first};
    for (int i : group.second) args.push_back(Format("%08lx", (unsigned long)lookups[i]));
    string output;
    if (!RunTool(args, &output)) {
      LOG("Couldn't call addr2line\n");
      return false;
    }
    vector<string> lines = SplitLines(output);
    for (size_t k = 0; k < group.second.size() && 2 * k + 1 < lines.size(); ++k) {
      resolved[group.second[k]] = std::make_pair(lines[2 * k + 1], lines[2 * k]);
    }
  }

  vector<string> args = {"c++filt", "-n", "-s", "gnu-v3"};
  for (const auto& entry : resolved) args.push_back(entry.second);
  string output;
  if (!RunTool(args, &output)) {
    LOG("Couldn't call c++filt\n");
    return false;
  }
  vector<string> names = SplitLines(output);
  for (size_t k = 0; k < names.size() && k < resolved.size(); ++k) {
    string name = names[k];
    if (!name.empty() && name[0] == '_') name.erase(0, 1);
    LOG("  %s - %s", resolved[k].first.c_str(), name.c_str());
  }
  return true;
}

// Return addresses gathered by the unwinder, skipping the first frame.
struct UnwindState {
  void* frames[kMaxStackFrames];
  int count = 0;
  bool skipped_own_frame = false;
};

_Unwind_Reason_Code CollectFrame(struct _Unwind_Context* context, void* arg) {
  UnwindState* state = (UnwindState*)arg;
  uintptr_t ip = _Unwind_GetIP(context);
  if (ip == 0) return _URC_END_OF_STACK;
  if (!state->skipped_own_frame) {
    state->skipped_own_frame = true;
    return _URC_NO_REASON;
  }
  state->frames[state->count++] = (void*)ip;
  return state->count == kMaxStackFrames ? _URC_END_OF_STACK : _URC_NO_REASON;
}

// Its own stack, so that a stack overflow still reaches the handler.
alignas(16) char gSignalStack[256 * 1024];

struct InstallAtStart {
  InstallAtStart() { SignalHandler::Install(); }
} install_at_start;

}  // namespace

void set_exename(int* argc, const char*** argv) {
  CHECK(*argc >= 1);
  // The link's target, not "/proc/self/exe" itself: the path is also handed
  // to other programs, for which that name means themselves.
  char target[4096];
  ssize_t length = readlink("/proc/self/exe", target, sizeof(target) - 1);
  string path;
  if (length > 0) path.assign(target, length);
  if (!CanStat(path)) {
    path = (*argv)[0] ? (*argv)[0] : "";
    if (!CanStat(path)) path += ".exe";
  }
  loc_exename = path;
  exesize();
}

string exename() { return loc_exename; }

int64 exesize() {
  CHECK(loc_exename.size());
  struct stat st;
  if (stat(loc_exename.c_str(), &st) != 0) {
    LOG("Couldn't stat file %s\n", loc_exename.c_str());
    CHECK(0);
  }
  return (int64)st.st_size;
}

string getHomeDirectory() {
  const char* home = getenv("HOME");
  if (home && *home) return home;
  struct passwd pw;
  struct passwd* found = nullptr;
  vector<char> buf(16384);
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
      *found->pw_dir) {
    return found->pw_dir;
  }
  char cwd[4096];
  if (getcwd(cwd, sizeof(cwd))) return cwd;
  return ".";
}

string getConfigDirectory() { return getHomeDirectory() + "/." + game_fullname + "/"; }

string getDesktopDirectory() { return getHomeDirectory() + "/Desktop/"; }

void makeConfigDirectory() {
  CHECK(directory_delimiter.size() == 1);
  string config = getConfigDirectory();
  vector<string> parts = tokenize(config, directory_delimiter.c_str());
  string path = config.compare(0, 1, directory_delimiter) == 0 ? directory_delimiter : "";
  for (const string& part : parts) {
    path += part;
    mkdir(path.c_str(), 0700);  // an existing directory is fine
    path += directory_delimiter;
  }
}

int makeTempFile(string* name) {
  // TMPDIR, as every program that makes temporary files honours it.
  const char* dir = getenv("TMPDIR");
  string pattern = string(dir && *dir ? dir : "/tmp") + "/" + game_slug + "-XXXXXX";
  vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  int fd = mkstemp(buf.data());  // O_EXCL, mode 0600: never follows a planted link
  if (fd >= 0) *name = buf.data();
  return fd;
}

string getTempFilename() {
  string name;
  int fd = makeTempFile(&name);
  if (fd < 0) return string();
  close(fd);
  return name;
}

vector<string> runtimeDirectories() {
  char exe[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (length <= 0) return {};
  string dir(exe, length);
  dir.erase(dir.rfind('/') + 1);
  return {dir, dir + "../", dir + "../share/quorvex/"};
}

string runtimeFile(const string& relative) {
  for (const string& dir : runtimeDirectories()) {
    struct stat info;
    if (stat((dir + relative).c_str(), &info) == 0) return dir + relative;
  }
  return string();
}

int64 memory_usage() {
  FILE* statm = fopen("/proc/self/statm", "r");
  if (!statm) return 0;
  long long size = 0, resident = 0;
  int got = fscanf(statm, "%lld %lld", &size, &resident);
  fclose(statm);
  if (got != 2 || resident < 0) return 0;
  return (int64)resident * sysconf(_SC_PAGESIZE);
}

namespace {

// True when the process cannot map 16 MB more: a fault or an abort then most likely
// followed an allocation that failed inside a library (a null pointer from
// malloc used as it is), and the log should say so before "Error at". The
// mapping reserves address space only and is given back at once.
bool memory_exhausted() {
  const size_t kProbeBytes = 16 << 20;
  void* probe = mmap(nullptr, kProbeBytes, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (probe == MAP_FAILED) return errno == ENOMEM;
  munmap(probe, kProbeBytes);
  return false;
}

}  // namespace

void SignalHandler::signal_h(int sig) {
  disableStackTrace();
  if (memory_exhausted())
    LOG("Out of memory: %s with no memory left to map\n",
        sig == SIGABRT ? "an abort" : "a segmentation fault");
  CHECK(0);
}

void SignalHandler::Install() {
  stack_t stack;
  memset(&stack, 0, sizeof(stack));
  stack.ss_sp = gSignalStack;
  stack.ss_size = sizeof(gSignalStack);
  sigaltstack(&stack, nullptr);

  struct sigaction action;
  memset(&action, 0, sizeof(action));
  action.sa_handler = &SignalHandler::signal_h;
  sigemptyset(&action.sa_mask);
  // SA_NODEFER: a fault inside the handler re-enters it, and HandleFailure
  // then ends the process at once instead of hanging.
  action.sa_flags = SA_ONSTACK | SA_NODEFER;
  sigaction(SIGSEGV, &action, nullptr);
  // A library's failed assertion (Box2D's, say) ends in abort(): it takes the
  // same path, so the player gets the dump and the report instead of nothing.
  sigaction(SIGABRT, &action, nullptr);
}

void dumpStackTrace() {
  LOG("Stacktracing (inlined)\n");
  // The unwinder's first frame lies in this function; the callers follow.
  UnwindState state;
  _Unwind_Backtrace(&CollectFrame, &state);
  void* const* addresses = state.frames;
  int count = state.count;

  if (!FLAGS_addr2line) {
    for (int i = 0; i < count; ++i) LOG("  %08lx", (unsigned long)(uintptr_t)addresses[i]);
  } else if (!ResolveWithTools(addresses, count)) {
    return;  // the tool's failure line ends the trace
  }
  LOG("\n");
}
