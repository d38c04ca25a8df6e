// The engine state: every long-standing name of the engine's core state
// reaches the one EngineState, so a write through either is seen by both.
#include "trevik/core_state.h"

#include <gtest/gtest.h>

#include "trevik/b2/Body.h"
#include "trevik/b2/Fixture.h"
#include "trevik/b2/Joint.h"
#include "trevik/core.h"
#include "trevik/core_layer.h"
#include "trevik/core_lua.h"
#include "trevik/core_sound.h"
#include "trevik/perfbar.h"

namespace {

// Addresses are compared, not values: each long-standing name must be the member object itself, so
// a write through either one is seen by both.
TEST(EngineStateTest, TheNamesAreTheStatesMembers) {
  EngineState* state = engine();
  ASSERT_NE(state, nullptr);
  // Repeated calls return the same pointer.
  EXPECT_EQ(engine(), state) << "one state for the whole run";
  struct Case {
    const char* name;
    const void* named;
    const void* member;
  } cases[] = {
      {"phys_screenx", &phys_screenx, &state->screen_x},
      {"phys_screeny", &phys_screeny, &state->screen_y},
      {"screen_width", &screen_width, &state->window_width},
      {"screen_height", &screen_height, &state->window_height},
      {"world", &world, &state->world},
      {"exiting", &exiting, &state->exiting},
      {"uilayer", &uilayer, &state->uilayer},
      {"perfbar_enabled", &perfbar_enabled, &state->perfbar_enabled},
      {"L", &L, &state->lua},
      {"last_preserved_token", &last_preserved_token, &state->preserved_token},
      {"sounds", &sounds, &state->sounds},
      {"ss", &ss, &state->one_shots},
      {"bwrapper_owned", &bwrapper_owned, &state->body_handles},
      {"fwrapper_owned", &fwrapper_owned, &state->fixture_handles},
      {"jwrapper_owned", &jwrapper_owned, &state->joint_handles},
  };
  // The case name is printed next to any failure, showing which name has come apart from its
  // member.
  for (const Case& c : cases) EXPECT_EQ(c.named, c.member) << c.name;
}

TEST(EngineStateTest, TheKeptStateStringIsSharedWithTheState) {
  // A write through the old name shows up in the member.
  last_preserved_token = "level 3";
  EXPECT_EQ(engine()->preserved_token, "level 3");
  // Clearing the member empties the old name too, so no copy is involved.
  engine()->preserved_token.clear();
  EXPECT_TRUE(last_preserved_token.empty());
  // L still reads null because nothing in this test calls luainit.
  EXPECT_EQ(L, nullptr) << "no Lua state before luainit";
}

}  // namespace
