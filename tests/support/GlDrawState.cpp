// The window's per-frame GL state, applied to a test context.
#include "tests/support/GlDrawState.h"

#include <epoxy/gl.h>

#include "Orbo/OrboWindow.h"

void SetWindowDrawState() {
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  OrboWindow::SetUpGlState(viewport[2], viewport[3]);
}
