// Command-line flags, the settings file and start-up functions (initters).
//
// A source file defines a flag next to the code that uses it:
//   DEFINE_bool(report, true, "Attempt to report errors");
// and other files reach it with DECLARE_bool(report). Flags register
// themselves during static initialisation under their canonical name (letters
// only, lower case: addr2line, AddrLine and addr-2-line are one flag).
// initProgram runs the initters in priority order; the one at priority 0
// fills every flag from the settings file (lines like report=false, noreport
// or addr2line; "#" starts a comment) and then from the leading "--" arguments
// of the command line, which it removes from argv.
#ifndef TREVIK_ARGS_H
#define TREVIK_ARGS_H

#include <functional>
#include <map>
#include <string>
#include <vector>

// Where a flag's current value came from.
enum FlagSource : int { kFlagFromDefault = 0, kFlagFromFile = 1, kFlagFromCommandLine = 2 };

// Flag types stored in LinkageData::type.
enum { kFlagTypeUnset = -1, kFlagTypeBool = 0, kFlagTypeString = 1, kFlagTypeInt = 2, kFlagTypeFloat = 3 };

// One registered flag: its type, description, where its value came from, the
// default of each type and the value variable of its type (the others null).
struct LinkageData {
  int type = kFlagTypeUnset;
  std::string description;
  FlagSource* source = nullptr;
  std::string str_default;
  int int_default = 0;
  bool bool_default = false;
  float float_default = 0;
  std::string* str_link = nullptr;
  int* int_link = nullptr;
  bool* bool_link = nullptr;
  float* float_link = nullptr;
};

// Canonical name -> flag; created on first use.
std::map<std::string, LinkageData>& getLinkageSingleton();

// The name with every non-letter removed and the letters lower-cased.
std::string canonize(const std::string& name);

// Registers a flag (a later registration of the same canonical name replaces
// the earlier). One constructor per flag type.
class ARGS_LinkageObject {
 public:
  ARGS_LinkageObject(const char* name, bool* link, FlagSource* source, bool def,
                     const char* description);
  ARGS_LinkageObject(const char* name, std::string* link, FlagSource* source,
                     const std::string& def, const char* description);
  ARGS_LinkageObject(const char* name, int* link, FlagSource* source, int def,
                     const char* description);
  ARGS_LinkageObject(const char* name, float* link, FlagSource* source, float def,
                     const char* description);
};

// A hook run after every flag has been applied, bound to one flag variable.
class ARGS_Massager {
 public:
  template <typename T>
  ARGS_Massager(T* flag, void (*hook)(T*)) {
    Add([flag, hook]() { hook(flag); });
  }

 private:
  static void Add(const std::function<void()>& hook);
};
std::vector<std::function<void()>>& getMassageSingleton();

#define ARGS_DEFINE_FLAG(type, name, def, description)                                      \
  type FLAGS_##name = type();                                                               \
  FlagSource FLAGS_##name##_OVERRIDDEN = kFlagFromDefault;                                  \
  static ARGS_LinkageObject name##_linkage(#name, &FLAGS_##name, &FLAGS_##name##_OVERRIDDEN, \
                                           def, description)
#define ARGS_DECLARE_FLAG(type, name) \
  extern type FLAGS_##name;           \
  extern FlagSource FLAGS_##name##_OVERRIDDEN

#define DEFINE_bool(name, def, description) ARGS_DEFINE_FLAG(bool, name, def, description)
#define DEFINE_string(name, def, description) \
  ARGS_DEFINE_FLAG(std::string, name, def, description)
#define DEFINE_int(name, def, description) ARGS_DEFINE_FLAG(int, name, def, description)
#define DEFINE_float(name, def, description) ARGS_DEFINE_FLAG(float, name, def, description)
#define DECLARE_bool(name) ARGS_DECLARE_FLAG(bool, name)
#define DECLARE_string(name) ARGS_DECLARE_FLAG(std::string, name)
#define DECLARE_int(name) ARGS_DECLARE_FLAG(int, name)
#define DECLARE_float(name) ARGS_DECLARE_FLAG(float, name)

// A start-up function; receives initProgram's argument count and vector.
typedef void (*InitterFunc)(int* argc, const char*** argv);

// Priority -> initter; created on first use.
std::map<int, InitterFunc>& getFuncs();

// Registers an initter during static initialisation; a second registration
// at a priority already taken is ignored.
class InitterRegister {
 public:
  InitterRegister(InitterFunc func, int priority);
};

// Names the settings file (relative to the working directory).
void setInitFlagFile(const std::string& path);

// Runs every initter in ascending priority. Called once at start-up.
void initProgram(int* argc, const char*** argv);

// Resets every flag to its default, applies the settings file's lines and
// then the "--" arguments that follow argv[index], and removes those from
// argv. A malformed entry is fatal; a missing settings file is not.
void initFlags(int* argc, const char*** argv, int index, const std::string& file);

// Canonical name -> description, for the help listing.
std::map<std::string, std::string> getFlagDescriptions();

#endif  // TREVIK_ARGS_H
