// Layout containers: padding, clipping, minimum, maximum and window-relative
// sizes, grids, and the scrolling maximum-size viewport.
//
// Each container is a SingleParentFrame or MultiParentFrame that turns the
// size protocol of OrboFrameBase.h into one arrangement. Size limits are
// floats: a fraction of the window width (horizontal limits) or height
// (vertical limits), or one of the two reserved values below. The free
// placement container TableauFrame (the window's root) is in OrboFrameBase.h.
#ifndef ORBO_ORBOFRAMELAYOUT_H
#define ORBO_ORBOFRAMELAYOUT_H

#include <string>
#include <vector>

#include "Orbo/OrboFrameBase.h"

// No limit: a maximum of 1000000000 pixels (a minimum of 0).
const float kSizeLimitNone = -1e10f;
// The size recommended by the parent.
const float kSizeLimitRec = -1e20f;

// Fixed padding in pixels around the child.
class PaddedFrame : public SingleParentFrame {
 public:
  explicit PaddedFrame(OrboFrame* child, int padding = 0);
  // Dirties the size only when the total horizontal or vertical padding changes.
  void SetPadding(int left, int top, int right, int bottom);
  int GetLeftPadding() const { return left_; }
  int GetTopPadding() const { return top_; }
  int GetRightPadding() const { return right_; }
  int GetBottomPadding() const { return bottom_; }

  std::string GetType() const override;
  void RecomputeSize(int rec_width, int rec_height) override;
  void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) override;

 private:
  int left_, top_, right_, bottom_;
};

// Padding as fractions of min(window width, window height).
class ScalingPaddedFrame : public SingleParentFrame {
 public:
  ScalingPaddedFrame(OrboFrame* child, float padding);
  ScalingPaddedFrame(OrboFrame* child, float left, float top, float right, float bottom);
  // Always dirties the size.
  void SetPadding(float left, float top, float right, float bottom);

  std::string GetType() const override;
  void RecomputeSize(int rec_width, int rec_height) override;
  void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) override;

 private:
  int left_, top_, right_, bottom_;  // pixels, derived at each size computation
  float left_fraction_, top_fraction_, right_fraction_, bottom_fraction_;
};

// Clips its child's drawing and visible area: by default to its own
// rectangle, or to a custom rectangle set by its owner (scrolling viewports).
class ClippedFrame : public SingleParentFrame {
 public:
  explicit ClippedFrame(OrboFrame* child);
  // Clips to (x1, y1) - (x2, y2) in window pixels, inclusive, from the next SetPosition.
  void SetCustomClip(int x1, int y1, int x2, int y2);
  // Back to clipping to the frame's own rectangle.
  void SetStandardClipping() { is_standard_clipping_ = true; }
  bool IsStandardClipping() const { return is_standard_clipping_; }

  std::string GetType() const override;
  // Draws the child with the scissor test set to the clip rectangle, then
  // restores the previous scissor state. An empty clip draws nothing.
  void Render() const override;
  void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) override;

 private:
  bool is_standard_clipping_;
  int custom_x1_, custom_y1_, custom_x2_, custom_y2_;
};

// At least a minimum size; a smaller child is justified inside it.
class MinSizeFrame : public SingleParentFrame {
 public:
  MinSizeFrame(OrboFrame* child, float min_width, float min_height, float horz_justify,
               float vert_justify);
  std::string GetType() const override;
  void RecomputeSize(int rec_width, int rec_height) override;
  void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) override;

 private:
  float min_width_, min_height_;
  float horz_justify_, vert_justify_;
  int x_offset_, y_offset_;
};

class MinWidthFrame : public SingleParentFrame {
 public:
  MinWidthFrame(OrboFrame* child, float min_width, float horz_justify);
  std::string GetType() const override;
  void RecomputeSize(int rec_width, int rec_height) override;
  void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) override;

 private:
  float min_width_;
  float justify_;
  int offset_;
};

class MinHeightFrame : public SingleParentFrame {
 public:
  MinHeightFrame(OrboFrame* child, float min_height, float vert_justify);
  std::string GetType() const override;
  void RecomputeSize(int rec_width, int rec_height) override;
  void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) override;

 private:
  float min_height_;
  float justify_;
  int offset_;
};

// At most a maximum size: a larger child is shown through a clipped viewport
// that scrolls (x and y offsets, 0 or negative) to show requested areas and
// areas pinged by the content.
class MaxSizeFrame : public SingleParentFrame {
 public:
  // The child is wrapped in a ClippedFrame, which becomes the real child.
  MaxSizeFrame(OrboFrame* child, float max_width, float max_height);

  // Scrolls so the content area (content pixels, inclusive) is visible, or centred.
  void AbsoluteMakeVisible(int x1, int y1, int x2, int y2, bool is_centered);
  // The same in fractions of the content size; applied at the next SetPosition.
  void RelativeMakeVisible(float x1, float y1, float x2, float y2, bool is_centered);
  int GetXOffset() const { return x_offset_; }
  int GetYOffset() const { return y_offset_; }
  // The ClippedFrame around the content (null without content).
  ClippedFrame* GetWrapper() const;

  // The scroll position that shows [a1, a2] in a view of length view over
  // content of length total, moving as little as possible from pos (or
  // centring). Not clamped.
  static int ScrollTo(int pos, int view, int total, int a1, int a2, bool is_centered);
  // Carries a scroll position over a change of view and content length,
  // keeping the scrolled fraction.
  static int Rescale(int pos, int old_view, int old_total, int new_view, int new_total);

  std::string GetType() const override;
  void RecomputeSize(int rec_width, int rec_height) override;
  void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) override;
  void OnChildPing(OrboFrame* child, int x1, int y1, int x2, int y2, bool is_centered) override;

 private:
  struct Request {
    float x1, y1, x2, y2;
    bool is_centered;
  };
  std::vector<Request> requests_;
  float max_width_, max_height_;
  int x_offset_, y_offset_;
};

// A maximum width only; the child is an internal MaxSizeFrame.
class MaxWidthFrame : public SingleParentFrame {
 public:
  MaxWidthFrame(OrboFrame* child, float max_width);
  void AbsoluteMakeVisible(int x1, int x2, bool is_centered);
  void RelativeMakeVisible(float x1, float x2, bool is_centered);
  MaxSizeFrame* GetMaxSizeFrame() const { return static_cast<MaxSizeFrame*>(GetChild()); }
  std::string GetType() const override;
};

// A maximum height only; the child is an internal MaxSizeFrame.
class MaxHeightFrame : public SingleParentFrame {
 public:
  MaxHeightFrame(OrboFrame* child, float max_height);
  void AbsoluteMakeVisible(int y1, int y2, bool is_centered);
  void RelativeMakeVisible(float y1, float y2, bool is_centered);
  MaxSizeFrame* GetMaxSizeFrame() const { return static_cast<MaxSizeFrame*>(GetChild()); }
  std::string GetType() const override;
};

// Exactly the recommended width (wider content scrolls, narrower is padded).
class ExactWidthFrame : public MaxWidthFrame {
 public:
  explicit ExactWidthFrame(OrboFrame* child);
  std::string GetType() const override;
};

// Exactly the recommended height.
class ExactHeightFrame : public MaxHeightFrame {
 public:
  explicit ExactHeightFrame(OrboFrame* child);
  std::string GetType() const override;
};

// Recommends its child a size in fractions of the window, whatever its parent recommends.
class RecSizeFrame : public SingleParentFrame {
 public:
  RecSizeFrame(OrboFrame* child, float width_fraction, float height_fraction);
  std::string GetType() const override;
  void RecomputeSize(int rec_width, int rec_height) override;

 private:
  float width_fraction_, height_fraction_;
};

// Recommends a width of a fraction of the window width, and a height from
// the aspect ratio (width / height), or the parent's when it is -1.
class RecWidthFrame : public SingleParentFrame {
 public:
  RecWidthFrame(OrboFrame* child, float fraction, float aspect_ratio = -1);
  std::string GetType() const override;
  void RecomputeSize(int rec_width, int rec_height) override;

 private:
  float fraction_;
  float aspect_ratio_;
};

// Recommends a height of a fraction of the window height, and a width from
// the aspect ratio, or the parent's when it is -1.
class RecHeightFrame : public SingleParentFrame {
 public:
  RecHeightFrame(OrboFrame* child, float fraction, float aspect_ratio = -1);
  std::string GetType() const override;
  void RecomputeSize(int rec_width, int rec_height) override;

 private:
  float fraction_;
  float aspect_ratio_;
};

// How a table cell's width or height is chosen.
struct CellSize {
  enum Type {
    Default = 0,   // an equal share: 1 / columns of the width, 1 / rows of the height
    Fraction = 1,  // the given fraction of the available size
    Max = 2,       // all that remains
    Match = 3,     // exactly the column width or row height the other cells fix
    MaxLast = 4,   // all that remains, computed again after every other cell
  };
  CellSize() : type(Default), fraction(0) {}
  CellSize(int type_, float fraction_ = 0) : type(type_), fraction(fraction_) {}
  int type;
  float fraction;
};

// A grid. Each column is as wide as its widest child and each row as tall as
// its tallest; each cell's child is recommended a size from its CellSize and
// justified in its cell. Padding between cells is a fraction of the window
// height.
class TableFrame : public MultiParentFrame {
 public:
  TableFrame(int num_cols, int num_rows, float default_horz_justify, float default_vert_justify);

  int GetNumCols() const { return num_cols_; }
  int GetNumRows() const { return num_rows_; }
  // Children of cells outside the new grid are deleted; new cells are empty.
  void Resize(int num_cols, int num_rows);
  void InsertRow(int row);
  void DeleteRow(int row);
  void InsertCol(int col);
  void DeleteCol(int col);
  // Puts frame (may be null) in the cell, deleting what was there.
  void SetCell(int col, int row, OrboFrame* frame, const CellSize& width, const CellSize& height,
               float horz_justify, float vert_justify);
  // With the table's default justification.
  void SetCell(int col, int row, OrboFrame* frame, const CellSize& width, const CellSize& height);
  // Detaches the cell's frame (null when empty) and returns it; the caller owns it.
  OrboFrame* ClearCellNoDelete(int col, int row);
  // The cell's frame, or null.
  OrboFrame* GetCell(int col, int row) const;

  // Padding between columns and between rows, in fractions of the window
  // height; the size is dirtied only when a value changes.
  void SetPadding(float horz_padding, float vert_padding);
  float GetHorzPadding() const { return horz_padding_; }
  float GetVertPadding() const { return vert_padding_; }
  float GetDefaultHorzJustify() const { return default_horz_justify_; }
  float GetDefaultVertJustify() const { return default_vert_justify_; }
  // Column and row geometry of the last size computation, relative to the table.
  int GetColPosition(int col) const { return col_info_[CheckCol(col)].position; }
  int GetColSize(int col) const { return col_info_[CheckCol(col)].size; }
  int GetRowPosition(int row) const { return row_info_[CheckRow(row)].position; }
  int GetRowSize(int row) const { return row_info_[CheckRow(row)].size; }

  std::string GetType() const override;
  void RecomputeSize(int rec_width, int rec_height) override;
  void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) override;

 private:
  struct Info {
    int position;
    int size;
  };
  struct Cell {
    CellSize width, height;
    float horz_justify, vert_justify;
    ListId child;
  };

  Cell NewCell() const;
  Cell& CellAt(int col, int row);
  const Cell& CellAt(int col, int row) const;
  int CheckCol(int col) const;
  int CheckRow(int row) const;
  // Deletes the cell's child, if any, and empties the cell.
  void DeleteCellChild(Cell* cell);
  // Rebuilds the cell array as new_cols x new_rows; source(c, r) gives the
  // old cell to keep there, or false for a new empty cell.
  template <class Source>
  void Rebuild(int new_cols, int new_rows, Source source);

  int num_cols_, num_rows_;
  float horz_padding_, vert_padding_;
  float default_horz_justify_, default_vert_justify_;
  std::vector<Info> row_info_, col_info_;
  std::vector<Cell> cells_;  // row-major
};

// One row of n cells (an internal n x 1 TableFrame).
class RowFrame : public SingleParentFrame {
 public:
  RowFrame(int n, float horz_justify, float vert_justify);
  TableFrame* GetTable() const { return static_cast<TableFrame*>(GetChild()); }
  void SetCell(int index, OrboFrame* frame, const CellSize& width, const CellSize& height);
  void SetCell(int index, OrboFrame* frame, const CellSize& width, const CellSize& height,
               float horz_justify, float vert_justify);
  OrboFrame* ClearCellNoDelete(int index);
  std::string GetType() const override;
};

// One column of n cells (an internal 1 x n TableFrame).
class ColFrame : public SingleParentFrame {
 public:
  ColFrame(int n, float horz_justify, float vert_justify);
  TableFrame* GetTable() const { return static_cast<TableFrame*>(GetChild()); }
  void SetCell(int index, OrboFrame* frame, const CellSize& width, const CellSize& height);
  void SetCell(int index, OrboFrame* frame, const CellSize& width, const CellSize& height,
               float horz_justify, float vert_justify);
  OrboFrame* ClearCellNoDelete(int index);
  std::string GetType() const override;
};

#endif  // ORBO_ORBOFRAMELAYOUT_H
