// Engine start-up, the main loop and shutdown.
//
// Start-up builds the window and its frames and boots the scripts; each pass
// of the main loop runs one frame of the library (events, key events to the
// scripts, drawing), then calls the scripts' "UI_Loop", handles the reload
// key, calls "gcstep", and only then destroys what the scripts released, so
// that nothing is freed while frames are drawing.
#include "trevik/core.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <lua.hpp>

#include "Orbo/Base.h"
#include "Orbo/Font.h"
#include "Orbo/FrameStyle.h"
#include "Orbo/Input.h"
#include "Orbo/InputStream.h"
#include "Orbo/OrboFrameBase.h"
#include "Orbo/OrboKey.h"
#include "Orbo/OrboWindow.h"
#include "Orbo/Os.h"
#include "Orbo/System.h"
#include "trevik/core_deferred.h"
#include "trevik/core_glutil.h"
#include "trevik/core_keys.h"
#include "trevik/core_layer.h"
#include "trevik/core_lua.h"
#include "trevik/core_sound.h"
#include "trevik/debug.h"
#include "trevik/devmode.h"
#include "trevik/os.h"
#include "trevik/perfbar.h"
#include "trevik/session.h"

DEFINE_bool(help, false, "Get help");
DEFINE_bool(dev, false,
            "Development mode: a script error shows an error screen instead of ending the "
            "program (F12 reloads, Escape quits); a change under data/ reloads the scripts; "
            "gl members report OpenGL errors");

bool dev_mode() { return FLAGS_dev; }

void TriggerExit() { exiting = true; }

namespace {

// The engine's root frame; it keeps the size the scripts read when the
// window is resized.
class WorldFrame : public TableauFrame {
 public:
  void OnWindowResize(int width, int height) override {
    screen_width = width;
    screen_height = height;
    TableauFrame::OnWindowResize(width, height);
  }
};

bool file_exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

bool has_boot_script(const std::string& dir) {
  return file_exists(dir + "data/wrap.lua") || file_exists(dir + "trevik/wrap.lua");
}

}  // namespace

// meltdown (a no-op while the scripts are broken: the token they gave last
// is kept), then a fresh Lua state.
static void reload_scripts(int argc, const char** argv) {
  meltdown();
  luashutdown();
  luainit(argc, argv);
}

std::string take_game_directory_argument(int* argc, const char** argv) {
  int first = 1;
  while (first < *argc && argv[first] && strncmp(argv[first], "--", 2) == 0) ++first;
  if (first >= *argc || argv[first] == nullptr || argv[first][0] == '\0') return "";
  std::string dir = argv[first];
  if (dir.back() != '/') dir += '/';
  if (!has_boot_script(dir)) return "";
  for (int i = first; i + 1 < *argc; ++i) argv[i] = argv[i + 1];
  --*argc;
  argv[*argc] = nullptr;
  return dir;
}

void choose_working_directory() {
  if (has_boot_script("")) return;
  for (const std::string& candidate : runtimeDirectories()) {
    if (has_boot_script(candidate) && chdir(candidate.c_str()) == 0) return;
  }
}

void trevik_init(const std::string& title, const std::string& font_file, int width, int height,
                 int argc, const char** argv) {
  phys_screenx = screen_width = width;
  phys_screeny = screen_height = height;

  // Before anything can log: every line goes to stdout and to the crash
  // record, and fatal errors take the engine's failure path.
  LogToFunction(log_to_debugstring, false);
  SetFatalErrorHandler(fatal, false);
  install_memory_reserve();

  // The game directory named on the command line, else the usual places.
  std::vector<const char*> arguments(argv, argv + argc);
  arguments.push_back(nullptr);
  argv = arguments.data();
  std::string game_argument = take_game_directory_argument(&argc, arguments.data());
  if (game_argument.empty() || chdir(game_argument.c_str()) != 0) {
    if (!game_argument.empty()) LOG("Cannot enter the game directory %s", game_argument.c_str());
    choose_working_directory();
  }
  // The flags come first: they choose how the platform layer starts (a
  // replay's scripted source, the offscreen driver), and help needs neither.
  setInitFlagFile("trevik/settings");
  initProgram(&argc, &argv);
  setScriptChecksRaise(FLAGS_dev);

  if (FLAGS_help) {
    printf(
        "note: CLI help does not really exist in any meaningful enduser fashion, sorry, but "
        "that's OK 'cause there aren't really any usable enduser parameters\n");
    for (const auto& flag : getFlagDescriptions()) {
      LOG("%s: %s\n", flag.first.c_str(), flag.second.c_str());
      printf("%s: %s\n", flag.first.c_str(), flag.second.c_str());
    }
    fflush(stdout);
    return;
  }

  session_configure();
  System::Init();
  char game_directory[PATH_MAX];
  LOG("Game directory: %s", getcwd(game_directory, sizeof game_directory) ? game_directory : "?");
  // Closing the window ends the game like TriggerExit: the window and its GL
  // context stay until the scripts have said goodbye and the Lua state is
  // closed, so "fuckshit" and finalizers may still call OpenGL.
  Os::SetQuitHandler(&TriggerExit);

  window()->SetTitle(title);
  OrboWindowSettings gws;
  gws.stencil_bits = 0;
  gws.is_resizable = true;  // resizing keeps the requested aspect ratio
  gws.min_width = 128;
  gws.min_height = 128;
  gws.min_aspect_ratio = static_cast<float>(width) / height;
  gws.min_inverse_aspect_ratio = static_cast<float>(height) / width;
  CHECK(window()->Create(width, height, false, gws));
  window()->SetVSync(true);
  screen_width = window()->GetWidth();
  screen_height = window()->GetHeight();

  Font* font = Font::Load(InputStream(font_file));
  if (font == nullptr) font = Font::Load(InputStream("data/" + font_file));
  // A game that ships no font uses the runtime's own.
  std::string own_font = runtimeFile("data/" + font_file);
  if (font == nullptr && !own_font.empty()) font = Font::Load(InputStream(own_font));
  CHECK(font);
  InitDefaultFrameStyle(font);

  world = new WorldFrame;
  ListId perfbar = world->AddChild(new Perfbar, 0.5f, 0.5f, 0.5f, 0.5f, 0);
  world->MoveChild(perfbar, 100000);
  window()->AddFrame(new FocusFrame(world), 0.5f, 0.5f, 0.5f, 0.5f, 0);

  session_begin();
  luainit(argc, argv);
  if (FLAGS_dev) start_watching_data();

  KeyList keylist;
  keylist.BeginKeyListening();

  int previous = session_loop_start();
  bool reload_latch = false;
  while (window()->IsCreated()) {
    int dt = system()->Think();

    int now;
    {
      PerfStack scope(0, 0, 0.5f);
      now = session_loop_sample(dt, previous);
      call_entry_point("UI_Loop", ScriptFailure::kInMainLoop, {now - previous});
    }

    const Input::KeyState* f12 = input() ? input()->GetKeyState(kKeyF12) : nullptr;
    if (f12 == nullptr || !f12->is_down_this_frame) {
      reload_latch = false;
    } else if (!reload_latch) {
      reload_scripts(argc, argv);
      reload_latch = true;
    }
    if (FLAGS_dev) {
      if (data_changed()) {
        LOG("A file under data/ changed: reloading the scripts");
        reload_scripts(argc, argv);
      }
      // On the error screen Escape quits; the game's keys do not reach it.
      const Input::KeyState* escape = input() ? input()->GetKeyState(kKeyEscape) : nullptr;
      if (script_broken() && escape && escape->is_newly_pressed_this_frame) exiting = true;
    }

    {
      PerfStack scope(0, 0.5f, 0);
      call_entry_point("gcstep", ScriptFailure::kInMainLoop);
    }

    drain_deferred_destruction();

    if (exiting || session_pass_done()) break;
    previous = now;
  }

  keylist.StopKeyListening();
  stop_watching_data();
  meltdown();
  session_end(last_preserved_token);
  luashutdown();
  clean_up_sounds();
  // The context is still there: the names the closing state queued go too.
  if (window()->IsCreated()) trevik_glutil_tick();
  window()->Destroy();
  System::ShutDown();  // the window deletes its frames, `world` among them
  world = nullptr;
  LOG("exiting\n");
}
