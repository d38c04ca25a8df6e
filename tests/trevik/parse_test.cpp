// Line reader, tokenizers, number lists and the kvData record format.
#include "trevik/parse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "tests/support/CheckDeath.h"

namespace {

using Strings = std::vector<std::string>;

// Reads the first record from the text and returns whatever getkvData left in it, even if reading
// failed; no line counters are passed, so the record needs no line-number bookkeeping.
kvData ReadOne(const std::string& text) {
  std::istringstream in(text);
  kvData data;
  getkvData(in, data);
  return data;
}

// The input's lines are blank, comment-only, "help # trailing", a lone tab and " a=b  ". The count
// advances for every line read, skipped ones too, so it reads 3 after "help" and 5 after "a=b". At
// end of input the call returns false and clears the line.
TEST(GetLineStrippedTest, SkipsCommentsAndBlankLinesAndCountsEveryLine) {
  std::istringstream in("\n  # only a comment\n  help # trailing\n\t\n a=b  \n");
  std::string line;
  int count = 0;
  ASSERT_TRUE(getLineStripped(in, line, &count));
  EXPECT_EQ(line, "help");
  EXPECT_EQ(count, 3);
  ASSERT_TRUE(getLineStripped(in, line, &count));
  EXPECT_EQ(line, "a=b");
  EXPECT_EQ(count, 5);
  EXPECT_FALSE(getLineStripped(in, line, &count));
  EXPECT_EQ(line, "");
}

// Every character of the second argument acts as a delimiter, and runs of delimiters or delimiters
// at the ends give no empty tokens.
TEST(TokenizeTest, DropsEmptyParts) {
  EXPECT_EQ(tokenize("/home//a/", "/"), (Strings{"home", "a"}));
  EXPECT_EQ(tokenize("a b=c", " ="), (Strings{"a", "b", "c"}));
  EXPECT_EQ(tokenize("", " "), Strings{});
}

// Leading and inner empty parts are kept, but one trailing empty part is dropped: "a," gives
// {"a"}, "a,," gives {"a", ""} and "," gives {""}. The last case holds an embedded NUL, and the
// expected result shows that splitting ends there.
TEST(TokenizeTest, WithEmptyKeepsInnerEmptyParts) {
  struct Case {
    std::string text;
    Strings parts;
  } cases[] = {
      {"a,,b", {"a", "", "b"}},
      {",a", {"", "a"}},
      {"a,", {"a"}},
      {"a,,", {"a", ""}},
      {",", {""}},
      {"", {}},
      {std::string("a,b\0,c", 6), {"a", "b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(tokenize_withempty(c.text, ","), c.parts) << c.text;
}

// Bad or empty text reads as 0 and a trailing suffix is ignored ("7x" gives 7). 99999999999 is out
// of int range and clamps to 2147483647, while 1e99 overflows float to infinity.
TEST(NumbersTest, ReadLikeAtoiAndAtof) {
  EXPECT_EQ(sti({"12", "-3", "7x", "x", "", "99999999999"}),
            (std::vector<int>{12, -3, 7, 0, 0, 2147483647}));
  std::vector<float> f = stf({"1.5", "-2e1", "abc", "1e99"});
  ASSERT_EQ(f.size(), 4u);
  EXPECT_FLOAT_EQ(f[0], 1.5f);
  EXPECT_FLOAT_EQ(f[1], -20.f);
  EXPECT_EQ(f[2], 0.f);
  EXPECT_TRUE(std::isinf(f[3]));
}

TEST(FromHexTest, DigitsInEitherCase) {
  EXPECT_EQ(fromHex('0'), 0);
  EXPECT_EQ(fromHex('9'), 9);
  EXPECT_EQ(fromHex('a'), 10);
  EXPECT_EQ(fromHex('F'), 15);
}

// A non-hex character fails a check whose condition text is the literal 0, which is an
// unconditional failure.
TEST(FromHexDeathTest, OtherCharactersStop) {
  EXPECT_CHECK_FAILURE(fromHex('g'), "0");
}

// Two "a" lines are joined with a newline into "1\n2", and the bare key "b" reads as empty. When
// written back, the joined value splits into two indented a= lines and the empty "b" is left out.
TEST(KvDataTest, RepeatedKeysJoinAndBareKeysAreEmpty) {
  kvData data = ReadOne("items {\na=1\na=2\nb\n}\n");
  EXPECT_EQ(data.category, "items");
  EXPECT_EQ(data.read("a"), "1\n2");
  EXPECT_EQ(data.read("b"), "");
  EXPECT_EQ(stringFromKvData(data), "items {\n  a=1\n  a=2\n}\n");
}

// Keys and values are not trimmed, so "key = value" gives key "key " and value " value". Empty
// parts are dropped: "=y" becomes the bare key "y" and "a==b" becomes a=b.
TEST(KvDataTest, SpacesAndEmptyPartsInBodyLines) {
  kvData data = ReadOne("x {\nkey = value\n=y\na==b\n}\n");
  EXPECT_EQ(data.read("key "), " value");
  EXPECT_EQ(data.read("y"), "");
  EXPECT_EQ(data.read("a"), "b");
}

TEST(KvDataTest, SuccessiveRecordsWithRunningLineNumbers) {
  std::istringstream in("# header comment\n\nfirst  {\n  a=1 # note\n}\nsecond {\n}\n\n");
  kvData data;
  int linenum = 0, endline = 0;
  ASSERT_TRUE(getkvData(in, data, &linenum, &endline));
  EXPECT_EQ(data.category, "first");
  EXPECT_EQ(data.read("a"), "1");
  EXPECT_EQ(linenum, 3);
  EXPECT_EQ(endline, 5);
  ASSERT_TRUE(getkvData(in, data, &linenum, &endline));
  EXPECT_EQ(data.category, "second");
  EXPECT_TRUE(data.isDone());
  EXPECT_EQ(linenum, 6);
  EXPECT_EQ(endline, 7);
  EXPECT_FALSE(getkvData(in, data, &linenum, &endline));
  EXPECT_EQ(data.category, "");
  EXPECT_TRUE(data.kv.empty());
}

// The values test a space-separated value, a value with a newline and every printable punctuation
// character except '=' and '#', which the writer refuses.
TEST(KvDataTest, ReadWriteRoundTrip) {
  kvData data;
  data.category = "thing";
  data.kv["name"] = "a b c";
  data.kv["lines"] = "one\ntwo";
  data.kv["sym"] = "!\"$%&'()*+,-./:;<>?@[\\]^_`{|}~";
  kvData back = ReadOne(stringFromKvData(data));
  EXPECT_EQ(back.category, data.category);
  EXPECT_EQ(back.kv, data.kv);
}

// saferead returns a placeholder for a missing key instead of stopping. consume removes the key it
// reads, so isDone becomes true only after both keys are consumed.
TEST(KvDataTest, ConsumeSafereadAndDebugOutput) {
  kvData data = ReadOne("obj {\nk=v\nm=n\n}\n");
  EXPECT_EQ(data.debugOutput(), "\"obj\" : { \"k\" -> \"v\" }, { \"m\" -> \"n\" }, ");
  EXPECT_EQ(data.saferead("x"), "(missing key x)");
  EXPECT_EQ(data.consume("k"), "v");
  EXPECT_FALSE(data.isDone());
  EXPECT_EQ(data.consume("m"), "n");
  EXPECT_TRUE(data.isDone());
  data.shouldBeDone();
}

// The category line must be exactly a name and "{" separated by spaces, so a tab or a brace on its
// own line gives the wrong token count. A body line with two '=' gives three tokens. Reaching the
// end before "}" fails unconditionally.
TEST(KvDataDeathTest, MalformedTextStops) {
  struct Case {
    const char* text;
    const char* check;
  } cases[] = {
      {"items\t{\n}\n", "tok.size() == 2"},
      {"items\n{\n}\n", "tok.size() == 2"},
      {"items [\n}\n", "tok[1] == \"{\""},
      {"items {\na=b=c\n}\n", "tok.size() == 1 || tok.size() == 2"},
      {"items {\na=b\n", "0"},
  };
  for (const Case& c : cases) {
    EXPECT_CHECK_FAILURE(ReadOne(c.text), c.check) << c.text;
  }
}

// A failed read prints the whole record before the check fails. A value with a tab can be read in,
// but its read failure still reports the key check.
TEST(KvDataDeathTest, MissingKeysAndLeftoversStop) {
  kvData data = ReadOne("obj {\nk=v\n}\n");
  EXPECT_EXIT(data.read("x"), ::testing::KilledBySignal(SIGKILL),
              "Couldn't find key x in kvdata obj \\{\n  k=v\n\\}\n.*" +
                  CheckFailureRegex("kv.count(key)"));
  EXPECT_EXIT(data.consume("x"), ::testing::KilledBySignal(SIGKILL),
              "Failed to read key \"x\" in object \"obj\"\n.*" +
                  CheckFailureRegex("kv.count(key) == 1"));
  EXPECT_CHECK_FAILURE(data.shouldBeDone(), "isDone()");
  kvData tabbed = ReadOne("obj {\nk=a\tb\n}\n");  // readable, but not writable
  EXPECT_CHECK_FAILURE(tabbed.read("x"), "kv.count(key)");
  int linenum = 0;
  std::istringstream in("");
  // The line pointers must be both given or both null.
  EXPECT_CHECK_FAILURE(getkvData(in, data, &linenum, nullptr), "!linenum == !endline");
}

// '=' and '#' inside a value fail their own checks, while tabs, DEL and bytes above 127 fail
// unconditionally. This keeps each written record readable by getkvData.
TEST(KvDataDeathTest, WriterRefusesCharactersItCannotReadBack) {
  struct Case {
    std::string value;
    const char* check;
  } cases[] = {
      {"a=b", "remu[i][j] != '='"},
      {"a#b", "remu[i][j] != '#'"},
      {"tab\there", "0"},
      {"del\x7f", "0"},
      {"high\xc3\xa9", "0"},
  };
  for (const Case& c : cases) {
    kvData data;
    data.category = "c";
    data.kv["k"] = c.value;
    EXPECT_CHECK_FAILURE(stringFromKvData(data), c.check) << c.value;
  }
}

}  // namespace
