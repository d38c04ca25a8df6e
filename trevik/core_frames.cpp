// The text frames scripts make.
#include "trevik/core_frames.h"

void Text_SetColor(ScriptTextFrame& frame, float red, float green, float blue, float alpha) {
  frame.SetColor(Color(red, green, blue, alpha));
}
