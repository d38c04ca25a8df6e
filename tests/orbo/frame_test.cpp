// The frame base: size protocol, visibility, parents, pings, context string.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Orbo/Input.h"
#include "Orbo/OrboFrameBase.h"
#include "Orbo/OrboWindow.h"
#include "tests/support/CheckDeath.h"
#include "tests/support/TestFrame.h"

namespace {

// Each case lays out a fresh frame once. A dimension at or below zero reaches the recompute hook
// as 1 and a positive one passes unchanged, so (-5, 7) is seen as (1, 7) and (3, 4) as (3, 4). The
// repeated request must be matched against the raw (-5, 7), not the clamped (1, 7), or the count
// would reach 2.
TEST(FrameSizeTest, NonPositiveRecommendationReachesRecomputeAsOne) {
  const struct {
    int rec_w, rec_h, seen_w, seen_h;
  } cases[] = {{0, 0, 1, 1}, {-5, 7, 1, 7}, {7, -5, 7, 1}, {-1, -1, 1, 1}, {3, 4, 3, 4}};
  for (const auto& c : cases) {
    TestFrame frame;
    frame.UpdateSize(c.rec_w, c.rec_h);
    EXPECT_EQ(1, frame.recompute_count());
    EXPECT_EQ(c.seen_w, frame.last_rec_width());
    EXPECT_EQ(c.seen_h, frame.last_rec_height());
    // The unclamped request is remembered: asking again costs nothing.
    frame.UpdateSize(c.rec_w, c.rec_h);
    EXPECT_EQ(1, frame.recompute_count()) << c.rec_w << " x " << c.rec_h;
  }
}

TEST(FrameSizeTest, DirtyFrameRecomputesEvenWhenAskedWithMinusOne) {
  // A container smaller than its padding recommends (-1, -1): that request
  // must not be mistaken for "already dirty" and skip the computation.
  TestFrame frame(5, 5);
  // The first layout of a new frame runs the computation even though (-1, -1) is requested.
  frame.UpdateSize(-1, -1);
  EXPECT_EQ(1, frame.recompute_count());
  // Fixing a new size dirties the frame, so the identical (-1, -1) request that follows must still
  // recompute and adopt 8 x 9.
  frame.SetFixedSize(8, 9);
  frame.UpdateSize(-1, -1);
  EXPECT_EQ(2, frame.recompute_count());
  EXPECT_EQ(8, frame.GetWidth());
  EXPECT_EQ(9, frame.GetHeight());
}

// Builds root, then mid, then leaf, with a 3 x 3 sibling beside mid. It checks that dirtiness
// climbs only the leaf's chain and that a layout recomputes only dirty frames.
TEST(FrameSizeTest, DirtyLeafRecomputesEveryAncestor) {
  TestFrame* leaf = new TestFrame(10, 20);
  EditableSingleParentFrame* mid = new EditableSingleParentFrame(leaf);
  MultiParentFrame root;
  TestFrame* sibling = new TestFrame(3, 3);
  root.AddChild(mid);
  root.AddChild(sibling);
  // The first layout computes every frame once and leaves the whole tree clean.
  root.UpdateSize(100, 100);
  EXPECT_EQ(1, leaf->recompute_count());
  EXPECT_FALSE(root.IsSizeDirty());

  root.UpdateSize(100, 100);  // unchanged: nothing recomputed
  EXPECT_EQ(1, leaf->recompute_count());

  // Fixing a new size dirties the leaf and, through it, mid and root; the sibling, which is off
  // that chain, stays clean.
  leaf->SetFixedSize(30, 40);
  leaf->DirtySize();  // a second invalidation is harmless
  EXPECT_TRUE(mid->IsSizeDirty());
  EXPECT_TRUE(root.IsSizeDirty());
  EXPECT_FALSE(sibling->IsSizeDirty());
  // Only the dirty chain is recomputed: the leaf's count reaches 2 and the sibling's stays 1. Root
  // takes 30 x 40 as the larger of 30 x 40 and 3 x 3.
  root.UpdateSize(100, 100);
  EXPECT_EQ(2, leaf->recompute_count());
  EXPECT_EQ(1, sibling->recompute_count());
  EXPECT_EQ(30, root.GetWidth());
  EXPECT_EQ(40, root.GetHeight());
}

// Each case fits the largest box with width / height equal to aspect inside the maximum. When
// max_w / aspect exceeds max_h, the height is the limit (100 / 2.0 = 50 > 40, so 40 * 2.0 = 80
// wide). Otherwise the width is the limit (100 / 2.0 = 50 high within 60). 100 x 50 meets both
// limits exactly.
TEST(FrameSizeTest, SetToMaxSize) {
  const struct {
    int max_w, max_h;
    float aspect;
    int w, h;
  } cases[] = {{100, 40, 2.0f, 80, 40}, {100, 60, 2.0f, 100, 50}, {100, 50, 2.0f, 100, 50},
               {33, 100, 3.0f, 33, 11},  // 11.0 rounds to 11
               {10, 100, 4.0f, 10, 3}};  // 2.5 + 0.5 truncates to 3
  for (const auto& c : cases) {
    TestFrame frame;
    frame.SetToMaxSize(c.max_w, c.max_h, c.aspect);
    EXPECT_EQ(c.w, frame.GetWidth()) << c.max_w << "," << c.max_h << "," << c.aspect;
    EXPECT_EQ(c.h, frame.GetHeight()) << c.max_w << "," << c.max_h << "," << c.aspect;
  }
}

// A point counts as visible only when it lies in both the frame's rectangle and the clip
// rectangle, and both are inclusive. So (29, 19) and the clip corner (20, 15) are visible, while
// (30, 19), or (14, 12) with clip_x1 = 15, are not.
TEST(FrameVisibilityTest, PointVisibleInsideFrameAndClip) {
  // Frame (10, 10) 20 x 10, i.e. (10, 10) - (29, 19).
  const struct {
    int cx1, cy1, cx2, cy2;
    int px, py;
    bool visible;
  } cases[] = {
      {0, 0, 100, 100, 10, 10, true},   {0, 0, 100, 100, 29, 19, true},
      {0, 0, 100, 100, 30, 19, false},  {0, 0, 100, 100, 9, 10, false},
      {15, 0, 100, 100, 14, 12, false}, {15, 0, 100, 100, 15, 12, true},
      {0, 0, 20, 15, 21, 12, false},    {0, 0, 20, 15, 20, 15, true},
      // A clip wholly outside the frame: nothing is visible.
      {40, 40, 60, 60, 20, 15, false},  {40, 40, 60, 60, 45, 45, false},
  };
  for (const auto& c : cases) {
    TestFrame frame(20, 10);
    // TestFrame(20, 10) ends at 20 x 10 regardless of the 1 x 1 recommendation, as the (29, 19)
    // case relies on.
    frame.UpdateSize(1, 1);
    frame.SetPosition(10, 10, c.cx1, c.cy1, c.cx2, c.cy2);
    EXPECT_EQ(c.visible, frame.IsPointVisible(c.px, c.py)) << c.px << "," << c.py;
  }
}

// A frame 2e9 wide at x = 1e9 has its right edge past the int range (1e9 + 2e9), and the clip
// spans -1e9 to 1e9. The point at the left edge must still be visible and the one just left of it
// invisible, which holds only if no edge sum wraps negative.
TEST(FrameVisibilityTest, DefaultClipDoesNotOverflow) {
  TestFrame frame(2000000000, 2000000000);
  frame.UpdateSize(1, 1);
  frame.SetPosition(1000000000, 0, -1000000000, -1000000000, 1000000000, 1000000000);
  EXPECT_TRUE(frame.IsPointVisible(1000000000, 5));
  EXPECT_FALSE(frame.IsPointVisible(999999999, 5));
}

// A multi-parent frame takes the largest child width and the largest child height independently:
// 30 from the 30 x 5 child and 25 from the 10 x 25 one. With no children it is 0 x 0, whatever it
// is recommended.
TEST(MultiParentFrameTest, SizeIsTheLargestChildAndRemovalDoesNotDirty) {
  MultiParentFrame parent;
  parent.UpdateSize(50, 50);
  EXPECT_EQ(0, parent.GetWidth());
  EXPECT_EQ(0, parent.GetHeight());
  ListId a = parent.AddChild(new TestFrame(30, 5));
  parent.AddChild(new TestFrame(10, 25));
  parent.UpdateSize(50, 50);
  EXPECT_EQ(30, parent.GetWidth());
  EXPECT_EQ(25, parent.GetHeight());
  // Removing a child leaves the parent clean, so the next identical layout keeps the old 30 until
  // DirtySize forces a recompute that yields 10.
  parent.RemoveChild(a);
  parent.UpdateSize(50, 50);
  EXPECT_EQ(30, parent.GetWidth());  // stale until something dirties it
  parent.DirtySize();
  parent.UpdateSize(50, 50);
  EXPECT_EQ(10, parent.GetWidth());
}

// RemoveChildNoDelete hands the child back with its parent link cleared and leaves its deletion to
// the caller; ClearChildren deletes what remains.
TEST(MultiParentFrameTest, RemoveNoDeleteDetachesAndClearDeletesAll) {
  MultiParentFrame parent;
  TestFrame* a = new TestFrame();
  ListId id = parent.AddChild(a);
  parent.AddChild(new TestFrame());
  EXPECT_EQ(&parent, a->GetParent());
  EXPECT_EQ(a, parent.RemoveChildNoDelete(id));
  EXPECT_EQ(nullptr, a->GetParent());
  EXPECT_EQ(1, parent.GetNumChildren());
  delete a;
  parent.ClearChildren();
  EXPECT_EQ(0, parent.GetNumChildren());
  // After ClearChildren the next id handed out is 1, as for a fresh list.
  EXPECT_EQ(ListId(1), parent.AddChild(new TestFrame()));  // an empty list again
}

// Each child is drawn once, and only when it is shown and its rectangle touches the inclusive clip
// (0, 0) - (50, 50). x = -10 covers -10..-1 and is culled, while x = -9 covers -9..0 and is drawn.
// x = 50 starts on clip_x2 and is drawn, x = 51 is culled, and the same holds vertically.
TEST(MultiParentFrameTest, RenderCullsByClipAndSkipsHidden) {
  MultiParentFrame parent;
  // Children at (x, y) with 10 x 10 sizes are placed by hand after layout.
  const struct {
    int x, y;
    bool shown;
    int renders;
  } cases[] = {
      {0, 0, true, 1},     {-10, 0, true, 0},  // right edge x + width == clip_x1: culled
      {-9, 0, true, 1},    {50, 0, true, 1},   // x == clip_x2: drawn
      {51, 0, true, 0},    {0, 51, true, 0},   {0, -9, true, 1}, {0, 0, false, 0},
  };
  std::vector<TestFrame*> children;
  for (const auto& c : cases) {
    TestFrame* child = new TestFrame(10, 10);
    if (!c.shown) child->Hide();
    parent.AddChild(child);
    children.push_back(child);
  }
  parent.UpdateSize(100, 100);
  // Children are repositioned after the parent's own SetPosition, so each case's hand-set x and y
  // are what Render sees.
  parent.SetPosition(0, 0, 0, 0, 50, 50);
  for (size_t i = 0; i < children.size(); i++)
    children[i]->SetPosition(cases[i].x, cases[i].y, 0, 0, 50, 50);
  parent.Render();
  for (size_t i = 0; i < children.size(); i++)
    EXPECT_EQ(cases[i].renders, children[i]->render_count()) << "child " << i;
}

// Key events go, in list order, to each plain child that handles keys (a, then b). They never go
// into the FocusFrame's subtree, so inner never logs. OnKeyEvent returns true if any child handled
// the event.
TEST(MultiParentFrameTest, KeysReachEveryNonFocusChild) {
  MultiParentFrame parent;
  std::vector<std::string> log;
  TestFrame* a = new TestFrame(-1, -1, "a");
  TestFrame* b = new TestFrame(-1, -1, "b");
  TestFrame* inner = new TestFrame(-1, -1, "inner");
  a->SetHandlesKeys(true);
  b->SetHandlesKeys(true);
  inner->SetHandlesKeys(true);
  for (TestFrame* f : {a, b, inner}) f->SetLog(&log);
  parent.AddChild(a);
  parent.AddChild(new FocusFrame(inner));
  parent.AddChild(b);
  KeyEvent event({kKeyEnter}, KeyEvent::Press, 0);
  EXPECT_TRUE(parent.OnKeyEvent(event, false));
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), log);

  a->SetHandlesKeys(false);
  b->SetHandlesKeys(false);
  // With no outside child handling keys, the event goes unhandled even though inner still would
  // handle it.
  EXPECT_FALSE(parent.OnKeyEvent(event, true));

  // Magnets: the focus frame's magnet child does not count.
  inner->SetMagnet(true);
  EXPECT_FALSE(parent.IsFocusMagnet(event));
  b->SetMagnet(true);
  EXPECT_TRUE(parent.IsFocusMagnet(event));
}

// A single-parent frame forwards keys and magnet queries to its child, but stops at a child that
// is a FocusFrame.
TEST(SingleParentFrameTest, ForwardsUnlessTheChildIsAFocusFrame) {
  std::vector<std::string> log;
  TestFrame* leaf = new TestFrame(-1, -1, "leaf");
  leaf->SetLog(&log);
  leaf->SetHandlesKeys(true);
  leaf->SetMagnet(true);
  EditableSingleParentFrame plain(leaf);
  KeyEvent event({kKeyEnter}, KeyEvent::Press, 0);
  EXPECT_TRUE(plain.OnKeyEvent(event, false));
  EXPECT_TRUE(plain.IsFocusMagnet(event));

  // The leaf is moved out of plain into outer, then out again into a new FocusFrame that becomes
  // outer's child, so outer's only child is a focus frame.
  EditableSingleParentFrame outer(plain.RemoveChildNoDelete());
  FocusFrame* focus = new FocusFrame(outer.RemoveChildNoDelete());
  outer.SetChild(focus);
  EXPECT_FALSE(outer.OnKeyEvent(event, false));
  EXPECT_FALSE(outer.IsFocusMagnet(event));
  // The log still holds only the entry from the first forwarded press, and the leaf now reports
  // the new FocusFrame as its focus frame.
  EXPECT_EQ(1u, log.size());
  EXPECT_EQ(focus, leaf->GetFocusFrame());
}

// The child gets the position and clip passed to its parent, and the parent takes on the child's
// fixed 12 x 7 rather than the 100 x 100 recommendation.
TEST(SingleParentFrameTest, SizeAndPositionPassThrough) {
  TestFrame* leaf = new TestFrame(12, 7);
  EditableSingleParentFrame parent(leaf);
  parent.UpdateSize(100, 100);
  parent.SetPosition(3, 4, 0, 0, 50, 60);
  EXPECT_EQ(12, parent.GetWidth());
  EXPECT_EQ(7, parent.GetHeight());
  EXPECT_EQ(3, leaf->GetX());
  EXPECT_EQ(4, leaf->GetY());
  EXPECT_EQ(60, leaf->GetClipY2());
  // SetChild(nullptr) dirties the frame: the identical 100 x 100 request afterwards changes the
  // width from 12 to 100.
  parent.SetChild(nullptr);
  parent.UpdateSize(100, 100);
  EXPECT_EQ(100, parent.GetWidth());  // no child: the recommendation
}

// A FocusFrame is its own focus frame and passes it down to the frames under it at once. The
// window link reaches them only when the top frame is added to a window.
TEST(FrameAttachTest, ChildrenInheritWindowAndFocusFrame) {
  OrboWindow window;
  TestFrame* leaf = new TestFrame();
  MultiParentFrame* group = new MultiParentFrame();
  group->AddChild(leaf);
  FocusFrame* focus = new FocusFrame(group);
  EXPECT_EQ(focus, focus->GetFocusFrame());
  EXPECT_EQ(focus, leaf->GetFocusFrame());
  EXPECT_EQ(nullptr, leaf->GetWindow());
  // Adding the focus frame makes it the window's focus frame and gives every descendant the
  // window.
  ListId id = window.AddFrame(focus, 0, 0, 0, 0, 0);
  EXPECT_EQ(&window, leaf->GetWindow());
  EXPECT_EQ(focus, window.GetFocusFrame());
  // Added later, below the focus frame: picks up both at once.
  TestFrame* late = new TestFrame();
  group->AddChild(late);
  EXPECT_EQ(&window, late->GetWindow());
  EXPECT_EQ(focus, late->GetFocusFrame());

  // Taking the frame back out of the window clears the window link below it and the window's focus
  // frame, and leaves the frame to the caller to delete.
  EXPECT_EQ(focus, window.RemoveFrameNoDelete(id));
  EXPECT_EQ(nullptr, leaf->GetWindow());
  EXPECT_EQ(nullptr, window.GetFocusFrame());
  EXPECT_EQ(focus, leaf->GetFocusFrame());  // still inside the focus frame
  delete focus;
}

// A frame deleted while still attached to a parent trips the fatal GetParent() check and exits
// with code 255.
TEST(FrameDeathTest, DeletingAnAttachedFrameFails) {
  EXPECT_EXIT(
      {
        FatalToStderr();
        MultiParentFrame parent;
        TestFrame* child = new TestFrame();
        parent.AddChild(child);
        delete child;
      },
      ::testing::ExitedWithCode(255), "of file Orbo/OrboFrameBase.cpp:\n\nGetParent\\(\\) == 0\\.");
}

// DemandFocus needs the focus frame to be in a window; a detached one fails the window_ check.
TEST(FocusFrameDeathTest, DemandFocusOnADetachedFrameFails) {
  EXPECT_EXIT(
      {
        FatalToStderr();
        FocusFrame frame(nullptr);
        frame.DemandFocus(false);
      },
      ::testing::ExitedWithCode(255), "of file Orbo/OrboFrameBase.cpp:\n\nwindow_ != 0\\.");
}

TEST(PingTest, CoordinatesOfAbsoluteAndRelativePings) {
  TestFrame frame(101, 51);
  // Gives the frame the fixed 101 x 51 size that the cases scale by.
  frame.UpdateSize(1, 1);
  const struct {
    float x1, y1, x2, y2;
    int ex1, ey1, ex2, ey2;
  } cases[] = {
      {0, 0, 1, 1, 0, 0, 100, 50},
      {0.5f, 0.5f, 0.5f, 0.5f, 50, 25, 50, 25},
      {0.999f, 0.999f, 0.999f, 0.999f, 100, 50, 99, 49},  // x2, y2 scale (size - 1)
  };
  for (const auto& c : cases) {
    OrboFrame::RelativePing ping(&frame, c.x1, c.y1, c.x2, c.y2, false);
    int x1, y1, x2, y2;
    ping.GetCoords(&x1, &y1, &x2, &y2);
    EXPECT_EQ(c.ex1, x1);
    EXPECT_EQ(c.ey1, y1);
    EXPECT_EQ(c.ex2, x2);
    EXPECT_EQ(c.ey2, y2);
  }
  // An absolute ping reports its coordinates exactly as given, negative ones included.
  OrboFrame::AbsolutePing ping(&frame, -3, 4, 5, 6, true);
  int x1, y1, x2, y2;
  ping.GetCoords(&x1, &y1, &x2, &y2);
  EXPECT_EQ(-3, x1);
  EXPECT_EQ(6, y2);
  EXPECT_TRUE(ping.IsCentered());
}

// A ping from a child reaches the parent shifted by the child's offset inside it. The child is at
// (15, 27) and the parent at (10, 20), so (1, 2) - (3, 4) arrives as (6, 9) - (8, 11) with the
// centred flag kept.
TEST(PingTest, PropagationTranslatesIntoTheParent) {
  PingRecorder parent;
  TestFrame* child = new TestFrame(20, 20, "child");
  parent.AddChild(child);
  parent.UpdateSize(100, 100);
  parent.SetPosition(10, 20, 0, 0, 200, 200);
  child->SetPosition(15, 27, 0, 0, 200, 200);
  OrboWindow::PropogatePing(new OrboFrame::AbsolutePing(child, 1, 2, 3, 4, true));
  ASSERT_EQ(1u, parent.pings.size());
  EXPECT_EQ("child (6, 9) - (8, 11) centred", parent.pings[0]);
  // A frame without a parent: the ping just goes away.
  OrboWindow::PropogatePing(new OrboFrame::AbsolutePing(&parent, 1, 2, 3, 4, false));
}

TEST(PingTest, DefaultOnChildPingQueuesForTheParentAndDeletionDropsIt) {
  // The queue count is read through a static accessor and may include pings from elsewhere, so
  // counts are checked against before rather than zero.
  int before = OrboWindow::GetNumQueuedPings();
  MultiParentFrame* parent = new MultiParentFrame();
  TestFrame* child = new TestFrame();
  parent->AddChild(child);
  child->AddPing(new OrboFrame::AbsolutePing(child, 0, 0, 1, 1, false));
  EXPECT_EQ(before + 1, OrboWindow::GetNumQueuedPings());
  parent->OnChildPing(child, 0, 0, 1, 1, false);  // re-queued on the parent
  EXPECT_EQ(before + 2, OrboWindow::GetNumQueuedPings());
  delete parent;  // deletes the child too: both frames' pings go
  EXPECT_EQ(before, OrboWindow::GetNumQueuedPings());
}

// Each line gives the frame's name, or GetType when it has none, and its inclusive rectangle
// ending at x + width - 1, y + height - 1. A, 10 x 5 at (2, 3), ends at (11, 7), and root, sized
// as its largest child, matches it. Children get a '+' after one prefix character per level of
// depth. C's prefix is a space because its parent is the root's last child.
TEST(ContextStringTest, TreeLayout) {
  MultiParentFrame root;
  root.AddChild(new TestFrame(10, 5, "A"));
  TestFrame* grandchild = new TestFrame(4, 3, "C");
  root.AddChild(new EditableSingleParentFrame(grandchild));
  root.UpdateSize(100, 50);
  root.SetPosition(2, 3, 0, 0, 99, 49);
  EXPECT_EQ(
      "MultiParentFrame: (2, 3) - (11, 7)\n"
      "+A: (2, 3) - (11, 7)\n"
      "+EditableSingleParentFrame: (2, 3) - (5, 5)\n"
      " +C: (2, 3) - (5, 5)\n",
      root.GetContextStringHelper(true, false, ""));
  // Upward: every ancestor first, unindented, then the frame itself.
  EXPECT_EQ(
      "MultiParentFrame: (2, 3) - (11, 7)\n"
      "EditableSingleParentFrame: (2, 3) - (5, 5)\n"
      "C: (2, 3) - (5, 5)\n",
      grandchild->GetContextStringHelper(true, true, ""));
}

// A '|' stands in the column of an ancestor that still has siblings to come: first is followed by
// z, so x and y get '|+'. Every 1 x 1 frame at (0, 0) prints as (0, 0) - (0, 0).
TEST(ContextStringTest, SiblingColumnsUnderUnfinishedLists) {
  MultiParentFrame root;
  MultiParentFrame* first = new MultiParentFrame();
  first->AddChild(new TestFrame(1, 1, "x"));
  first->AddChild(new TestFrame(1, 1, "y"));
  root.AddChild(first);
  root.AddChild(new TestFrame(1, 1, "z"));
  root.UpdateSize(10, 10);
  root.SetPosition(0, 0, 0, 0, 9, 9);
  EXPECT_EQ(
      "MultiParentFrame: (0, 0) - (0, 0)\n"
      "+MultiParentFrame: (0, 0) - (0, 0)\n"
      "|+x: (0, 0) - (0, 0)\n"
      "|+y: (0, 0) - (0, 0)\n"
      "+z: (0, 0) - (0, 0)\n",
      root.GetContextStringHelper(true, false, ""));
}

// GetType returns the class name for each frame kind; the context strings above print it for
// unnamed frames.
TEST(FrameTypeTest, Names) {
  FocusFrame focus(nullptr);
  EditableSingleParentFrame editable(nullptr);
  SingleParentFrame single(nullptr);
  MultiParentFrame multi;
  TableauFrame tableau;
  EXPECT_EQ("FocusFrame", focus.GetType());
  EXPECT_EQ("EditableSingleParentFrame", editable.GetType());
  EXPECT_EQ("SingleParentFrame", single.GetType());
  EXPECT_EQ("MultiParentFrame", multi.GetType());
  EXPECT_EQ("TableauFrame", tableau.GetType());
}

}  // namespace
