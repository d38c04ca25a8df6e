// The OpenGL state the window sets before drawing each frame, for tests that
// draw without a window: blending, clockwise front faces with culling, repeat
// wrapping. Drawing code must look right under exactly this state.
#ifndef TESTS_SUPPORT_GLDRAWSTATE_H
#define TESTS_SUPPORT_GLDRAWSTATE_H

void SetWindowDrawState();

#endif  // TESTS_SUPPORT_GLDRAWSTATE_H
