// Layout containers: sizes and positions (no display), plus clipping drawn
// into a GL context and read back.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Orbo/OrboFrameLayout.h"
#include "Orbo/OrboWindow.h"
#include "tests/support/GlContext.h"
#include "tests/support/TestFrame.h"

namespace {

// A window object without an operating-system window, sized by hand.
class LayoutTest : public ::testing::Test {
 protected:
  // With no operating-system window, this gives every test a client area of 800 x 600.
  void SetUp() override { window_.ApplyClientSize(800, 600); }
  // What the window's frame step does before rendering.
  void Layout() {
    TableauFrame* root = window_.GetRootFrame();
    // Sizes must be computed before positioning, because SetPosition places children using the
    // sizes UpdateSize stored.
    root->UpdateSize(window_.GetWidth(), window_.GetHeight());
    // The remaining arguments span the client area with inclusive end coordinates, 799 and 599.
    root->SetPosition(0, 0, 0, 0, window_.GetWidth() - 1, window_.GetHeight() - 1);
  }
  // Adds frame at the top-left corner (recommended the whole window).
  void Add(OrboFrame* frame) { window_.AddFrame(frame, 0, 0, 0, 0, 0); }

  OrboWindow window_;
};

// Padding of 10 on each side leaves 100-20 by 50-20 for the child, which sits at 5+10, 5+10.
TEST_F(LayoutTest, PaddedFrame) {
  TestFrame* child = new TestFrame();
  PaddedFrame padded(child, 10);
  padded.UpdateSize(100, 50);
  padded.SetPosition(5, 5, 0, 0, 99, 99);
  EXPECT_EQ(80, child->last_rec_width());
  EXPECT_EQ(30, child->last_rec_height());
  EXPECT_EQ(100, padded.GetWidth());
  EXPECT_EQ(15, child->GetX());
  EXPECT_EQ(15, child->GetY());
  // The first and third values still sum to 20, as do the second and fourth. Only the placement
  // changes, so no relayout is needed, while raising the third value to 1 changes a sum and
  // dirties the size.
  padded.SetPadding(20, 5, 0, 15);  // same sums: no relayout
  EXPECT_FALSE(padded.IsSizeDirty());
  padded.SetPadding(20, 5, 1, 15);
  EXPECT_TRUE(padded.IsSizeDirty());
  // With no child, the frame takes the whole recommended width.
  PaddedFrame empty(nullptr, 10);
  empty.UpdateSize(30, 40);
  EXPECT_EQ(30, empty.GetWidth());
}

TEST_F(LayoutTest, ScalingPaddedFrameUsesTheSmallerWindowSide) {
  TestFrame* child = new TestFrame();
  // 0.1 of the smaller side, 600, gives 60 pixels of padding on every side, so the child is
  // recommended 800-120 by 600-120.
  Add(new ScalingPaddedFrame(child, 0.1f));
  Layout();
  EXPECT_EQ(680, child->last_rec_width());  // 800 - 2 * 60
  EXPECT_EQ(480, child->last_rec_height());
  EXPECT_EQ(60, child->GetX());
  EXPECT_EQ(60, child->GetY());
}

TEST_F(LayoutTest, MinimumSizes) {
  // min width 0.5 of 800 = 400, child 100 wide, justification 1: 300 in.
  TestFrame* a = new TestFrame(100, 30);
  MinWidthFrame* min_width = new MinWidthFrame(a, 0.5f, 1);
  Add(min_width);
  // The minimum width is 0.25 of 800 = 200, and kSizeLimitRec makes the minimum height the
  // recommended 300. With justification 0.5 the child sits (200-100)/2 = 50 across and 300 +
  // (300-30)/2 down.
  TestFrame* b = new TestFrame(100, 30);
  MinSizeFrame* min_size = new MinSizeFrame(b, 0.25f, kSizeLimitRec, 0.5f, 0.5f);
  window_.AddFrame(min_size, 0, 0.5f, 0, 0, 0);  // recommended 800 x 300
  TestFrame* c = new TestFrame(100, 30);
  // The minimum height is 0.1 of 600 = 60, and with justification 0 the child stays at the top.
  MinHeightFrame* min_height = new MinHeightFrame(c, 0.1f, 0);
  window_.AddFrame(min_height, 0.5f, 0, 0, 0, 0);
  TestFrame* d = new TestFrame(100, 30);
  // With no limits the frame keeps its child's 100 x 30.
  MinSizeFrame* no_limit = new MinSizeFrame(d, kSizeLimitNone, kSizeLimitNone, 1, 1);
  window_.AddFrame(no_limit, 0, 0, 0, 0, 0);
  Layout();

  EXPECT_EQ(400, min_width->GetWidth());
  EXPECT_EQ(30, min_width->GetHeight());
  EXPECT_EQ(300, a->GetX());

  EXPECT_EQ(200, min_size->GetWidth());
  EXPECT_EQ(300, min_size->GetHeight());  // the recommended height
  EXPECT_EQ(50, b->GetX());
  EXPECT_EQ(300 + 135, b->GetY());

  EXPECT_EQ(100, min_height->GetWidth());
  EXPECT_EQ(60, min_height->GetHeight());
  EXPECT_EQ(0, c->GetY());

  EXPECT_EQ(100, no_limit->GetWidth());
  EXPECT_EQ(30, no_limit->GetHeight());
}

TEST_F(LayoutTest, WindowRelativeSizes) {
  // The first value is a fraction of the window side. For the single-side frames, the second
  // relates width to height (RecWidth 400/2 = 200 high, RecHeight 300*2 = 600 wide), and -1 leaves
  // the other side at the full window size.
  const struct {
    int kind;  // 0 RecSize, 1 RecWidth, 2 RecHeight
    float a, b;
    int rec_w, rec_h;
  } cases[] = {
      {0, 0.5f, 0.25f, 400, 150}, {1, 0.5f, 2, 400, 200},  {1, 0.5f, -1, 400, 600},
      {2, 0.5f, 2, 600, 300},     {2, 0.5f, -1, 800, 300},
  };
  for (const auto& c : cases) {
    OrboWindow window;
    window.ApplyClientSize(800, 600);
    TestFrame* child = new TestFrame();
    OrboFrame* frame = c.kind == 0   ? static_cast<OrboFrame*>(new RecSizeFrame(child, c.a, c.b))
                       : c.kind == 1 ? static_cast<OrboFrame*>(new RecWidthFrame(child, c.a, c.b))
                                     : static_cast<OrboFrame*>(new RecHeightFrame(child, c.a, c.b));
    window.AddFrame(frame, 0, 0, 0, 0, 0);
    // Only sizes are checked, so the root is never positioned.
    window.GetRootFrame()->UpdateSize(800, 600);
    EXPECT_EQ(c.rec_w, child->last_rec_width()) << frame->GetType() << " " << c.a << " " << c.b;
    EXPECT_EQ(c.rec_h, child->last_rec_height()) << frame->GetType() << " " << c.a << " " << c.b;
    EXPECT_EQ(c.rec_w, frame->GetWidth());
  }
}

// Exact frames take the full recommended side whatever the child's size, 100 or 1000, while the
// other side stays the child's.
TEST_F(LayoutTest, ExactWidthIsTheRecommendedWidth) {
  ExactWidthFrame* narrow = new ExactWidthFrame(new TestFrame(100, 10));
  ExactWidthFrame* wide = new ExactWidthFrame(new TestFrame(1000, 10));
  ExactHeightFrame* tall = new ExactHeightFrame(new TestFrame(10, 1000));
  Add(narrow);
  Add(wide);
  Add(tall);
  Layout();
  EXPECT_EQ(800, narrow->GetWidth());
  EXPECT_EQ(10, narrow->GetHeight());
  EXPECT_EQ(800, wide->GetWidth());
  EXPECT_EQ(600, tall->GetHeight());
  EXPECT_EQ(10, tall->GetWidth());
  EXPECT_EQ("ExactWidthFrame", narrow->GetType());
}

TEST_F(LayoutTest, MaxHeightViewportScrollsOnlyVertically) {
  TestFrame* content = new TestFrame(1000, 1000);
  // The width is unlimited, so the viewport is as wide as the 1000-pixel content. The height is
  // limited to 0.5 of 600 = 300.
  MaxSizeFrame* viewport = new MaxSizeFrame(content, kSizeLimitNone, 0.5f);
  Add(viewport);
  Layout();
  EXPECT_EQ(1000, viewport->GetWidth());
  EXPECT_EQ(300, viewport->GetHeight());
  // Clipped vertically to the viewport, horizontally only by the parent.
  ClippedFrame* wrapper = viewport->GetWrapper();
  EXPECT_EQ(0, wrapper->GetClipX1());
  EXPECT_EQ(799, wrapper->GetClipX2());
  EXPECT_EQ(0, wrapper->GetClipY1());
  EXPECT_EQ(299, wrapper->GetClipY2());

  // Rows 500..510 lie below the view 0..299, so the view scrolls until row 510 is its last row:
  // 510-299 = 211. The next request, rows 100..120, lies above the new view 211..510, so it
  // scrolls to row 100.
  viewport->AbsoluteMakeVisible(900, 500, 910, 510, false);
  EXPECT_EQ(0, viewport->GetXOffset());
  EXPECT_EQ(-211, viewport->GetYOffset());
  EXPECT_EQ(-211, content->GetY());
  viewport->AbsoluteMakeVisible(0, 100, 0, 120, false);
  EXPECT_EQ(-100, content->GetY());

  // Relative requests wait for the next positioning.
  viewport->RelativeMakeVisible(0, 0.9f, 0, 0.95f, false);
  EXPECT_EQ(-100, viewport->GetYOffset());
  Layout();
  EXPECT_EQ(-651, viewport->GetYOffset());
  EXPECT_EQ(-651, content->GetY());
}

TEST_F(LayoutTest, OneAxisViewportsForwardTheirRequests) {
  TestFrame* wide_content = new TestFrame(1000, 10);
  MaxWidthFrame* wide = new MaxWidthFrame(wide_content, 0.5f);  // 400 of 800
  TestFrame* tall_content = new TestFrame(10, 1000);
  MaxHeightFrame* tall = new MaxHeightFrame(tall_content, 0.5f);  // 300 of 600
  Add(wide);
  Add(tall);
  Layout();
  EXPECT_EQ(400, wide->GetWidth());
  EXPECT_EQ(10, wide->GetHeight());
  EXPECT_EQ(300, tall->GetHeight());
  // Columns 500..600 lie past the 400-wide view, so 600-399 = 201.
  wide->AbsoluteMakeVisible(500, 600, false);
  EXPECT_EQ(-201, wide_content->GetX());
  EXPECT_EQ(0, wide_content->GetY());
  tall->AbsoluteMakeVisible(400, 500, true);  // centred: (900 - 300) / 2
  EXPECT_EQ(-300, tall_content->GetY());
  // 0.9..0.95 of 1000 is 900..950, below the view 201..600, giving 950-399 = 551. The tall frame's
  // 0..100 lies above its view at 300, so it scrolls back to 0.
  wide->RelativeMakeVisible(0.9f, 0.95f, false);
  tall->RelativeMakeVisible(0, 0.1f, false);
  Layout();
  EXPECT_EQ(-551, wide_content->GetX());
  EXPECT_EQ(0, tall_content->GetY());
}

TEST_F(LayoutTest, MaxSizeViewportKeepsTheScrolledFractionOnResize) {
  TestFrame* content = new TestFrame(100, 200);
  MaxSizeFrame* viewport = new MaxSizeFrame(content, kSizeLimitNone, 0.5f);
  Add(viewport);
  window_.ApplyClientSize(800, 200);  // viewport 100 high over 200
  Layout();
  // 199-99 = 100 scrolls to the very end of the content.
  viewport->AbsoluteMakeVisible(0, 150, 0, 199, false);
  EXPECT_EQ(-100, viewport->GetYOffset());
  window_.ApplyClientSize(800, 300);  // viewport 150 high: 50 left to scroll
  Layout();
  // The fraction of the scroll range is kept: 100 of 100 becomes 50 of 50.
  EXPECT_EQ(-50, viewport->GetYOffset());
}

TEST_F(LayoutTest, MaxSizeViewportScrollsToChildPingsAndPassesThemOn) {
  MaxSizeFrame* viewport = new MaxSizeFrame(new TestFrame(1000, 1000), kSizeLimitNone, 0.5f);
  Add(viewport);
  Layout();
  int queued = OrboWindow::GetNumQueuedPings();
  // The ping scrolls exactly as AbsoluteMakeVisible does (510-299 = 211) and is queued once more
  // for the frame's own parent.
  viewport->OnChildPing(viewport->GetWrapper(), 0, 500, 10, 510, false);
  EXPECT_EQ(-211, viewport->GetYOffset());
  EXPECT_EQ(queued + 1, OrboWindow::GetNumQueuedPings());
}

// The expected values follow these rules: content that fits gives 0; a range already in view keeps
// pos; a range above the view, or larger than the view, goes to its top; a range below goes to
// a2-view+1. Centring gives (a1+a2-view)/2 in integer division, for example (150+160-100)/2 = 105
// and (0+11-100)/2 = -44.
TEST(ScrollTest, ScrollTo) {
  const struct {
    int pos, view, total, a1, a2;
    bool centered;
    int expected;
  } cases[] = {
      {30, 100, 100, 150, 160, false, 0},  // content fits: no scrolling
      {30, 100, 50, 150, 160, true, 0},
      {20, 100, 500, 30, 60, false, 20},    // already visible: unchanged
      {50, 100, 500, 10, 20, false, 10},    // above: to its top
      {0, 100, 500, 150, 160, false, 61},   // below: its bottom at the view's bottom
      {0, 100, 500, 150, 160, true, 105},   // centred
      {0, 100, 500, 0, 11, true, -44},      // centring is not clamped; rounds toward zero
      {0, 100, 500, 50, 300, false, 50},    // larger than the view: its top
      {200, 100, 500, 50, 260, false, 161}, // larger, ending inside: its bottom
      {10, 100, 500, 0, 99, false, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, MaxSizeFrame::ScrollTo(c.pos, c.view, c.total, c.a1, c.a2, c.centered))
        << c.pos << " " << c.view << " " << c.total << " " << c.a1 << " " << c.a2;
  }
}

// Except when the view size is unchanged, the expected values are
// pos*(new_total-new_view)/(old_total-old_view), for example 50*150/100 = 75 and 100*50/100 = 50.
// An old scroll range that is not positive gives 0.
TEST(ScrollTest, Rescale) {
  const struct {
    int pos, old_view, old_total, new_view, new_total, expected;
  } cases[] = {
      {50, 100, 200, 100, 300, 50},  // same view: unchanged
      {50, 200, 100, 100, 300, 0},   // nothing was scrollable
      {50, 0, 0, 10, 20, 0},
      {50, 100, 200, 50, 200, 75},   // a quarter of the way stays a quarter
      {100, 100, 200, 150, 200, 50},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, MaxSizeFrame::Rescale(c.pos, c.old_view, c.old_total, c.new_view,
                                                 c.new_total));
  }
}

TEST(TableTest, EqualColumnsSplitTheWidth) {
  const struct {
    int cols, width;
  } cases[] = {{3, 100}, {7, 100}, {3, 101}, {6, 1000}, {4, 7}, {1, 13}};
  for (const auto& c : cases) {
    TableFrame table(c.cols, 1, 0, 0);
    std::vector<TestFrame*> cells;
    for (int i = 0; i < c.cols; i++) {
      // A width of -1 lets the cell take the width it is given, so cell widths equal column
      // widths.
      cells.push_back(new TestFrame(-1, 10));
      table.SetCell(i, 0, cells.back(), CellSize(), CellSize());
    }
    table.UpdateSize(c.width, 50);
    int sum = 0, lo = c.width, hi = 0;
    for (TestFrame* f : cells) {
      sum += f->GetWidth();
      lo = std::min(lo, f->GetWidth());
      hi = std::max(hi, f->GetWidth());
    }
    EXPECT_EQ(c.width, sum) << c.cols << " columns in " << c.width;
    EXPECT_LE(hi - lo, 1) << c.cols << " columns in " << c.width;
    EXPECT_EQ(c.width, table.GetWidth());
  }
  TableFrame table(3, 1, 0, 0);
  std::vector<int> widths;
  for (int i = 0; i < 3; i++) table.SetCell(i, 0, new TestFrame(-1, 10), CellSize(), CellSize());
  table.UpdateSize(100, 50);
  for (int i = 0; i < 3; i++) widths.push_back(table.GetColSize(i));
  // 100 over 3 gives the extra pixel to the last column, which starts at 33+33 = 66.
  EXPECT_EQ((std::vector<int>{33, 33, 34}), widths);
  EXPECT_EQ(66, table.GetColPosition(2));
}

TEST(TableTest, MaxBodyTakesWhatTheTitleLeaves) {
  TableFrame column(1, 2, 0, 0.5f);
  TestFrame* title = new TestFrame(-1, 20);
  TestFrame* body = new TestFrame();
  column.SetCell(0, 0, title, CellSize(), CellSize());
  // The title's 20 rows come first, and the Max body takes the remaining 300-20.
  column.SetCell(0, 1, body, CellSize(), CellSize(CellSize::Max));
  column.UpdateSize(200, 300);
  column.SetPosition(0, 0, 0, 0, 999, 999);
  EXPECT_EQ(280, body->GetHeight());
  EXPECT_EQ(20, body->GetY());
  EXPECT_EQ(300, column.GetHeight());
  EXPECT_EQ(200, column.GetWidth());
}

TEST(TableTest, MatchCellIsSizedLastToItsColumn) {
  TableFrame table(1, 2, 0, 0);
  TestFrame* matching = new TestFrame(-1, 10);
  TestFrame* fixed = new TestFrame(70, 10);
  table.SetCell(0, 0, matching, CellSize(CellSize::Match), CellSize());
  table.SetCell(0, 1, fixed, CellSize(), CellSize());
  // The fixed cell sets the column to 70, and only then is the Match cell recommended that width.
  // The table shrinks to 70 rather than 300.
  table.UpdateSize(300, 100);
  EXPECT_EQ(70, matching->last_rec_width());
  EXPECT_EQ(70, table.GetWidth());
}

TEST(TableTest, FractionAndJustification) {
  TableFrame table(2, 2, 0, 0);
  TestFrame* wide = new TestFrame(100, 10);
  TestFrame* small = new TestFrame(50, 4);
  TestFrame* quarter = new TestFrame(-1, 10);
  table.SetCell(0, 0, wide, CellSize(), CellSize());
  table.SetCell(0, 1, small, CellSize(), CellSize(), 0.5f, 1);
  // The fraction is 0.25 of 400 = 100 wide and 0.1 of 200 = 20 high. Column 0 is 100 wide because
  // of the wide cell, so this column starts at 10+100.
  table.SetCell(1, 0, quarter, CellSize(CellSize::Fraction, 0.25f),
                CellSize(CellSize::Fraction, 0.1f));
  table.SetCell(1, 1, new TestFrame(10, 10), CellSize(), CellSize());
  table.UpdateSize(400, 200);
  table.SetPosition(10, 20, 0, 0, 999, 999);
  EXPECT_EQ(100, quarter->last_rec_width());
  EXPECT_EQ(20, quarter->last_rec_height());
  EXPECT_EQ(10 + 25, small->GetX());      // centred in the 100-wide column
  // Both rows are 10 high because the actual heights are 10, and the 4-high cell sits 10-4 = 6
  // into the second row.
  EXPECT_EQ(20 + 10 + 6, small->GetY());  // at the bottom of the 10-high second row
  EXPECT_EQ(10 + 100, quarter->GetX());
}

TEST_F(LayoutTest, TablePaddingIsAFractionOfTheWindowHeight) {
  TableFrame* table = new TableFrame(2, 1, 0, 0);
  TestFrame* a = new TestFrame(-1, 10);
  TestFrame* b = new TestFrame(-1, 10);
  table->SetCell(0, 0, a, CellSize(), CellSize());
  table->SetCell(1, 0, b, CellSize(), CellSize());
  table->SetPadding(0.05f, 0);  // 30 pixels of 600
  window_.AddFrame(new RecSizeFrame(table, 0.25f, 0.5f), 0, 0, 0, 0, 0);  // 200 wide
  Layout();
  // 200 less 30 of padding leaves 85 per column, and b starts at 85+30.
  EXPECT_EQ(85, a->GetWidth());
  EXPECT_EQ(115, b->GetX());
  EXPECT_EQ(200, table->GetWidth());
  table->SetPadding(0.05f, 0);
  EXPECT_FALSE(table->IsSizeDirty());  // unchanged padding keeps the layout
}

TEST(TableTest, EditingKeepsCellsAndDeletesDroppedChildren) {
  TableFrame table(2, 2, 0, 0);
  bool deleted[4] = {false, false, false, false};
  TestFrame* f[4];
  for (int i = 0; i < 4; i++) {
    f[i] = new TestFrame(10, 10);
    f[i]->SetDeletedFlag(&deleted[i]);
    // Cell i goes to column i%2, row i/2, so f[0],f[1] fill row 0 and f[2],f[3] row 1.
    table.SetCell(i % 2, i / 2, f[i], CellSize(), CellSize());
  }
  table.InsertRow(1);
  EXPECT_EQ(3, table.GetNumRows());
  EXPECT_EQ(f[0], table.GetCell(0, 0));
  EXPECT_EQ(nullptr, table.GetCell(0, 1));
  EXPECT_EQ(f[3], table.GetCell(1, 2));
  table.InsertCol(0);
  EXPECT_EQ(f[1], table.GetCell(2, 0));
  EXPECT_EQ(nullptr, table.GetCell(0, 0));
  table.DeleteCol(1);  // the column of f[0] and f[2]
  EXPECT_TRUE(deleted[0]);
  EXPECT_TRUE(deleted[2]);
  EXPECT_FALSE(deleted[1]);
  EXPECT_EQ(f[1], table.GetCell(1, 0));
  table.DeleteRow(1);  // the empty row
  EXPECT_EQ(f[3], table.GetCell(1, 1));
  // ClearCellNoDelete hands f[3] back, so the test deletes it itself at the end.
  EXPECT_EQ(f[3], table.ClearCellNoDelete(1, 1));
  EXPECT_EQ(nullptr, table.GetCell(1, 1));
  // Shrinking drops column 1 and deletes f[1] with it.
  table.Resize(1, 1);
  EXPECT_TRUE(deleted[1]);
  EXPECT_EQ(0, table.GetNumChildren());
  // New cells of a grown table are empty and sized by default.
  table.Resize(2, 1);
  table.SetCell(1, 0, new TestFrame(-1, 5), CellSize(), CellSize());
  table.UpdateSize(100, 10);
  EXPECT_EQ(50, table.GetColSize(1));
  EXPECT_EQ(0, table.GetColPosition(1));  // the empty column has no width
  delete f[3];
}

TEST(TableTest, RowAndColumnWrappers) {
  RowFrame row(2, 0.5f, 0.5f);
  TestFrame* left = new TestFrame(20, 10);
  TestFrame* right = new TestFrame(-1, 30);
  row.SetCell(0, left, CellSize(), CellSize());
  // Justification 0,0 puts the Max cell at its column's top-left.
  row.SetCell(1, right, CellSize(CellSize::Max), CellSize(), 0, 0);
  row.UpdateSize(100, 30);
  row.SetPosition(0, 0, 0, 0, 999, 999);
  // The first column is as wide as its child; the Max cell takes the rest.
  EXPECT_EQ(0, left->GetX());
  EXPECT_EQ(10, left->GetY());  // (30 - 10) / 2: the row's default justification
  EXPECT_EQ(20, right->GetX());
  EXPECT_EQ(80, right->GetWidth());
  EXPECT_EQ("RowFrame", row.GetType());

  ColFrame col(2, 0, 0.5f);
  TestFrame* top = new TestFrame(10, 10);
  col.SetCell(0, top, CellSize(), CellSize());
  col.SetCell(1, new TestFrame(40, 10), CellSize(), CellSize());
  col.UpdateSize(100, 100);
  col.SetPosition(0, 0, 0, 0, 999, 999);
  // The column is as wide as its widest cell, 40, and the two 10-high cells stack to 20.
  EXPECT_EQ(0, top->GetX());  // justification 0 in the 40-wide column
  EXPECT_EQ(0, top->GetY());
  EXPECT_EQ(40, col.GetWidth());
  EXPECT_EQ(20, col.GetHeight());
  EXPECT_EQ(top, col.ClearCellNoDelete(0));
  delete top;
}

TEST(TableauTest, ChildrenAreRecommendedTheLargestSizeAtTheirAnchor) {
  const struct {
    float rel_x, rel_y, hj, vj;
    int rec_w, rec_h;
    int x, y;  // of a 100 x 50 child
  } cases[] = {
      {0.5f, 0.5f, 0.5f, 0.5f, 800, 600, 350, 275},
      {0.25f, 0.25f, 0.5f, 0.5f, 400, 300, 150, 125},
      {0.25f, 0.75f, 0, 1, 600, 450, 200, 400},
      {1, 0, 1, 0, 800, 600, 700, 0},
  };
  for (const auto& c : cases) {
    TableauFrame tableau;
    TestFrame* free = new TestFrame();
    TestFrame* fixed = new TestFrame(100, 50);
    tableau.AddChild(free, c.rel_x, c.rel_y, c.hj, c.vj, 0);
    tableau.AddChild(fixed, c.rel_x, c.rel_y, c.hj, c.vj, 0);
    tableau.UpdateSize(800, 600);
    tableau.SetPosition(0, 0, 0, 0, 799, 599);
    EXPECT_EQ(c.rec_w, free->GetWidth()) << c.rel_x << "," << c.hj;
    EXPECT_EQ(c.rec_h, free->GetHeight()) << c.rel_y << "," << c.vj;
    EXPECT_EQ(c.x, fixed->GetX()) << c.rel_x << "," << c.hj;
    EXPECT_EQ(c.y, fixed->GetY()) << c.rel_y << "," << c.vj;
  }
}

// Lower depth draws first, so c at -1 comes before a and b. Children of equal depth draw in
// insertion order, and moving a child to its own depth again puts it after the others there.
// order_index is its place in that order.
TEST(TableauTest, RenderOrderFollowsDepthThenInsertionOrMove) {
  TableauFrame tableau;
  std::vector<std::string> order;
  ListId ids[3];
  const char* names[3] = {"a", "b", "c"};
  int depths[3] = {0, 0, -1};
  for (int i = 0; i < 3; i++) {
    TestFrame* f = new TestFrame(1, 1, names[i]);
    f->SetRenderLog(&order);
    ids[i] = tableau.AddChild(f, 0, 0, 0, 0, depths[i]);
  }
  const struct {
    int op;  // 0 nothing, 1 move to depth, 2 remove
    int child, depth;
    std::vector<std::string> expected;
  } steps[] = {
      {0, 0, 0, {"c", "a", "b"}},
      {1, 0, 0, {"c", "b", "a"}},  // same depth again: now on top of b
      {2, 1, 0, {"c", "a"}},
      {1, 2, 5, {"a", "c"}},
  };
  for (const auto& s : steps) {
    if (s.op == 1) tableau.MoveChild(ids[s.child], s.depth);
    if (s.op == 2) tableau.RemoveChild(ids[s.child]);
    order.clear();
    tableau.Render();
    EXPECT_EQ(s.expected, order);
  }
  EXPECT_EQ(5, tableau.GetChildPos(ids[2]).depth);
  EXPECT_EQ(1, tableau.GetChildPos(ids[2]).order_index);
  tableau.ClearChildren();
  EXPECT_EQ(0, tableau.GetNumChildren());
  order.clear();
  tableau.Render();
  EXPECT_TRUE(order.empty());
}

TEST(TableauTest, MovingAChildDirtiesItsSize) {
  TableauFrame tableau;
  TestFrame* f = new TestFrame();
  ListId id = tableau.AddChild(f, 0, 0, 0, 0, 0);
  tableau.UpdateSize(100, 100);
  EXPECT_EQ(100, f->GetWidth());
  // Anchored at the centre with justification 0, only 50 pixels remain to the right. Justifying at
  // 0.5 restores 2*min(50,50) = 100, and each change dirties the size so UpdateSize recomputes.
  tableau.MoveChild(id, 0.5f, 0.5f);
  tableau.UpdateSize(100, 100);
  EXPECT_EQ(50, f->GetWidth());
  tableau.SetChildJustify(id, 0.5f, 0.5f);
  tableau.UpdateSize(100, 100);
  EXPECT_EQ(100, f->GetWidth());
}

TEST(LayoutTypeTest, Names) {
  const struct {
    OrboFrame* frame;
    const char* name;
  } cases[] = {
      {new PaddedFrame(nullptr), "PaddedFrame"},
      {new ScalingPaddedFrame(nullptr, 0), "ScalingPaddedFrame"},
      {new ClippedFrame(nullptr), "ClippedFrame"},
      {new MinSizeFrame(nullptr, 0, 0, 0, 0), "MinSizeFrame"},
      {new MinWidthFrame(nullptr, 0, 0), "MinWidthFrame"},
      {new MinHeightFrame(nullptr, 0, 0), "MinHeightFrame"},
      {new MaxSizeFrame(nullptr, 0, 0), "MaxSizeFrame"},
      {new MaxWidthFrame(nullptr, 0), "MaxWidthFrame"},
      {new MaxHeightFrame(nullptr, 0), "MaxHeightFrame"},
      {new ExactWidthFrame(nullptr), "ExactWidthFrame"},
      {new ExactHeightFrame(nullptr), "ExactHeightFrame"},
      {new RecSizeFrame(nullptr, 0, 0), "RecSizeFrame"},
      {new RecWidthFrame(nullptr, 0), "RecWidthFrame"},
      {new RecHeightFrame(nullptr, 0), "RecHeightFrame"},
      {new TableFrame(1, 1, 0, 0), "TableFrame"},
      {new RowFrame(1, 0, 0), "RowFrame"},
      {new ColFrame(1, 0, 0), "ColFrame"},
  };
  for (const auto& c : cases) {
    // GetType gives the class name, and each frame is deleted here because none has a parent.
    EXPECT_EQ(c.name, c.frame->GetType());
    delete c.frame;
  }
}

// ---- Clipping, drawn and read back ----

class ClipRenderTest : public ::testing::Test {
 protected:
  ClipRenderTest() : ctx_(200, 150) {}
  void SetUp() override {
    // The window is sized only when the context came up; otherwise SKIP_WITHOUT_GL skips each
    // test.
    if (ctx_.Ok()) window_.ApplyClientSize(200, 150);
  }
  void Render() {
    TableauFrame* root = window_.GetRootFrame();
    root->UpdateSize(200, 150);
    root->SetPosition(0, 0, 0, 0, 199, 149);
    ctx_.PixelProjection();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    root->Render();
  }

  TestGlContext ctx_;
  OrboWindow window_;
};

TEST_F(ClipRenderTest, ChildIsDrawnOnlyInsideTheClip) {
  SKIP_WITHOUT_GL(ctx_);
  TestFrame* fill = new TestFrame(100, 100);
  fill->SetFill(kRed);
  ClippedFrame* clipped = new ClippedFrame(fill);
  // The clip is inclusive: 10..49 by 20..59. The cases check pixels on each edge and one past it.
  clipped->SetCustomClip(10, 20, 49, 59);
  window_.AddFrame(clipped, 0, 0, 0, 0, 0);
  Render();
  const struct {
    int x, y;
    bool red;
  } cases[] = {{10, 20, true}, {49, 59, true}, {9, 20, false}, {10, 19, false},
               {50, 59, false}, {49, 60, false}, {30, 40, true}};
  for (const auto& c : cases)
    EXPECT_EQ(c.red ? Rgba(255, 0, 0) : Rgba(0, 0, 0), ctx_.Pixel(c.x, c.y)) << c.x << "," << c.y;
  EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));  // it was off before
}

TEST_F(ClipRenderTest, StandardClippingIsTheFrameRectangle) {
  SKIP_WITHOUT_GL(ctx_);
  TestFrame* fill = new TestFrame(100, 100);
  fill->SetFill(kGreen);
  // A 40 x 30 viewport onto the fill at (50, 60), both axes limited.
  MaxSizeFrame* viewport = new MaxSizeFrame(fill, 0.2f, 0.2f);
  // The anchor is 0.25 of 200 = 50 and 0.4 of 150 = 60, so the 40 x 30 view covers 50..89 by
  // 60..89.
  window_.AddFrame(viewport, 0.25f, 0.4f, 0, 0, 0);
  Render();
  EXPECT_EQ(40, viewport->GetWidth());  // 0.2 of 200
  EXPECT_EQ(30, viewport->GetHeight());  // 0.2 of 150
  EXPECT_EQ(Rgba(0, 255, 0), ctx_.Pixel(50, 60));
  EXPECT_EQ(Rgba(0, 255, 0), ctx_.Pixel(89, 89));
  EXPECT_EQ(Rgba(0, 0, 0), ctx_.Pixel(90, 89));
  EXPECT_EQ(Rgba(0, 0, 0), ctx_.Pixel(89, 90));
  EXPECT_EQ(Rgba(0, 0, 0), ctx_.Pixel(49, 60));
}

TEST_F(ClipRenderTest, EmptyClipDrawsNothingAndLeavesScissorAlone) {
  SKIP_WITHOUT_GL(ctx_);
  TestFrame* fill = new TestFrame(100, 100);
  fill->SetFill(kRed);
  ClippedFrame* clipped = new ClippedFrame(fill);
  // 50..40 is empty in x, so the child is never drawn and the test's own scissor setting (enabled,
  // box 1,2,3,4) must survive rendering.
  clipped->SetCustomClip(50, 50, 40, 60);
  window_.AddFrame(clipped, 0, 0, 0, 0, 0);
  TableauFrame* root = window_.GetRootFrame();
  root->UpdateSize(200, 150);
  root->SetPosition(0, 0, 0, 0, 199, 149);
  ctx_.PixelProjection();
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);
  glScissor(1, 2, 3, 4);
  root->Render();
  GLint box[4];
  glGetIntegerv(GL_SCISSOR_BOX, box);
  EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
  EXPECT_EQ(1, box[0]);
  EXPECT_EQ(4, box[3]);
  EXPECT_EQ(0, fill->render_count());
  glDisable(GL_SCISSOR_TEST);
}

TEST_F(ClipRenderTest, NestedClipRestoresTheOuterBox) {
  SKIP_WITHOUT_GL(ctx_);
  TestFrame* inner_fill = new TestFrame(200, 150);
  inner_fill->SetFill(kBlue);
  ClippedFrame* inner = new ClippedFrame(inner_fill);
  inner->SetCustomClip(0, 0, 19, 19);
  MultiParentFrame* group = new MultiParentFrame();
  group->AddChild(inner);
  TestFrame* outer_fill = new TestFrame(200, 150);
  outer_fill->SetFill(kWhite);
  group->AddChild(outer_fill);  // drawn after the inner clip ended
  ClippedFrame* outer = new ClippedFrame(group);
  outer->SetCustomClip(10, 10, 99, 99);
  window_.AddFrame(outer, 0, 0, 0, 0, 0);
  Render();
  // The inner clip would limit blue to 10..19 inside the outer box. White drawn afterwards reaches
  // 99,99 only because the outer box is active again, and pixels outside it stay black.
  EXPECT_EQ(Rgba(255, 255, 255), ctx_.Pixel(15, 15));  // white drawn over blue
  EXPECT_EQ(Rgba(255, 255, 255), ctx_.Pixel(99, 99));
  EXPECT_EQ(Rgba(0, 0, 0), ctx_.Pixel(100, 50));
  EXPECT_EQ(Rgba(0, 0, 0), ctx_.Pixel(5, 5));
}

}  // namespace
