// Input streams: shared positions, memory bounds, strings, whole-data reads
// and the fatal typed reads.
#include "Orbo/InputStream.h"
#include "tests/support/CheckDeath.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A stream over a copy of bytes that the stream owns.
InputStream MemoryStream(const std::vector<unsigned char>& bytes) {
  // At least one byte is allocated, so an empty vector still gives the stream a block to own,
  // since malloc(0) may return null.
  void* copy = malloc(bytes.size() > 0 ? bytes.size() : 1);
  if (!bytes.empty()) memcpy(copy, bytes.data(), bytes.size());
  return InputStream::FromMemory(copy, static_cast<int>(bytes.size()), true);
}

// Byte i holds i, so each expected value follows from its position; for example, a ReadInt at
// position 0 gives 0x03020100.
std::vector<unsigned char> Counting(int n) {
  std::vector<unsigned char> v(n);
  for (int i = 0; i < n; i++) v[i] = static_cast<unsigned char>(i);
  return v;
}

// A memory block whose length is reported as unknown; records each read's count.
class UnknownLengthController : public MemoryInputStreamController {
 public:
  // The test's vector keeps the bytes alive for the controller's lifetime.
  UnknownLengthController(const void* data, int length, std::vector<int>* counts)
      : MemoryInputStreamController(data, length, false), counts_(counts) {}
  // A length of -1 sends ReadAllData down its growing-buffer path.
  int GetLength() const override { return -1; }
  // The count is recorded before delegating, so the test sees the size of every request, including
  // ones that come back short.
  int ReadData(int size, int count, void* buffer) override {
    counts_->push_back(count);
    return MemoryInputStreamController::ReadData(size, count, buffer);
  }

 private:
  std::vector<int>* counts_;
};

// Counts live controllers, to check the reference counting.
int gLiveControllers = 0;
// The constructor adds one and the destructor removes one, so gLiveControllers is the number of
// controllers not yet destroyed.
class CountedController : public MemoryInputStreamController {
 public:
  CountedController() : MemoryInputStreamController("abc", 3, false) { gLiveControllers++; }
  ~CountedController() override { gLiveControllers--; }
};

// Copies share one controller. Reading 4 bytes through a moves b to position 4, and b's ReadChar
// then returns byte 4 and moves a to 5.
TEST(InputStreamTest, CopiesShareTheControllerAndPosition) {
  InputStream a = MemoryStream(Counting(16));
  InputStream b = a;
  EXPECT_EQ(a.ReadInt(), 0x03020100);
  EXPECT_EQ(b.GetPosition(), 4);
  EXPECT_EQ(b.ReadChar(), 4);
  EXPECT_EQ(a.GetPosition(), 5);
}

TEST(InputStreamTest, ControllerIsDeletedWithTheLastHandle) {
  {
    InputStream a(new CountedController);
    EXPECT_EQ(gLiveControllers, 1);
    {
      InputStream b = a;
      InputStream c(new CountedController);
      EXPECT_EQ(gLiveControllers, 2);
      c = b;  // drops the second controller
      EXPECT_EQ(gLiveControllers, 1);
      // Self-assignment must neither delete the shared controller nor change the count.
      c = c;
      EXPECT_EQ(gLiveControllers, 1);
    }
    // b and c are gone, but a still holds the first controller.
    EXPECT_EQ(gLiveControllers, 1);
  }
  EXPECT_EQ(gLiveControllers, 0);
}

// ReadData returns whole elements. At 8 of 10, one 4-byte element does not fit, so it returns 0
// and the position stays put. Five 1-byte elements yield the 2 that remain.
TEST(InputStreamTest, MemoryReadsStopAtTheEnd) {
  InputStream s = MemoryStream(Counting(10));
  ASSERT_TRUE(s.SkipAhead(8));
  unsigned char buf[8] = {0};
  EXPECT_EQ(s.ReadData(4, 1, buf), 0);
  EXPECT_EQ(s.GetPosition(), 8);
  EXPECT_EQ(s.ReadData(1, 5, buf), 2);
  EXPECT_EQ(buf[0], 8);
  EXPECT_EQ(buf[1], 9);
  EXPECT_EQ(s.GetPosition(), 10);
}

// SkipAhead clamps the position to 0..length and returns false when it had to clamp: 0+20 ends at
// 10, 10-4 is 6 and succeeds, and 6-100 ends at 0. INT32_MAX must clamp to 10 rather than overflow
// the sum.
TEST(InputStreamTest, MemorySkipPastEitherEndClamps) {
  InputStream s = MemoryStream(Counting(10));
  EXPECT_FALSE(s.SkipAhead(20));
  EXPECT_EQ(s.GetPosition(), 10);
  EXPECT_TRUE(s.SkipAhead(-4));
  EXPECT_EQ(s.GetPosition(), 6);
  EXPECT_FALSE(s.SkipAhead(-100));
  EXPECT_EQ(s.GetPosition(), 0);
  EXPECT_FALSE(s.SkipAhead(INT32_MAX));
  EXPECT_EQ(s.GetPosition(), 10);
}

// Look-ahead offsets count from the current position, so offset 2 from position 2 reads bytes 4
// and 5 as 0x0504. Offset 6 reaches byte 8, leaving 2 of the 4 requested. Offsets before the start
// or far past the end, a zero size and a negative count all read nothing.
TEST(InputStreamTest, LookAheadLeavesThePositionAndChecksBounds) {
  InputStream s = MemoryStream(Counting(10));
  s.SkipAhead(2);
  EXPECT_EQ(s.LookAheadReadShort(2), 0x0504);
  EXPECT_EQ(s.GetPosition(), 2);
  unsigned char buf[4];
  EXPECT_EQ(s.LookAheadReadData(-3, 1, 1, buf), 0);
  EXPECT_EQ(s.LookAheadReadData(INT32_MAX, 1, 1, buf), 0);
  EXPECT_EQ(s.LookAheadReadData(6, 1, 4, buf), 2);
  EXPECT_EQ(s.ReadData(0, 4, buf), 0);
  EXPECT_EQ(s.ReadData(1, -1, buf), 0);
  EXPECT_EQ(s.GetPosition(), 2);
}

// The bool, short and int bytes are written out little-endian, but the float, double and int64 are
// appended in host byte order. The test therefore matches only on a little-endian host, and a
// look-ahead at offset 0 reads the same value that the next read consumes.
TEST(InputStreamTest, TypedReadsAreRawLittleEndian) {
  std::vector<unsigned char> bytes = {1, 0, 0xfe, 0xff, 0x78, 0x56, 0x34, 0x12};
  float f = 1.5f;
  double d = -2.25;
  int64 big = 0x0102030405060708LL;
  bytes.insert(bytes.end(), reinterpret_cast<unsigned char*>(&f), reinterpret_cast<unsigned char*>(&f) + 4);
  bytes.insert(bytes.end(), reinterpret_cast<unsigned char*>(&d), reinterpret_cast<unsigned char*>(&d) + 8);
  bytes.insert(bytes.end(), reinterpret_cast<unsigned char*>(&big), reinterpret_cast<unsigned char*>(&big) + 8);
  InputStream s = MemoryStream(bytes);
  EXPECT_TRUE(s.ReadBool());
  EXPECT_FALSE(s.ReadBool());
  EXPECT_EQ(s.ReadShort(), -2);
  EXPECT_EQ(s.LookAheadReadInt(0), 0x12345678);
  EXPECT_EQ(s.ReadInt(), 0x12345678);
  EXPECT_EQ(s.LookAheadReadFloat(0), 1.5f);
  EXPECT_EQ(s.ReadFloat(), 1.5f);
  EXPECT_EQ(s.LookAheadReadDouble(0), -2.25);
  EXPECT_EQ(s.ReadDouble(), -2.25);
  EXPECT_EQ(s.LookAheadReadInt64(0), big);
  EXPECT_EQ(s.ReadInt64(), big);
}

// A string is a 16-bit length followed by that many bytes. Length 5 covers 'a','b',0,'c','d',
// which yields "ab", yet the position moves by 2+5 to 7, where the look-ahead finds length 2 and
// "xy".
TEST(InputStreamTest, StringsAreCutAtTheFirstZeroByte) {
  InputStream s = MemoryStream({5, 0, 'a', 'b', 0, 'c', 'd', 2, 0, 'x', 'y'});
  std::string out;
  ASSERT_TRUE(s.LookAheadReadString(7, &out));
  EXPECT_EQ(out, "xy");
  EXPECT_EQ(s.GetPosition(), 0);
  EXPECT_EQ(s.ReadString(), "ab");
  EXPECT_EQ(s.GetPosition(), 7);
  EXPECT_EQ(s.ReadString(), "xy");
}

// Every case fails before the output is written: an absent or one-byte length, 0xffff read as a
// negative length, or a declared length of 4 with only 2 bytes present.
TEST(InputStreamTest, BadStringsLeaveTheOutputUnchanged) {
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {"no length", {}},
      {"half a length", {3}},
      {"negative length", {0xff, 0xff, 'a'}},
      {"short text", {4, 0, 'a', 'b'}},
  };
  for (const Case& c : cases) {
    InputStream s = MemoryStream(c.bytes);
    std::string out = "keep";
    EXPECT_FALSE(s.LookAheadReadString(0, &out)) << c.name;
    EXPECT_FALSE(s.ReadString(&out)) << c.name;
    EXPECT_EQ(out, "keep") << c.name;
  }
}

TEST(InputStreamTest, ReadAllDataWithKnownLength) {
  InputStream s = MemoryStream(Counting(100));
  s.SkipAhead(40);
  void* data = nullptr;
  // The buffer holds the bytes from the current position to the end, 100-40 = 60, and is released
  // with free.
  ASSERT_EQ(s.ReadAllData(&data), 60);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(static_cast<unsigned char*>(data)[0], 40);
  EXPECT_EQ(static_cast<unsigned char*>(data)[59], 99);
  free(data);
  // At the end: a 1-byte buffer and nothing read.
  ASSERT_EQ(s.ReadAllData(&data), 0);
  EXPECT_NE(data, nullptr);
  free(data);
}

TEST(InputStreamTest, ReadAllDataWithUnknownLengthGrowsByDoubling) {
  std::vector<unsigned char> bytes = Counting(600);
  std::vector<int> counts;
  InputStream s(new UnknownLengthController(bytes.data(), 600, &counts));
  void* data = nullptr;
  // The third request gets only 88 of its 512 bytes, and 256+256+88 gives the 600 returned.
  ASSERT_EQ(s.ReadAllData(&data), 600);
  // Buffer sizes 256, 512, 1024: each round reads into the free part.
  EXPECT_EQ(counts, (std::vector<int>{256, 256, 512}));
  EXPECT_EQ(memcmp(data, bytes.data(), 600), 0);
  free(data);
}

TEST(InputStreamTest, FileStreams) {
  char path[] = "/tmp/quorvex_inputstream_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // The file is a 2-byte length of 3, "hey", then ten digits, 15 bytes in all. Byte 5 is '0', and
  // after the string and a skip of 2, bytes 7..14 are "23456789".
  const char text[] = "\x03\x00hey0123456789";
  // The literal's terminating zero is not written.
  ASSERT_EQ(write(fd, text, sizeof(text) - 1), static_cast<ssize_t>(sizeof(text) - 1));
  close(fd);

  // Braces pick the std::string path constructor.
  InputStream s{std::string(path)};
  ASSERT_TRUE(s.IsValid());
  EXPECT_EQ(s.GetLength(), 15);
  EXPECT_EQ(s.LookAheadReadChar(5), '0');
  EXPECT_EQ(s.ReadString(), "hey");
  EXPECT_EQ(s.GetPosition(), 5);
  EXPECT_TRUE(s.SkipAhead(2));
  void* data = nullptr;
  ASSERT_EQ(s.ReadAllData(&data), 8);
  EXPECT_EQ(memcmp(data, "23456789", 8), 0);
  free(data);
  unsigned char c;
  // ReadAllData left the position at the end, so nothing more can be read.
  EXPECT_EQ(s.ReadData(1, 1, &c), 0);
  unlink(path);

  InputStream missing("/nonexistent/quorvex/file");
  EXPECT_FALSE(missing.IsValid());
  EXPECT_EQ(missing.ReadData(1, 1, &c), 0);
  // A stream built on a null controller reports itself invalid.
  EXPECT_FALSE(InputStream(static_cast<InputStreamController*>(nullptr)).IsValid());
}

// A typed read that cannot get all its bytes exits with code 255. The message gives the position
// tried, which for a look-ahead is the position plus the offset (0+2). ReadInt at 3 of 5 has only
// 2 bytes, ReadChar at 5 has none, and the string length from bytes 0,1 is 256, far more than the
// 3 left.
TEST(InputStreamDeathTest, ShortTypedReadsAreFatal) {
  struct Case {
    int skip;
    int which;
    const char* message;
  } cases[] = {
      {3, 0, "Error reading int value from input stream at position 3\\."},
      {0, 1, "Error reading double value from input stream at position 2\\."},
      {5, 2, "Error reading char value from input stream at position 5\\."},
      {0, 3, "Error reading string value from input stream at position 0\\."},
  };
  for (const Case& c : cases) {
    // exit(0) is reached only if no read was fatal, and that fails the expected code of 255. The
    // messages are regular expressions, which is why the dots are escaped.
    EXPECT_EXIT(
        {
          FatalToStderr();
          InputStream s = MemoryStream(Counting(5));
          s.SkipAhead(c.skip);
          if (c.which == 0) s.ReadInt();
          if (c.which == 1) s.LookAheadReadDouble(2);
          if (c.which == 2) s.ReadChar();
          if (c.which == 3) s.ReadString();
          exit(0);
        },
        ::testing::ExitedWithCode(255), c.message);
  }
}

}  // namespace
