// Line reader, tokenizers and the kvData record reader and writer.
#include "trevik/parse.h"

#include <cctype>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "trevik/debug.h"

using std::string;
using std::vector;

// Cuts at the first "#" before trimming, so a line holding only a comment or white space is
// skipped yet still counted in *linenum; out is cleared first so that end of input leaves it
// empty.
std::istream& getLineStripped(std::istream& in, string& out, int* linenum) {
  out.clear();
  string line;
  while (std::getline(in, line)) {
    if (linenum) ++*linenum;
    size_t hash = line.find('#');
    if (hash != string::npos) line.erase(hash);
    size_t begin = 0;
    size_t end = line.size();
    while (begin < end && isspace((unsigned char)line[begin])) ++begin;
    while (end > begin && isspace((unsigned char)line[end - 1])) --end;
    if (begin == end) continue;
    out = line.substr(begin, end - begin);
    return in;
  }
  return in;
}

namespace {

// The writer's text form. Unchecked, it is only for log lines: a record
// holding characters the writer refuses must still be shown when a later
// check fails, not fail a different check on the way.
string TextForm(const kvData& data, bool checked) {
  string out = data.category + " {\n";
  for (const auto& entry : data.kv) {
    vector<string> remu = tokenize(entry.second, "\n");
    for (size_t i = 0; i < remu.size(); ++i) {
      // The checked condition sits in the loop test, so the unchecked form runs no checks at all;
      // splitting with tokenize drops empty lines, so an empty value writes no line.
      for (size_t j = 0; checked && j < remu[i].size(); ++j) {
        CHECK(remu[i][j] != '=');
        CHECK(remu[i][j] != '#');
        unsigned char c = remu[i][j];
        if (c < 32 || c >= 127) CHECK(0);
      }
      out += Format("  %s=%s\n", entry.first.c_str(), remu[i].c_str());
    }
  }
  out += "}\n";
  return out;
}

}  // namespace

// Logs the whole record in its unchecked text form before the check fails, so the log shows what
// was there.
string kvData::read(const string& key) const {
  if (!kv.count(key)) {
    LOG("Couldn't find key %s in kvdata %s\n", key.c_str(), TextForm(*this, false).c_str());
  }
  CHECK(kv.count(key));
  return kv.find(key)->second;
}

string kvData::saferead(const string& key) const {
  auto it = kv.find(key);
  if (it == kv.end()) return "(missing key " + key + ")";
  return it->second;
}

string kvData::consume(const string& key) {
  // The map holds each key at most once, so the count is 0 or 1 and this check only tests
  // presence.
  if (kv.count(key) != 1) {
    LOG("Failed to read key \"%s\" in object \"%s\"\n", key.c_str(), category.c_str());
  }
  CHECK(kv.count(key) == 1);
  auto it = kv.find(key);
  string value = it->second;
  kv.erase(it);
  return value;
}

bool kvData::isDone() const { return kv.empty(); }

void kvData::shouldBeDone() const { CHECK(isDone()); }

string kvData::debugOutput() const {
  string out = "\"" + category + "\" : ";
  for (const auto& entry : kv) {
    out += "{ \"" + entry.first + "\" -> \"" + entry.second + "\" }, ";
  }
  return out;
}

std::istream& getkvData(std::istream& in, kvData& out, int* linenum, int* endline) {
  CHECK(!linenum == !endline);
  out.category.clear();
  out.kv.clear();
  if (linenum) *linenum = *endline;

  string line;
  if (!getLineStripped(in, line, linenum)) return in;
  vector<string> tok = tokenize(line, " ");
  CHECK(tok.size() == 2);
  CHECK(tok[1] == "{");
  out.category = tok[0];

  if (endline) *endline = *linenum;
  while (true) {
    // End of input inside a block is fatal.
    if (!getLineStripped(in, line, endline)) CHECK(0);
    if (line == "}") break;
    // Empty parts are dropped, so "key=" yields one token and an empty value, while "a=b=c" yields
    // three and fails the check.
    tok = tokenize(line, "=");
    CHECK(tok.size() == 1 || tok.size() == 2);
    string value = tok.size() == 2 ? tok[1] : string();
    auto it = out.kv.find(tok[0]);
    if (it == out.kv.end()) {
      out.kv[tok[0]] = value;
    } else {
      // A repeated key appends its line after a "\n", keeping file order.
      it->second += "\n" + value;
    }
  }
  return in;
}

string stringFromKvData(const kvData& data) { return TextForm(data, true); }

vector<string> tokenize(const string& text, const char* delimiters) {
  vector<string> parts;
  string current;
  for (char c : text) {
    // strchr finds the terminator when asked for '\0', so without this test a zero character would
    // split the text.
    if (c != '\0' && strchr(delimiters, c)) {
      if (!current.empty()) parts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) parts.push_back(current);
  return parts;
}

vector<string> tokenize_withempty(const string& text, const char* delimiters) {
  vector<string> parts;
  const char* p = text.c_str();
  if (!*p) return parts;
  string current;
  for (; *p; ++p) {
    if (strchr(delimiters, *p)) {
      parts.push_back(current);
      current.clear();
    } else {
      current += *p;
    }
  }
  // A delimiter at the very end closes the last part without opening another.
  if (!strchr(delimiters, p[-1])) parts.push_back(current);
  return parts;
}

int parseIntLikeAtoi(const string& text) {
  errno = 0;
  long value = strtol(text.c_str(), nullptr, 10);
  // strtol saturates at the long range, and this clamps to int: with a 64-bit long, "3000000000"
  // gives INT_MAX.
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return (int)value;
}

float parseFloatLikeAtof(const string& text) {
  double value = strtod(text.c_str(), nullptr);
  // NaN compares false against both limits; "1e39" exceeds FLT_MAX and becomes HUGE_VALF.
  if (std::isnan(value)) return (float)value;
  if (value > FLT_MAX) return HUGE_VALF;
  if (value < -FLT_MAX) return -HUGE_VALF;
  return (float)value;
}

vector<int> sti(const vector<string>& texts) {
  vector<int> out;
  out.reserve(texts.size());
  for (const string& t : texts) out.push_back(parseIntLikeAtoi(t));
  return out;
}

vector<float> stf(const vector<string>& texts) {
  vector<float> out;
  out.reserve(texts.size());
  for (const string& t : texts) out.push_back(parseFloatLikeAtof(t));
  return out;
}

int fromHex(char c) {
  // For example 'B' gives 11.
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  CHECK(0);
  return 0;
}
