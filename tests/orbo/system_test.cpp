// The system object: clock, frame pacing, frame-rate samples, queries and
// the log formatter and fatal handler, on the scripted clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Orbo/OrboWindow.h"
#include "Orbo/Os.h"
#include "Orbo/OsScripted.h"
#include "Orbo/System.h"

namespace {

class SystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OsScripted::Enable();
    OsScripted::SetTimeMicro(5000000);  // the clock need not start at 0
    System::Init();
    ASSERT_NE(system(), nullptr);
  }
  void TearDown() override {
    System::ShutDown();
    OsScripted::Disable();
  }
};

}  // namespace

TEST_F(SystemTest, TimeCountsFromConstruction) {
  EXPECT_EQ(system()->GetTime(), 0);
  EXPECT_EQ(system()->GetTimeMicro(), 0);
  OsScripted::SetTimeMicro(5000000 + 1234567);
  EXPECT_EQ(system()->GetTime(), 1234);
  EXPECT_EQ(system()->GetTimeMicro(), 1234567);
}

TEST_F(SystemTest, PacingArithmetic) {
  struct Case {
    int last_frame, last_present, refresh, target;
  } cases[] = {{0, 0, 60, 16},   {100, 5, 60, 121}, {100, 5, 0, 105},
               {0, 0, 75, 13},   {0, 0, 1000, 1},   {0, 0, 2000, 0}, {-50, 3, 60, -31}};
  for (const Case& c : cases)
    EXPECT_EQ(System::GetPacingTarget(c.last_frame, c.last_present, c.refresh), c.target)
        << c.last_frame << " " << c.last_present << " " << c.refresh;
}

TEST_F(SystemTest, WithoutVSyncThinkNeverSleepsNorAsksTheRefreshRate) {
  for (int i = 0; i < 5; i++) {
    OsScripted::AdvanceTime(3);
    EXPECT_EQ(system()->Think(), 3);
  }
  EXPECT_TRUE(OsScripted::GetSleeps().empty());
  EXPECT_EQ(system()->GetRefreshRate(), 0);
  EXPECT_EQ(system()->GetFrameCount(), 5);
}

TEST_F(SystemTest, WithVSyncFramesStartOneIntervalApart) {
  system()->GetWindow()->SetVSync(true);
  OsScripted::SetRefreshRate(60);
  EXPECT_EQ(system()->Think(), 16);  // the first frame waits one interval from start
  EXPECT_EQ(system()->GetRefreshRate(), 60);
  EXPECT_EQ(OsScripted::GetSleeps(), std::vector<int>{16});
  OsScripted::AdvanceTime(4);  // work of the frame
  EXPECT_EQ(system()->Think(), 16);
  EXPECT_EQ(OsScripted::GetSleeps(), (std::vector<int>{16, 12}));
  OsScripted::AdvanceTime(30);  // a slow frame: no sleep
  EXPECT_EQ(system()->Think(), 30);
  EXPECT_EQ(OsScripted::GetSleeps().size(), 2u);
  // The rate is read again once 1000 ms of frames have passed.
  OsScripted::SetRefreshRate(100);
  int elapsed = 62;
  while (elapsed < 1000) elapsed += system()->Think();
  EXPECT_EQ(system()->GetRefreshRate(), 60);
  system()->Think();
  EXPECT_EQ(system()->GetRefreshRate(), 100);
  EXPECT_EQ(system()->Think(), 10);
}

// Presenting takes 20 ms and the refresh interval is 16 ms. When the swap
// interval was set, presenting waited for the display and the next frame
// starts one interval plus the present time after the previous one; when the
// driver refused it, the present time is not counted again and frames start
// as soon as the interval has passed.
TEST(PacingTest, PresentTimeCountsOnlyWhenPresentingWaitsForTheDisplay) {
  const char* display = getenv("DISPLAY");
  if (display == nullptr || *display == '\0') GTEST_SKIP() << "no X display";
  struct Case {
    bool refused;
    int frame_ms;           // Think's result once settled
    std::vector<int> sleeps;  // Os::Sleep calls of the first four frames
  } cases[] = {{false, 36, {16, 16, 16, 16}}, {true, 20, {16}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refused ? "swap interval refused" : "swap interval set");
    OsScripted::Enable(true);
    OsScripted::SetRefreshRate(60);
    OsScripted::SetSwapTime(20);
    OsScripted::SetSwapIntervalRefused(c.refused);
    System::Init();
    ASSERT_TRUE(window()->Create(64, 64, false, OrboWindowSettings()));
    window()->SetVSync(true);
    EXPECT_EQ(system()->Think(), 16);
    EXPECT_EQ(window()->IsVSyncActive(), !c.refused);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(system()->Think(), c.frame_ms) << i;
    EXPECT_EQ(OsScripted::GetSleeps(), c.sleeps);
    System::ShutDown();
    OsScripted::Disable();
  }
}

TEST_F(SystemTest, FrameRateSamples) {
  struct Case {
    int frame_ms;
    float rate;
  } cases[] = {{50, 20}, {25, 40}, {10, 100}, {100, 10}};
  for (const Case& c : cases) {
    System::ShutDown();
    System::Init();
    system()->Think();
    EXPECT_EQ(system()->GetFrameRate(), 0);  // one sample: no rate yet
    for (int t = 0; t < 3000; t += c.frame_ms) {
      OsScripted::AdvanceTime(c.frame_ms);
      system()->Think();
    }
    EXPECT_FLOAT_EQ(system()->GetFrameRate(), c.rate) << c.frame_ms;
  }
  // Frames closer than 50 ms take no sample and leave the rate alone.
  System::ShutDown();
  System::Init();
  system()->Think();
  OsScripted::AdvanceTime(49);
  system()->Think();
  EXPECT_EQ(system()->GetFrameRate(), 0);
  OsScripted::AdvanceTime(1);
  system()->Think();
  EXPECT_FLOAT_EQ(system()->GetFrameRate(), 2 * 1000.0f / 50);
}

TEST_F(SystemTest, FullScreenModesAtLeastTheMinimum) {
  OsScripted::SetFullScreenModes({{640, 480}, {800, 600}, {800, 500}, {1024, 768}, {700, 900}});
  EXPECT_EQ(System::GetFullScreenModes(800, 600),
            (std::vector<std::pair<int, int>>{{800, 600}, {1024, 768}}));
  EXPECT_EQ(System::GetFullScreenModes(0, 0).size(), 5u);
}

TEST_F(SystemTest, ListFilesExtensionFilter) {
  char pattern[] = "/tmp/quorvex_system_test_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::filesystem::path dir(pattern);
  for (const char* name : {"a.png", "png", "a.PNG", "apng", "b.jpg", "c.png.bak", ".png"})
    std::ofstream(dir / name) << "x";
  std::filesystem::create_directory(dir / "d.png");
  struct Case {
    std::vector<std::string> extensions;
    std::vector<std::string> names;
  } cases[] = {
      {{"png"}, {".png", "a.png"}},
      {{"png", "jpg"}, {".png", "a.png", "b.jpg"}},
      {{"PNG"}, {"a.PNG"}},
      {{"bak"}, {"c.png.bak"}},
      {{}, {".png", "a.PNG", "a.png", "apng", "b.jpg", "c.png.bak", "png"}},
  };
  for (const Case& c : cases) EXPECT_EQ(System::ListFiles(dir.string(), c.extensions), c.names);
  EXPECT_EQ(System::ListSubdirectories(dir.string()), std::vector<std::string>{"d.png"});
  std::filesystem::remove_all(dir);
}

TEST_F(SystemTest, MessageBoxes) {
  System::MessageBox("Title", "text");
  System::MessageBoxf("T2", "%d apples", 3);
  EXPECT_EQ(OsScripted::GetMessageBoxes(),
            (std::vector<std::string>{"Title: text", "T2: 3 apples"}));
}

TEST(SystemLifecycleTest, ShutDownTwiceAndInitAgain) {
  OsScripted::Enable();
  System::ShutDown();  // none yet: nothing happens
  EXPECT_EQ(system(), nullptr);
  System::Init();
  ASSERT_NE(system(), nullptr);
  EXPECT_NE(system()->GetWindow(), nullptr);
  EXPECT_NE(system()->GetSoundManager(), nullptr);
  EXPECT_EQ(window(), system()->GetWindow());
  System::ShutDown();
  EXPECT_EQ(system(), nullptr);
  EXPECT_EQ(window(), nullptr);
  System::ShutDown();
  System::Init();
  EXPECT_NE(system(), nullptr);
  System::ShutDown();
  OsScripted::Disable();
}

// The formatter and the fatal handler are process-wide: each case runs in a
// fresh child process.
class SystemDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(SystemDeathTest, LogLinesCarryFrameAndTime) {
  EXPECT_EXIT(
      {
        OsScripted::Enable();
        OsScripted::SetTimeMicro(700000);
        LOG("before");
        System::Init();
        OsScripted::AdvanceTime(1500);
        system()->Think();
        LOG("hello %d", 7);
        System::ShutDown();
        LOG("after");
        exit(0);
      },
      ::testing::ExitedWithCode(0),
      "\\[system_test.cpp:[0-9]+\\] before\n"
      "(.|\n)*\\[  1f   1.500s system_test.cpp: *[0-9]+\\] hello 7\n"
      "(.|\n)*\\[\\(sys uninit\\)  system_test.cpp: *[0-9]+\\] after\n");
}

TEST_F(SystemDeathTest, FatalErrorShowsAMessageBox) {
  EXPECT_EXIT(
      {
        OsScripted::Enable();
        System::Init();
        FatalError("boom");
      },
      ::testing::ExitedWithCode(255), "Fatal Error: boom");
}

TEST_F(SystemDeathTest, AnEarlierFatalHandlerStays) {
  EXPECT_EXIT(
      {
        SetFatalErrorHandler([](const std::string& m) { fprintf(stderr, "mine: %s\n", m.c_str()); },
                             false);
        OsScripted::Enable();
        System::Init();
        FatalError("boom");
      },
      ::testing::ExitedWithCode(255), "mine: boom");
}
