// Session files: what the writer writes reads back the same, and every
// malformed file is refused with the number of the line at fault.
#include "trevik/session_file.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

const char kHeader[] =
    "session {\n  format=1\n  engine=1.0\n  game=g\n  seed=7\n  width=1024\n  height=768\n  "
    "start=5\n}\n";

Session Sample() {
  Session s;
  s.header.engine = "1.0";
  s.header.game = "my game";
  s.header.seed = 4294967295u;
  s.header.width = 800;
  s.header.height = 600;
  s.header.start = 420;
  SessionFrame a;
  a.number = 1;
  a.dt = 433;
  a.has_size = true, a.width = 800, a.height = 600;
  a.has_position = true, a.x = -5, a.y = 100;
  a.has_focus = true, a.in_focus = false, a.focus_lost = true;
  a.has_joysticks = true, a.joysticks_changed = true, a.joystick_count = 2;
  Os::KeyEvent key = {OrboKey(97, -1), 1.0f, 0, 0, 1000, 10, 20, true, false};
  Os::KeyEvent motion = {kNoKey, 0.0f, -3, 7, 1004, 7, 27, false, true};
  Os::KeyEvent axis = {OrboKey(2, 1), 0.3359375f, 0, 0, 1004, 7, 27, false, false};
  Os::KeyEvent wheel = {OrboKey(304, -1), 1.25f, 0, 0, 1005, 7, 27, false, false};
  a.events = {key, motion, axis, wheel};
  a.has_pump = true, a.pump_time = 1010, a.pump_x = 7, a.pump_y = 27;
  a.quit = true;
  a.has_loop = true, a.loop_ms = 17;
  SessionFrame b;
  b.number = 2;
  b.dt = 16;  // a frame of a modal loop: no loop line
  s.frames = {a, b};
  return s;
}

// Builds the file in writer order: the header, then each frame's lines appended in sequence.
std::string Text(const Session& s) {
  std::string text = SessionHeaderText(s.header);
  for (const SessionFrame& f : s.frames) AppendSessionFrameText(f, &text);
  return text;
}

// The parser is given a pointer and a length, so the text's own terminator plays no part.
bool Parse(const std::string& text, Session* s, std::string* error) {
  return ParseSession(text.data(), text.size(), s, error);
}

// Every field is checked against what was written, including the frame with no optional lines.
TEST(SessionFileTest, WhatIsWrittenReadsBackTheSame) {
  Session written = Sample();
  std::string text = Text(written);
  Session read;
  std::string error;
  ASSERT_TRUE(Parse(text, &read, &error)) << error << "\n" << text;
  EXPECT_EQ(read.header.game, "my game");
  EXPECT_EQ(read.header.engine, "1.0");
  EXPECT_EQ(read.header.seed, 4294967295u);
  EXPECT_EQ(read.header.width, 800);
  EXPECT_EQ(read.header.height, 600);
  EXPECT_EQ(read.header.start, 420);
  ASSERT_EQ(read.frames.size(), 2u);
  const SessionFrame& a = read.frames[0];
  const SessionFrame& w = written.frames[0];
  EXPECT_EQ(a.number, 1);
  EXPECT_EQ(a.dt, 433);
  EXPECT_TRUE(a.has_loop);
  EXPECT_EQ(a.loop_ms, 17);
  EXPECT_TRUE(a.has_size && a.width == 800 && a.height == 600);
  EXPECT_TRUE(a.has_position && a.x == -5 && a.y == 100);
  EXPECT_TRUE(a.has_focus && !a.in_focus && a.focus_lost);
  EXPECT_TRUE(a.has_joysticks && a.joysticks_changed && a.joystick_count == 2);
  EXPECT_TRUE(a.has_pump && a.pump_time == 1010 && a.pump_x == 7 && a.pump_y == 27);
  EXPECT_TRUE(a.quit);
  ASSERT_EQ(a.events.size(), w.events.size());
  for (size_t i = 0; i < a.events.size(); i++) {
    const Os::KeyEvent& x = a.events[i];
    const Os::KeyEvent& y = w.events[i];
    EXPECT_EQ(x.key, y.key) << i;
    // EXPECT_EQ on floats demands exact equality, so the text form must keep every bit of
    // press_amount.
    EXPECT_EQ(x.press_amount, y.press_amount) << i;  // bit for bit
    EXPECT_TRUE(x.dx == y.dx && x.dy == y.dy && x.timestamp == y.timestamp) << i;
    EXPECT_TRUE(x.cursor_x == y.cursor_x && x.cursor_y == y.cursor_y) << i;
    EXPECT_TRUE(x.num_lock == y.num_lock && x.caps_lock == y.caps_lock) << i;
  }
  EXPECT_FALSE(read.frames[1].has_loop);
  EXPECT_FALSE(read.frames[1].has_pump);
  // And the text is stable: written again, it is the same text.
  EXPECT_EQ(Text(read), text);
}

// A leading comment, a blank line and a trailing comment-only line are all accepted, and a header
// with no frames is a valid session.
TEST(SessionFileTest, CommentsBlankLinesAndNoFramesAreFine) {
  Session s;
  std::string error;
  ASSERT_TRUE(Parse("# a comment\n\n" + std::string(kHeader) + "   # trailing\n", &s, &error))
      << error;
  EXPECT_TRUE(s.frames.empty());
  EXPECT_EQ(s.header.seed, 7u);
}

// The game name holds '=', '#' and a newline, which the header text cannot carry. The writer
// replaces each with '_', so the file still parses and reads back as "a_b_c_d".
TEST(SessionFileTest, HeaderValuesAreKeptWritable) {
  SessionHeader h;
  h.engine = "1.0";
  h.game = "a=b#c\nd";
  h.width = h.height = 1;
  Session s;
  std::string error;
  ASSERT_TRUE(Parse(SessionHeaderText(h), &s, &error)) << error;
  EXPECT_EQ(s.header.game, "a_b_c_d");
}

TEST(SessionFileTest, MalformedFilesAreRefusedWithTheLine) {
  const std::string h = kHeader;  // lines 1 to 9
  const std::string frame1 = "frame n=1 dt=16\n";
  const std::string ev =
      "event n=1 key=97 device=-1 amount=1 dx=0 dy=0 time=100 x=0 y=0 num=0 caps=0\n";
  struct Case {
    const char* what;
    std::string text;
    const char* error;  // the start of the message
  };
  const std::vector<Case> cases = {
      {"empty", "", "the file is empty"},
      {"garbage",
       "\x7f"
       "ELF\x01\x02\n",
       "line 1: expected the header"},
      {"cut inside the header", h.substr(0, 43), "line 4: the file ends inside the header"},
      {"cut inside a line", h + frame1 + "event n=1 key=9", "line 11: cut short"},
      {"a million characters", h + std::string(1000000, 'x') + "\n", "line 10: longer than 1024"},
      {"header without a key", "session {\n  format=1\n}\n", "line 3: the header lacks engine"},
      {"unknown header key", "session {\n  colour=red\n", "line 2: unknown header key \"colour\""},
      {"header key twice", "session {\n  format=1\n  format=1\n", "line 3: format given twice"},
      {"bad format", "session {\n  format=2\n", "line 2: format=2 is outside 1..1"},
      {"seed too big", "session {\n  seed=4294967296\n", "line 2: seed=4294967296 is outside"},
      {"unknown kind", h + frame1 + "teleport n=1\n", "line 11: unknown kind \"teleport\""},
      {"event before any frame", h + ev, "line 10: event before the first frame line"},
      {"frames going backwards", h + frame1 + "frame n=2 dt=1\nframe n=1 dt=1\n",
       "line 12: frame numbers go backwards (1 after 2)"},
      {"a line for an earlier frame", h + frame1 + "frame n=2 dt=1\nquit n=1\n",
       "line 12: frame numbers go backwards (1 after 2)"},
      {"a frame left out", h + frame1 + "frame n=3 dt=1\n", "line 11: frame 2 is missing"},
      {"first frame not 1", h + "frame n=0 dt=1\n", "line 10: n=0 is outside"},
      {"a line ahead of its frame", h + frame1 + "quit n=2\n", "line 11: quit for frame 2 before"},
      {"missing field", h + frame1 + "size n=1 w=5\n", "line 11: size lacks h"},
      {"unknown field", h + frame1 + "size n=1 w=5 h=5 d=5\n", "line 11: size has no field \"d\""},
      {"field twice", h + frame1 + "size n=1 w=5 w=5 h=5\n", "line 11: w given twice"},
      {"not a number", h + frame1 + "size n=1 w=five h=5\n", "line 11: w is not a number"},
      {"trailing letters", h + frame1 + "size n=1 w=5px h=5\n", "line 11: w is not a number"},
      {"window too big", h + frame1 + "size n=1 w=100000 h=5\n", "line 11: w=100000 is outside"},
      {"negative time step", h + "frame n=1 dt=-1\n", "line 10: dt=-1 is outside"},
      {"two size lines", h + frame1 + "size n=1 w=5 h=5\nsize n=1 w=6 h=6\n",
       "line 12: a second size line for frame 1"},
      {"a derived key",
       h + frame1 + "event n=1 key=0 device=-3 amount=1 dx=0 dy=0 time=1 x=0 y=0 num=0 caps=0\n",
       "line 11: device=-3 is outside"},
      {"no such keyboard key",
       h + frame1 + "event n=1 key=-1 device=-1 amount=1 dx=0 dy=0 time=1 x=0 y=0 num=0 caps=0\n",
       "line 11: no key -1 on device -1"},
      {"no such joystick key",
       h + frame1 + "event n=1 key=60 device=0 amount=1 dx=0 dy=0 time=1 x=0 y=0 num=0 caps=0\n",
       "line 11: no key 60 on device 0"},
      {"amount not finite",
       h + frame1 + "event n=1 key=97 device=-1 amount=nan dx=0 dy=0 time=1 x=0 y=0 num=0 caps=0\n",
       "line 11: bad amount \"nan\""},
      {"a lock that is not 0 or 1",
       h + frame1 + "event n=1 key=97 device=-1 amount=1 dx=0 dy=0 time=1 x=0 y=0 num=2 caps=0\n",
       "line 11: num=2 is outside 0..1"},
      {"time jumping a day", h + frame1 + ev + "pump n=1 time=86400100 x=0 y=0\n",
       "line 12: time jumps by more than"},
      {"event after the pump", h + frame1 + "pump n=1 time=5 x=0 y=0\n" + ev,
       "line 12: event after the frame's pump line"},
      {"a line after the loop line", h + frame1 + "loop n=1 ms=3\nquit n=1\n",
       "line 12: quit after the loop line of frame 1"},
  };
  // Only the start of each message is compared, so text after the quoted prefix can change freely.
  for (const Case& c : cases) {
    Session s;
    std::string error;
    EXPECT_FALSE(Parse(c.text, &s, &error)) << c.what;
    EXPECT_EQ(error.compare(0, strlen(c.error), c.error), 0) << c.what << ": " << error;
  }
}

// The example in the scripting guide must stay a parseable session. The first fenced block after
// the session-file heading is cut out, and its start moves past the four characters of the opening
// fence and newline.
TEST(SessionFileTest, TheGuidesExampleReads) {
  std::ifstream in(QUORVEX_SOURCE_DIR "/docs/scripting.md");
  std::stringstream guide;
  guide << in.rdbuf();
  std::string text = guide.str();
  size_t at = text.find("### The session file");
  ASSERT_NE(at, std::string::npos);
  size_t begin = text.find("```\n", at);
  ASSERT_NE(begin, std::string::npos);
  begin += 4;
  size_t end = text.find("```", begin);
  ASSERT_NE(end, std::string::npos);
  Session s;
  std::string error;
  ASSERT_TRUE(Parse(text.substr(begin, end - begin), &s, &error)) << error;
  ASSERT_EQ(s.frames.size(), 2u);
  EXPECT_EQ(s.frames[1].events.size(), 1u);
  EXPECT_TRUE(s.frames[1].quit);
  EXPECT_EQ(s.header.start, 362);
}

// A file that cannot be opened gives exactly this message, with no line number, because no line
// was read.
TEST(SessionFileTest, AFileThatCannotBeReadIsRefused) {
  Session s;
  std::string error;
  EXPECT_FALSE(ReadSessionFile("/nonexistent/session.txt", &s, &error));
  EXPECT_EQ(error, "cannot be read");
}

}  // namespace
