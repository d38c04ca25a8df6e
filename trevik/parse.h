// Line-oriented text parsing: a line reader that drops comments and blank
// lines, tokenizers, number-list conversions and the kvData record format.
//
// A kvData record in text form:
//   category {
//     key=value
//     key=second line of the same value
//     bare_key
//   }
// "#" starts a comment; blank lines are skipped. Malformed input is fatal
// (engine check), never silently accepted.
#ifndef TREVIK_PARSE_H
#define TREVIK_PARSE_H

#include <istream>
#include <map>
#include <string>
#include <vector>

// Reads the next line that is not empty once cut at its first "#" and trimmed
// of surrounding white space. Adds 1 to *linenum (when given) for every
// physical line read, skipped ones included. At end of input the stream is
// left failed and out is empty.
std::istream& getLineStripped(std::istream& in, std::string& out, int* linenum = nullptr);

// One named block of key=value lines. A key given on several lines holds the
// lines joined with "\n", in order. Kept as part of the parsing interface
// although only tests use it today.
struct kvData {
  std::string category;
  std::map<std::string, std::string> kv;

  // The value of key; an absent key is fatal (check "kv.count(key)").
  std::string read(const std::string& key) const;
  // The value of key, or "(missing key <key>)".
  std::string saferead(const std::string& key) const;
  // Returns the value of key and removes it; an absent key is fatal
  // (check "kv.count(key) == 1").
  std::string consume(const std::string& key);
  // True when no keys remain.
  bool isDone() const;
  // Fatal (check "isDone()") unless no keys remain.
  void shouldBeDone() const;
  // One-line form for logs: "cat" : { "k" -> "v" }, ...
  std::string debugOutput() const;
};

// Reads one record. linenum and endline are both given or both null; when
// given, counting continues from *endline, and on return *linenum is the
// header's line number and *endline the closing line's. At end of input
// before a header the stream is returned failed and out is left empty.
std::istream& getkvData(std::istream& in, kvData& out, int* linenum = nullptr,
                        int* endline = nullptr);

// The text form of a record; keys in order, one line per value line, empty
// values dropped. A value holding "=", "#" or a byte outside printable ASCII
// is fatal.
std::string stringFromKvData(const kvData& data);

// Splits at any character of delimiters, dropping empty parts.
std::vector<std::string> tokenize(const std::string& text, const char* delimiters);
// Splits at every delimiter keeping empty parts, except that a delimiter at
// the very end gives no trailing empty part and an empty text gives no parts.
// The text is read up to its first zero character.
std::vector<std::string> tokenize_withempty(const std::string& text, const char* delimiters);

// Each text read as atoi / atof would (leading numeric part, 0 when none).
std::vector<int> sti(const std::vector<std::string>& texts);
std::vector<float> stf(const std::vector<std::string>& texts);

// The value 0..15 of a hexadecimal digit in either case; any other character
// is fatal (check "0").
int fromHex(char c);

// Reads a number like atoi / atof, but without undefined behaviour on
// out-of-range input: integers saturate, floats become infinities.
int parseIntLikeAtoi(const std::string& text);
float parseFloatLikeAtof(const std::string& text);

#endif  // TREVIK_PARSE_H
