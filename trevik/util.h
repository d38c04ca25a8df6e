// Engine-wide formatting and small conversions. StringPrintf, roman_number
// and modurot are kept as part of this interface although only tests call
// them today.
#ifndef TREVIK_UTIL_H
#define TREVIK_UTIL_H

#include <string>

// printf-style formatting into a string (vsnprintf semantics), through one
// process-wide buffer. Not reentrant: a call made while another is running
// (from a printf hook, a signal handler or a second thread) is fatal
// (check "!inthread").
std::string StringPrintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The Roman numeral of n + 1 for n from 0 to 38 (I .. XXXIX); other n fatal.
std::string roman_number(int n);
// 38, the largest argument roman_number accepts.
int roman_max();

// a * (1 - t) + t * b, computed in double precision.
float lerp(float a, float b, float t);

// a modulo b in 0 .. b - 1, negative a included (b > 0).
int modurot(int a, int b);

// The float's four bytes in memory order, each as two lower-case hex digits.
std::string rawstrFromFloat(float value);
// The inverse of rawstrFromFloat; anything it would not have written
// (wrong length, non-hex or upper-case digits) is fatal.
float floatFromString(const std::string& text);

// The number as a default-formatted output string stream writes it.
std::string stringFromLongdouble(long double value);

#endif  // TREVIK_UTIL_H
