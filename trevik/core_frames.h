// The text frames scripts make and own.
//
// Scripts hold them through DontKillMeBro (trevik/core_deferred.h): a frame a
// script drops is destroyed at the main loop's next drain, never while the
// frame tree is drawing.
#ifndef TREVIK_CORE_FRAMES_H
#define TREVIK_CORE_FRAMES_H

#include <string>

#include "Orbo/OrboFrameWidgets.h"

// The text frames scripts make ("TextFrame_Make", "FancyTextFrame_Make"):
// the given text in the default text style. They are not added to any
// window; scripts lay them out and draw them from "render".
class ScriptTextFrame : public TextFrame {
 public:
  explicit ScriptTextFrame(const std::string& text) : TextFrame(text, gGuiTextStyle) {}
};
class ScriptFancyTextFrame : public FancyTextFrame {
 public:
  explicit ScriptFancyTextFrame(const std::string& text) : FancyTextFrame(text, gGuiTextStyle) {}
};

// The script function "Text_SetColor": sets the frame's colour directly.
void Text_SetColor(ScriptTextFrame& frame, float red, float green, float blue, float alpha);

#endif  // TREVIK_CORE_FRAMES_H
