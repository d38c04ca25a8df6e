// Flag registry, the flag parser and the initter list.
#include "trevik/args.h"

#include <cctype>
#include <cstring>
#include <fstream>

#include "trevik/debug.h"
#include "trevik/parse.h"

using std::string;

namespace {

// The settings-file path given by setInitFlagFile; it is read only when the priority-0 initter
// runs, so it must be set before initProgram.
string ffile;
// The argv index handed to initFlags: flags are looked for from argv[1] on, so the program name is
// never read as a flag.
const int fignore = 0;

// One unparsed "name=value" text and the source stored into the flag's FlagSource once it is
// applied.
struct FlagEntry {
  string text;
  FlagSource source;
};

// operator[] creates the entry on first use; assigning a fresh LinkageData drops any earlier
// registration's type, links and defaults, so a second flag with the same canonical name replaces
// the first completely.
LinkageData& Register(const char* name, FlagSource* source, const char* description) {
  LinkageData& ld = getLinkageSingleton()[canonize(name)];
  ld = LinkageData();
  ld.source = source;
  ld.description = description;
  return ld;
}

// Writes the default of the flag's own type through its link; a flag whose type was never set
// stops the program.
void ResetToDefault(LinkageData& ld) {
  switch (ld.type) {
    case kFlagTypeBool:
      *ld.bool_link = ld.bool_default;
      break;
    case kFlagTypeString:
      *ld.str_link = ld.str_default;
      break;
    case kFlagTypeInt:
      *ld.int_link = ld.int_default;
      break;
    case kFlagTypeFloat:
      *ld.float_link = ld.float_default;
      break;
    default:
      CHECK(0);
  }
  *ld.source = kFlagFromDefault;
}

void ApplyEntry(const FlagEntry& entry) {
  string text = entry.text;
  bool isBoolNo = false;
  // A leading "no" in either case is stripped and marks a negation, so "noreport" and "NoReport"
  // both set the flag report to false.
  if (text.size() >= 2 && tolower((unsigned char)text[0]) == 'n' &&
      tolower((unsigned char)text[1]) == 'o') {
    text.erase(0, 2);
    isBoolNo = true;
  }

  string name = text;
  string value;
  const char* eq = nullptr;
  // Splits at the first '=' only, so "out=a=b" gives name "out" and value "a=b"; eq points into
  // value, which lives until the function returns.
  size_t split = text.find('=');
  if (split != string::npos) {
    name = text.substr(0, split);
    value = text.substr(split + 1);
    eq = value.c_str();
  }

  std::map<string, LinkageData>& links = getLinkageSingleton();
  auto it = links.find(canonize(name));
  // An unknown name is logged and then fatal.
  if (it == links.end()) {
    LOG("Invalid commandline argument %s\n", text.c_str());
    CHECK(0);
  }
  LinkageData& ld = it->second;

  if (ld.type == kFlagTypeBool) {
    // A bool takes a bare name (true), "=true" or "=false", and a "no" form may not carry a value.
    CHECK(!eq || string(eq) == "true" || string(eq) == "false");
    CHECK(!eq || !isBoolNo);
    CHECK(ld.bool_link);
    if (isBoolNo) {
      *ld.bool_link = false;
    } else {
      *ld.bool_link = !eq || string(eq) != "false";
    }
  } else if (ld.type == kFlagTypeString) {
    // The string, int and float flags each need "=value" and refuse the "no" form.
    CHECK(!isBoolNo && eq);
    CHECK(ld.str_link);
    *ld.str_link = eq;
  } else if (ld.type == kFlagTypeInt) {
    CHECK(!isBoolNo && eq);
    CHECK(ld.int_link);
    *ld.int_link = parseIntLikeAtoi(eq);
  } else if (ld.type == kFlagTypeFloat) {
    CHECK(!isBoolNo && eq);
    CHECK(ld.float_link);
    *ld.float_link = parseFloatLikeAtof(eq);
  } else {
    CHECK(0);
  }
  *ld.source = entry.source;
}

void initFlagSpawner(int* argc, const char*** argv) { initFlags(argc, argv, fignore, ffile); }

// Makes initFlags the initter at priority 0.
InitterRegister flag_spawner_initter(&initFlagSpawner, 0);

}  // namespace

std::map<string, LinkageData>& getLinkageSingleton() {
  static std::map<string, LinkageData> links;
  return links;
}

// Keeps letters only, lower-cased: "Addr-2-Line" becomes "addrline".
string canonize(const string& name) {
  string out;
  for (char c : name) {
    if (isalpha((unsigned char)c)) out += (char)tolower((unsigned char)c);
  }
  return out;
}

ARGS_LinkageObject::ARGS_LinkageObject(const char* name, bool* link, FlagSource* source, bool def,
                                       const char* description) {
  LinkageData& ld = Register(name, source, description);
  ld.type = kFlagTypeBool;
  ld.bool_default = def;
  ld.bool_link = link;
}

ARGS_LinkageObject::ARGS_LinkageObject(const char* name, string* link, FlagSource* source,
                                       const string& def, const char* description) {
  LinkageData& ld = Register(name, source, description);
  ld.type = kFlagTypeString;
  ld.str_default = def;
  ld.str_link = link;
}

ARGS_LinkageObject::ARGS_LinkageObject(const char* name, int* link, FlagSource* source, int def,
                                       const char* description) {
  LinkageData& ld = Register(name, source, description);
  ld.type = kFlagTypeInt;
  ld.int_default = def;
  ld.int_link = link;
}

ARGS_LinkageObject::ARGS_LinkageObject(const char* name, float* link, FlagSource* source,
                                       float def, const char* description) {
  LinkageData& ld = Register(name, source, description);
  ld.type = kFlagTypeFloat;
  ld.float_default = def;
  ld.float_link = link;
}

// A function-local static is built on first call, so flags and hooks registered by static objects
// in other files can use it whatever the order of static initialisation.
std::vector<std::function<void()>>& getMassageSingleton() {
  static std::vector<std::function<void()>> hooks;
  return hooks;
}

void ARGS_Massager::Add(const std::function<void()>& hook) { getMassageSingleton().push_back(hook); }

std::map<int, InitterFunc>& getFuncs() {
  static std::map<int, InitterFunc> funcs;
  return funcs;
}

InitterRegister::InitterRegister(InitterFunc func, int priority) {
  // insert leaves an existing key alone, so the first initter registered at a priority keeps it.
  getFuncs().insert(std::make_pair(priority, func));
}

void setInitFlagFile(const string& path) { ffile = path; }

void initProgram(int* argc, const char*** argv) {
  // std::map iterates keys in ascending order, so lower priorities run first.
  for (const auto& initter : getFuncs()) initter.second(argc, argv);
}

void initFlags(int* argc, const char*** argv, int index, const string& file) {
  // Resetting first makes every call start from the defaults, whatever an earlier call set.
  for (auto& link : getLinkageSingleton()) ResetToDefault(link.second);

  std::vector<FlagEntry> entries;
  if (!file.empty()) {
    // A file that cannot be opened leaves the stream failed, so the loop adds nothing and no error
    // is raised.
    std::ifstream in(file.c_str());
    string line;
    while (in && getLineStripped(in, line)) entries.push_back(FlagEntry{line, kFlagFromFile});
  }

  // Leading "--" arguments are flags; the first other argument ends them.
  int first = index + 1;
  int taken = 0;
  // Collects arguments from argv[index + 1] while they begin with "--", storing the text after the
  // dashes; a null or any other argument ends the run.
  while (first + taken < *argc) {
    const char* arg = (*argv)[first + taken];
    if (!arg || strncmp(arg, "--", 2) != 0) break;
    entries.push_back(FlagEntry{arg + 2, kFlagFromCommandLine});
    ++taken;
  }
  if (taken > 0) {
    // Shifts the rest left over the taken flags: argv {prog, --a, --b, in}, argc 4 becomes {prog,
    // in}, argc 2, with argv[2] set to null.
    for (int i = first; i + taken < *argc; ++i) (*argv)[i] = (*argv)[i + taken];
    *argc -= taken;
    (*argv)[*argc] = nullptr;
  }

  // File lines are applied before command-line ones, so a command-line value overwrites the same
  // flag's setting from the file.
  for (const FlagEntry& entry : entries) ApplyEntry(entry);
  // Hooks run only after every entry is applied, so each sees the final values of all flags.
  for (const auto& hook : getMassageSingleton()) hook();
  for (const auto& link : getLinkageSingleton()) {
    // A flag whose type was never set stops the program here.
    if (link.second.type < kFlagTypeBool || link.second.type > kFlagTypeFloat) CHECK(0);
  }
}

std::map<string, string> getFlagDescriptions() {
  std::map<string, string> out;
  // Keys are the canonical names, not the names as written in DEFINE_*.
  for (const auto& link : getLinkageSingleton()) out[link.first] = link.second.description;
  return out;
}
