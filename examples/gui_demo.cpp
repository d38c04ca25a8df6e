// A window showing the GUI library: a settings menu, a slider, prompts,
// buttons that open dialogs, and a scrolling text.
//
//   build/gui_demo [frames]
//
// Runs until the window is closed, or for the given number of frames.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Orbo/Font.h"
#include "Orbo/FrameStyle.h"
#include "Orbo/InputStream.h"
#include "Orbo/OrboWindow.h"
#include "Orbo/System.h"
#include "examples/GuiDemoScreen.h"

int main(int argc, char** argv) {
  int max_frames = argc > 1 ? atoi(argv[1]) : -1;
  System::Init();
  if (!window()->Create(1024, 768, false, OrboWindowSettings())) {
    fprintf(stderr, "gui_demo: no OpenGL window\n");
    return 1;
  }
  window()->SetTitle("Quorvex GUI demo");
  window()->SetVSync(true);
  Font* font = Font::Load(InputStream("data/Vorid.ttf"));
  if (!font) font = Font::Load(InputStream(std::string(QUORVEX_SOURCE_DIR) + "/data/Vorid.ttf"));
  if (!font) {
    fprintf(stderr, "gui_demo: data/Vorid.ttf not found\n");
    return 1;
  }
  InitDefaultFrameStyle(font);
  {
    GuiDemoScreen screen;
    for (int frame = 0; window()->IsCreated() && frame != max_frames; frame++) {
      system()->Think();
      screen.Poll();
    }
  }
  ClearFrameStyle();
  delete font;
  System::ShutDown();
  return 0;
}
