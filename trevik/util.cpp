// Formatting and conversions.
#include "trevik/util.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

#include "trevik/debug.h"

using std::string;

namespace {

// Set for the whole of each StringPrintf call, so a call that starts while another is running
// fails its check.
bool inthread = false;

// Kept for the life of the process; only grows.
std::vector<char>& FormatBuffer() {
  // Allocated once and never freed, so it outlives static destruction; it starts at two bytes and
  // keeps its largest size.
  static std::vector<char>* buf = new std::vector<char>(2);
  return *buf;
}

}  // namespace

string StringPrintf(const char* fmt, ...) {
  CHECK(!inthread);
  inthread = true;
  std::vector<char>& buf = FormatBuffer();
  bool noresize = false;
  int done = 0;
  // One try into the current buffer; if vsnprintf reports a longer result, the buffer grows to
  // done + 1 and a second try must fit.
  while (true) {
    va_list args;
    // A va_list is used up by vsnprintf, so each pass starts it anew.
    va_start(args, fmt);
    done = vsnprintf(buf.data(), buf.size(), fmt, args);
    va_end(args);
    if (done < 0) {
      done = 0;  // an encoding error formats as nothing
      break;
    }
    if (done < (int)buf.size()) break;
    CHECK(noresize == false);
    buf.resize(done + 1);
    noresize = true;
  }
  CHECK(done < (int)buf.size());
  string result(buf.data(), done);
  CHECK(inthread);
  inthread = false;
  return result;
}

string roman_number(int n) {
  int rid = n;
  CHECK(rid >= 0);
  // Shifted by one: n = 13 gives 14, one "X" leaves 4, then "IV", so "XIV".
  ++rid;
  CHECK(rid < 40);
  string out;
  while (rid >= 10) {
    out += "X";
    rid -= 10;
  }
  if (rid == 9) {
    out += "IX";
  } else if (rid >= 5) {
    out += "V";
    out.append(rid - 5, 'I');
  } else if (rid == 4) {
    out += "IV";
  } else {
    out.append(rid, 'I');
  }
  return out;
}

int roman_max() { return 38; }

float lerp(float a, float b, float t) { return (float)((double)a * (1.0 - t) + (double)t * b); }

int modurot(int a, int b) {
  // The sign of % follows a, so -3 % 5 is -3; adding b gives 2.
  int r = a % b;
  return r < 0 ? r + b : r;
}

string rawstrFromFloat(float value) {
  unsigned char bytes[sizeof(float)];
  memcpy(bytes, &value, sizeof(bytes));
  string beef;
  // Memory order, so the text depends on the machine's byte order.
  for (unsigned char b : bytes) beef += Format("%02x", b);
  CHECK(beef.size() == 8);
  return beef;
}

float floatFromString(const string& x) {
  CHECK(x.size() == 8);
  unsigned char bytes[sizeof(float)];
  for (int i = 0; i < 4; ++i) {
    unsigned int v = 0;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wtype-limits"
    CHECK(sscanf(x.c_str() + i * 2, "%2x", &v));  // a bad pair is caught below too
    CHECK(v >= 0 && v < 256);
#pragma GCC diagnostic pop
    bytes[i] = (unsigned char)v;
  }
  float rv;
  memcpy(&rv, bytes, sizeof(rv));
  // The round trip rejects upper-case or otherwise non-canonical text.
  CHECK(rawstrFromFloat(rv) == x);
  return rv;
}

string stringFromLongdouble(long double value) {
  std::ostringstream out;
  out << value;
  return out.str();
}
