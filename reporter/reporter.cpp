// The crash reporter: started by the engine's failure path with the crash
// dump, it files a copy of the dump under the user's configuration directory
// and says where. It never sends anything anywhere.
//
//   reporter <slug> <dump path> <build> <source file> <line> <executable size>
//
// The report is ~/.Quorvex/crash-reports/<slug>-<UTC time>-<pid>.txt (mode
// 0600): a short header, a blank line, then the dump as it was. The engine
// that started it is usually dead by the time it runs; it needs nothing from
// it. Exit status 0 when the report was saved, 1 when not, 2 on bad usage.
#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

// The configuration directory's name, as the engine makes it: "/." + the
// game's display name.
const char kConfigDirName[] = ".Quorvex";

std::string HomeDirectory() {
  const char* home = getenv("HOME");
  if (home && *home) return home;
  struct passwd pw;
  struct passwd* found = nullptr;
  std::vector<char> buf(16384);
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
      *found->pw_dir) {
    return found->pw_dir;
  }
  char cwd[4096];
  if (getcwd(cwd, sizeof(cwd))) return cwd;
  return ".";
}

bool MakeDirectory(const std::string& path) {
  if (mkdir(path.c_str(), 0700) == 0) return true;
  struct stat st;
  return errno == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Keeps letters, digits, '-', '_' and '.' so the slug cannot steer the path.
std::string SafeNamePart(const std::string& text) {
  std::string out;
  for (char c : text) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_' || c == '.';
    out += ok ? c : '_';
  }
  if (out.empty() || out[0] == '.') out = "game" + out;
  return out;
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= n;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    fprintf(stderr,
            "usage: %s <slug> <dump path> <build> <source file> <line> <executable size>\n",
            argc > 0 ? argv[0] : "reporter");
    return 2;
  }
  const std::string slug = argv[1];
  const std::string dump_path = argv[2];
  const std::string build = argv[3];
  const std::string file = argv[4];
  const std::string line = argv[5];
  const std::string exe_size = argv[6];

  int dump = open(dump_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (dump < 0) {
    fprintf(stdout, "Crash report not saved: cannot read %s: %s\n", dump_path.c_str(),
            strerror(errno));
    return 1;
  }

  std::string config = HomeDirectory() + "/" + kConfigDirName;
  std::string reports = config + "/crash-reports";
  if (!MakeDirectory(config) || !MakeDirectory(reports)) {
    fprintf(stdout, "Crash report not saved: cannot create %s: %s\n", reports.c_str(),
            strerror(errno));
    close(dump);
    return 1;
  }

  time_t now = time(nullptr);
  struct tm utc;
  gmtime_r(&now, &utc);
  char stamp[64];
  strftime(stamp, sizeof(stamp), "%Y%m%d-%H%M%S", &utc);
  char readable[64];
  strftime(readable, sizeof(readable), "%Y-%m-%d %H:%M:%S UTC", &utc);

  std::string report_path;
  int out = -1;
  for (int attempt = 0; attempt < 100 && out < 0; ++attempt) {
    report_path = reports + "/" + SafeNamePart(slug) + "-" + stamp + "-" +
                  std::to_string((long)getpid()) +
                  (attempt ? "-" + std::to_string(attempt) : std::string()) + ".txt";
    out = open(report_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0 && errno != EEXIST) break;
  }
  if (out < 0) {
    fprintf(stdout, "Crash report not saved: cannot create a file in %s: %s\n", reports.c_str(),
            strerror(errno));
    close(dump);
    return 1;
  }

  std::string header = "Crash report\n";
  header += "Build: " + build + "\n";
  header += "Failed at: " + file + ":" + line + "\n";
  header += "Executable size: " + exe_size + " bytes\n";
  header += std::string("Time: ") + readable + "\n";
  header += "Dump: " + dump_path + "\n";
  header += "\n";
  bool ok = WriteAll(out, header.data(), header.size());

  char buf[65536];
  while (ok) {
    ssize_t n = read(dump, buf, sizeof(buf));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    ok = WriteAll(out, buf, n);
  }
  close(dump);
  if (close(out) != 0) ok = false;
  if (!ok) {
    fprintf(stdout, "Crash report not saved: writing %s failed\n", report_path.c_str());
    unlink(report_path.c_str());
    return 1;
  }
  fprintf(stdout, "Crash report saved to %s\n", report_path.c_str());
  return 0;
}
