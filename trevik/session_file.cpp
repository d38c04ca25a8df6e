// Session files (see session_file.h). The reader is strict: every field of
// every line must be present, known and within range, because what it
// accepts goes straight to the input manager and the clock, and a session
// file is input like any other (cut, hand-edited, damaged).
#include "trevik/session_file.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "Orbo/Base.h"
#include "Orbo/OrboKey.h"

namespace {

// The header line must read exactly "session {".
const char kHeaderName[] = "session";
// The only format version the reader accepts, and the one the writer writes.
const int kFormat = 1;
// Bounds the device field of an event to -1..31 and the joystick count to 0..32.
const int kMaxJoysticks = 32;
const int kMaxCoordinate = 1000000;
const float kMaxAmount = 1000000.0f;

// The fields of each kind of frame line, in the order they are written.
struct LineKind {
  const char* name;
  std::vector<const char*> fields;
};

// Each kind's field list is both what the reader requires, every field exactly once, and the only
// fields it allows.
const std::vector<LineKind>& Kinds() {
  static const std::vector<LineKind> kinds = {
      {"frame", {"n", "dt"}},
      {"event", {"n", "key", "device", "amount", "dx", "dy", "time", "x", "y", "num", "caps"}},
      {"pump", {"n", "time", "x", "y"}},
      {"size", {"n", "w", "h"}},
      {"pos", {"n", "x", "y"}},
      {"focus", {"n", "in", "lost"}},
      {"joysticks", {"n", "changed", "count"}},
      {"quit", {"n"}},
      {"loop", {"n", "ms"}},
  };
  return kinds;
}

// A parser for one Parse call. Across the lines it keeps the line number, the header state, the
// header keys seen, the current frame and the largest event time.
class Reader {
 public:
  Reader(Session* session, std::string* error) : session_(session), error_(error) {}

  bool Parse(const char* data, size_t size) {
    *session_ = Session();
    if (size > kSessionMaxBytes)
      return Fail(Format("the file is larger than %zu bytes", kSessionMaxBytes));
    size_t at = 0;
    while (at < size) {
      line_++;
      size_t end = at;
      while (end < size && data[end] != '\n') end++;
      // A line over the limit is refused before it is copied.
      if (end - at > size_t(kSessionMaxLine))
        return FailLine(Format("longer than %d characters", kSessionMaxLine));
      // The last line must also end with a newline, so a file cut off mid-line is caught.
      if (end == size) return FailLine("cut short (no end of line)");
      std::string text(data + at, end - at);
      at = end + 1;
      if (!Line(Strip(text))) return false;
    }
    // A file with only a header and no frame lines is accepted with zero frames; one that never
    // closes its header is not.
    if (line_ == 0) return Fail("the file is empty");
    if (state_ != kFrames) return FailLine("the file ends inside the header");
    return true;
  }

 private:
  enum State { kBeforeHeader, kHeader, kFrames };

  static std::string Strip(const std::string& text) {
    // Drops a '#' comment and trims spaces, tabs and carriage returns, so "  frame n=1 dt=16 #
    // x\r" becomes "frame n=1 dt=16" and CRLF files read the same.
    std::string s = text.substr(0, text.find('#'));
    size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    size_t last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
  }

  bool Fail(const std::string& message) {
    *error_ = message;
    return false;
  }
  bool FailLine(const std::string& message) {
    return Fail(Format("line %d: %s", line_, message.c_str()));
  }

  static bool IsPrintable(const std::string& s) {
    for (unsigned char c : s)
      if (c < 32 || c >= 127) return false;
    return true;
  }

  // A decimal integer filling the whole text, within [low, high].
  bool Integer(const std::string& name, const std::string& text, long long low, long long high,
               long long* value) {
    // More than 20 characters cannot fit a long long. The first character must be a digit or '-',
    // since strtoll would also take leading spaces and '+', so "+5" and " 5" fail. errno catches
    // overflow.
    if (text.empty() || text.size() > 20)
      return FailLine(Format("%s is not a number", name.c_str()));
    errno = 0;
    char* end = nullptr;
    long long v = strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end == nullptr || *end != '\0' || !(isdigit(text[0]) || text[0] == '-'))
      return FailLine(Format("%s is not a number: \"%s\"", name.c_str(), text.c_str()));
    if (v < low || v > high)
      return FailLine(Format("%s=%lld is outside %lld..%lld", name.c_str(), v, low, high));
    *value = v;
    return true;
  }

  bool Int(const std::string& name, const std::string& text, long long low, long long high,
           int* value) {
    long long v = 0;
    if (!Integer(name, text, low, high, &v)) return false;
    *value = int(v);
    return true;
  }

  bool Flag(const std::string& name, const std::string& text, bool* value) {
    int v = 0;
    if (!Int(name, text, 0, 1, &v)) return false;
    *value = v != 0;
    return true;
  }

  bool Line(const std::string& text) {
    // Blank and comment-only lines are skipped in every state.
    if (text.empty()) return true;
    switch (state_) {
      case kBeforeHeader:
        if (text != std::string(kHeaderName) + " {")
          return FailLine(Format("expected the header \"%s {\"", kHeaderName));
        state_ = kHeader;
        return true;
      case kHeader:
        if (text == "}") return EndHeader();
        return HeaderLine(text);
      case kFrames: return FrameLine(text);
    }
    return FailLine("unexpected line");
  }

  bool HeaderLine(const std::string& text) {
    size_t eq = text.find('=');
    // Needs key=value with a non-empty key and exactly one '='.
    if (eq == std::string::npos || eq == 0) return FailLine("expected key=value in the header");
    std::string key = text.substr(0, eq), value = text.substr(eq + 1);
    if (value.find('=') != std::string::npos) return FailLine("more than one \"=\"");
    // Each header key is allowed once.
    if (header_keys_.count(key)) return FailLine(Format("%s given twice", key.c_str()));
    header_keys_[key] = true;
    SessionHeader& h = session_->header;
    long long seed = 0;
    if (key == "format") {
      if (!Int(key, value, kFormat, kFormat, &h.format)) return false;
    } else if (key == "engine" || key == "game") {
      if (value.size() > 200 || !IsPrintable(value))
        return FailLine(Format("bad %s name", key.c_str()));
      (key == "engine" ? h.engine : h.game) = value;
    } else if (key == "seed") {
      // The seed is read as a long long so that the whole 0..UINT32_MAX range fits.
      if (!Integer(key, value, 0, UINT32_MAX, &seed)) return false;
      h.seed = uint32_t(seed);
    } else if (key == "width") {
      if (!Int(key, value, 1, kSessionMaxWindow, &h.width)) return false;
    } else if (key == "height") {
      if (!Int(key, value, 1, kSessionMaxWindow, &h.height)) return false;
    } else if (key == "start") {
      if (!Int(key, value, 0, kSessionMaxTimeJump, &h.start)) return false;
    } else {
      return FailLine(Format("unknown header key \"%s\"", key.c_str()));
    }
    return true;
  }

  bool EndHeader() {
    // All seven keys must be present before the frames begin.
    for (const char* key : {"format", "engine", "game", "seed", "width", "height", "start"})
      if (!header_keys_.count(key)) return FailLine(Format("the header lacks %s", key));
    state_ = kFrames;
    return true;
  }

  // Splits "kind a=1 b=2" into the kind and its fields, checking them
  // against the kind's list.
  bool Fields(const std::string& text, const LineKind** kind,
              std::map<std::string, std::string>* fields) {
    // Words are split on whitespace, so a field value cannot contain spaces.
    std::istringstream words(text);
    std::string name, word;
    words >> name;
    *kind = nullptr;
    for (const LineKind& k : Kinds())
      if (name == k.name) *kind = &k;
    if (*kind == nullptr)
      return FailLine(Format("unknown kind \"%s\"", name.substr(0, 40).c_str()));
    while (words >> word) {
      size_t eq = word.find('=');
      if (eq == std::string::npos || eq == 0)
        return FailLine(Format("expected key=value, not \"%s\"", word.c_str()));
      std::string key = word.substr(0, eq);
      bool known = false;
      for (const char* f : (*kind)->fields) known = known || key == f;
      if (!known) return FailLine(Format("%s has no field \"%s\"", name.c_str(), key.c_str()));
      if (fields->count(key)) return FailLine(Format("%s given twice", key.c_str()));
      (*fields)[key] = word.substr(eq + 1);
    }
    // Every field of the kind is required here; the caller checks the values.
    for (const char* f : (*kind)->fields)
      if (!fields->count(f)) return FailLine(Format("%s lacks %s", name.c_str(), f));
    return true;
  }

  // An event or pump time: within an hour of the previous one, so that the
  // input manager's 10 ms steps between events stay bounded.
  bool Time(const std::string& text, int* value) {
    // The time kept is the largest seen, so times may go back freely. A step forward of more than
    // kSessionMaxTimeJump past the largest is refused: with 1000 kept, 900 passes and 1000 stays.
    // The difference is taken in int64 so that it cannot overflow.
    if (!Int("time", text, INT_MIN + 1, INT_MAX, value)) return false;
    if (has_time_ && *value > last_time_ && int64(*value) - last_time_ > kSessionMaxTimeJump)
      return FailLine(Format("time jumps by more than %d ms", kSessionMaxTimeJump));
    if (!has_time_ || *value > last_time_) last_time_ = *value;
    has_time_ = true;
    return true;
  }

  // Refuses a second line of the same kind within one frame.
  bool Once(bool* seen, const char* what) {
    if (*seen) return FailLine(Format("a second %s line for frame %d", what, frame_->number));
    *seen = true;
    return true;
  }

  bool FrameLine(const std::string& text) {
    const LineKind* kind = nullptr;
    std::map<std::string, std::string> f;
    if (!Fields(text, &kind, &f)) return false;
    std::string name = kind->name;
    int n = 0;
    // Every kind carries n, and Fields has made sure that each f[...] lookup finds a value.
    if (!Int("n", f["n"], 1, INT_MAX, &n)) return false;
    std::vector<SessionFrame>& frames = session_->frames;
    int current = frames.empty() ? 0 : frames.back().number;
    // Frame lines must count up by one from 1: after frame 3, only n=4 opens a new frame.
    if (name == "frame") {
      if (n < current + 1)
        return FailLine(Format("frame numbers go backwards (%d after %d)", n, current));
      if (n > current + 1)
        return FailLine(Format("frame %d is missing (next is %d)", current + 1, n));
      frames.emplace_back();
      // frame_ is taken again after every emplace_back, since the vector may move its elements.
      frame_ = &frames.back();
      frame_->number = n;
      return Int("dt", f["dt"], 0, kSessionMaxTimeJump, &frame_->dt);
    }
    if (frames.empty()) return FailLine(Format("%s before the first frame line", name.c_str()));
    // Every other line must carry the current frame's number.
    if (n < current)
      return FailLine(Format("frame numbers go backwards (%d after %d)", n, current));
    if (n > current)
      return FailLine(Format("%s for frame %d before its frame line", name.c_str(), n));
    // The loop line closes a frame, and only the next frame line may follow it.
    if (frame_->has_loop)
      return FailLine(Format("%s after the loop line of frame %d", name.c_str(), n));
    SessionFrame& fr = *frame_;
    if (name == "event") {
      // Within a frame, events come before the pump line, which is the order the writer uses.
      if (fr.has_pump) return FailLine("event after the frame's pump line");
      Os::KeyEvent e;
      int index = 0, device = 0;
      if (!Int("key", f["key"], -2, kNumKeyboardKeys - 1, &index)) return false;
      if (!Int("device", f["device"], -1, kMaxJoysticks - 1, &device)) return false;
      e.key = OrboKey(index, device);
      // A keyboard event needs a key index of 0 or more, or the no-key value; a joystick event
      // needs an index below kNumJoystickKeys.
      bool valid = device == kDeviceKeyboard ? index >= 0 || e.key == kNoKey
                                             : index >= 0 && index < kNumJoystickKeys;
      if (!valid) return FailLine(Format("no key %d on device %d", index, device));
      char* end = nullptr;
      const std::string& amount = f["amount"];
      e.press_amount = strtof(amount.c_str(), &end);
      // The amount must fill the whole field and be a finite number in 0..kMaxAmount.
      if (amount.empty() || *end != '\0' || !std::isfinite(e.press_amount) || e.press_amount < 0 ||
          e.press_amount > kMaxAmount)
        return FailLine(Format("bad amount \"%s\"", amount.c_str()));
      // The fields are checked in order, and the first failure stops with its own message.
      if (!Int("dx", f["dx"], -kMaxCoordinate, kMaxCoordinate, &e.dx) ||
          !Int("dy", f["dy"], -kMaxCoordinate, kMaxCoordinate, &e.dy) ||
          !Time(f["time"], &e.timestamp) ||
          !Int("x", f["x"], -kMaxCoordinate, kMaxCoordinate, &e.cursor_x) ||
          !Int("y", f["y"], -kMaxCoordinate, kMaxCoordinate, &e.cursor_y) ||
          !Flag("num", f["num"], &e.num_lock) || !Flag("caps", f["caps"], &e.caps_lock))
        return false;
      fr.events.push_back(e);
      return true;
    }
    if (name == "pump") {
      return Once(&fr.has_pump, "pump") && Time(f["time"], &fr.pump_time) &&
             Int("x", f["x"], -kMaxCoordinate, kMaxCoordinate, &fr.pump_x) &&
             Int("y", f["y"], -kMaxCoordinate, kMaxCoordinate, &fr.pump_y);
    }
    if (name == "size") {
      return Once(&fr.has_size, "size") && Int("w", f["w"], 1, kSessionMaxWindow, &fr.width) &&
             Int("h", f["h"], 1, kSessionMaxWindow, &fr.height);
    }
    if (name == "pos") {
      return Once(&fr.has_position, "pos") &&
             Int("x", f["x"], -kMaxCoordinate, kMaxCoordinate, &fr.x) &&
             Int("y", f["y"], -kMaxCoordinate, kMaxCoordinate, &fr.y);
    }
    if (name == "focus") {
      return Once(&fr.has_focus, "focus") && Flag("in", f["in"], &fr.in_focus) &&
             Flag("lost", f["lost"], &fr.focus_lost);
    }
    if (name == "joysticks") {
      return Once(&fr.has_joysticks, "joysticks") &&
             Flag("changed", f["changed"], &fr.joysticks_changed) &&
             Int("count", f["count"], 0, kMaxJoysticks, &fr.joystick_count);
    }
    if (name == "quit") return Once(&fr.quit, "quit");
    // loop
    fr.has_loop = true;
    return Int("ms", f["ms"], 0, kSessionMaxTimeJump, &fr.loop_ms);
  }

  Session* session_;
  std::string* error_;
  int line_ = 0;
  State state_ = kBeforeHeader;
  std::map<std::string, bool> header_keys_;
  SessionFrame* frame_ = nullptr;
  bool has_time_ = false;
  int last_time_ = 0;
};

// Header values are written as the key/value format allows: printable, no
// "=" and no "#".
std::string HeaderValue(const std::string& text) {
  // Cut to the reader's 200-character limit. '#' would start a comment for Strip and a second '='
  // is refused, so both become '_', like control and non-ASCII bytes. An empty name becomes "_".
  std::string out = text.substr(0, 200);
  for (char& c : out)
    if (c == '=' || c == '#' || (unsigned char)c < 32 || (unsigned char)c >= 127) c = '_';
  return out.empty() ? "_" : out;
}

}  // namespace

bool ParseSession(const char* data, size_t size, Session* session, std::string* error) {
  Reader reader(session, error);
  return reader.Parse(data, size);
}

bool ReadSessionFile(const std::string& path, Session* session, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot be read";
    return false;
  }
  std::string content;
  char buffer[65536];
  // Reads in 64 KiB blocks, and gcount still takes in the last partial block. Reading stops once
  // past kSessionMaxBytes and Parse then refuses the size, so a huge file is never read to its
  // end.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    content.append(buffer, size_t(in.gcount()));
    if (content.size() > kSessionMaxBytes) break;
  }
  return ParseSession(content.data(), content.size(), session, error);
}

std::string SessionHeaderText(const SessionHeader& h) {
  // Strip drops the leading '#' line and trims the indentation of the fields, so the reader takes
  // this text as written.
  return Format(
      "# A recorded Quorvex session: a header, then one line per fact of each frame.\n"
      "%s {\n  format=%d\n  engine=%s\n  game=%s\n  seed=%u\n  width=%d\n  height=%d\n  "
      "start=%d\n}\n",
      kHeaderName, kFormat, HeaderValue(h.engine).c_str(), HeaderValue(h.game).c_str(),
      unsigned(h.seed), h.width, h.height, h.start);
}

void AppendSessionFrameText(const SessionFrame& f, std::string* out) {
  char line[kSessionMaxLine];
  auto add = [&](int length) {
    // snprintf returns the length it wanted, or a negative value on error; the clamp appends at
    // most what fits in the buffer, and nothing on error.
    out->append(line, size_t(std::max(0, std::min(length, int(sizeof line) - 1))));
  };
  const int n = f.number;
  // The lines go out in an order the reader accepts: the frame line first, events before the pump
  // line, and the loop line last, since nothing may follow it.
  add(snprintf(line, sizeof line, "frame n=%d dt=%d\n", n, f.dt));
  if (f.has_size) add(snprintf(line, sizeof line, "size n=%d w=%d h=%d\n", n, f.width, f.height));
  if (f.has_position) add(snprintf(line, sizeof line, "pos n=%d x=%d y=%d\n", n, f.x, f.y));
  if (f.has_focus)
    add(snprintf(line, sizeof line, "focus n=%d in=%d lost=%d\n", n, f.in_focus, f.focus_lost));
  if (f.has_joysticks)
    add(snprintf(line, sizeof line, "joysticks n=%d changed=%d count=%d\n", n, f.joysticks_changed,
                 f.joystick_count));
  for (const Os::KeyEvent& e : f.events)
    add(snprintf(
        line, sizeof line,
        "event n=%d key=%d device=%d amount=%.9g dx=%d dy=%d time=%d x=%d y=%d num=%d caps=%d\n", n,
        int(e.key.index), int(e.key.device), double(e.press_amount), e.dx, e.dy, e.timestamp,
        e.cursor_x, e.cursor_y, e.num_lock, e.caps_lock));
  if (f.has_pump)
    add(snprintf(line, sizeof line, "pump n=%d time=%d x=%d y=%d\n", n, f.pump_time, f.pump_x,
                 f.pump_y));
  if (f.quit) add(snprintf(line, sizeof line, "quit n=%d\n", n));
  if (f.has_loop) add(snprintf(line, sizeof line, "loop n=%d ms=%d\n", n, f.loop_ms));
}
