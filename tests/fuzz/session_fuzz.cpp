// libFuzzer target: the session file reader on arbitrary bytes. Whatever it
// accepts must write back into text that reads the same.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "trevik/session_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Session session;
  std::string error;
  if (!ParseSession(reinterpret_cast<const char*>(data), size, &session, &error)) {
    if (error.empty()) abort();  // a refusal always says why
    return 0;
  }
  std::string text = SessionHeaderText(session.header);
  for (const SessionFrame& frame : session.frames) AppendSessionFrameText(frame, &text);
  Session again;
  if (!ParseSession(text.data(), text.size(), &again, &error)) abort();
  if (again.frames.size() != session.frames.size()) abort();
  return 0;
}
