// Menus: a grid of items with one selected item, keyboard and mouse
// navigation, type-ahead search, and a confirmed state in which the selected
// item takes the keys (to edit a value, pick a key, or cycle a choice).
//
// DummyMenuFrame lays the item frames out in a grid and draws the selection
// through a MenuView. MenuFrame around it owns the items (GuiMenuItem
// objects, each with a display frame of its own) and turns key events into
// selection changes and confirmations. Items never change the menu directly:
// they return an action, which the menu carries out after its loop over the
// items, so the item list is stable while items are being asked.
//
// Grid: with n items per line, item i lies in column i mod n and row i / n
// when row-major, column i / n and row i mod n otherwise.
#ifndef ORBO_ORBOMENU_H
#define ORBO_ORBOMENU_H

#include <string>
#include <vector>

#include "Orbo/OrboFrameBase.h"
#include "Orbo/OrboKey.h"

class DummyTextPromptFrame;
class EditableSingleParentFrame;
class IntegerPromptFrame;
class MenuView;
class StringPromptFrame;
class TextFrame;
struct KeyEvent;

// Lays out item frames in equal cells and draws the selection.
class DummyMenuFrame : public MultiParentFrame {
 public:
  // A request to show one item's cell.
  class ItemPing : public Ping {
   public:
    ItemPing(DummyMenuFrame* menu, int item, bool is_centered);
    void GetCoords(int* x1, int* y1, int* x2, int* y2) override;

   private:
    int item_;
  };

  // items_per_line: per row when row-major, per column otherwise (at least
  // 1). The two floats are kept for the caller and not used here.
  DummyMenuFrame(int items_per_line, bool is_row_major, float horz_justify, float vert_justify,
                 const MenuView* view);

  // Inserts frame (owned) before item index; returns index. Asserts
  // "index >= 0 && index <= GetNumItems()".
  int AddItem(OrboFrame* frame, int index);
  // Detaches item index's frame and returns it (the caller owns it). Asserts
  // "index >= 0 && index < GetNumItems()".
  OrboFrame* RemoveItemNoDelete(int index);
  // Replaces an item's frame, deleting the old one; asserts
  // "item >= 0 && item < GetNumItems()".
  void SetItem(int item, OrboFrame* frame);
  // The same, returning the old frame to the caller.
  OrboFrame* SetItemNoDelete(int item, OrboFrame* frame);
  // Deletes every item frame; the selection stays as it was.
  void Clear();
  OrboFrame* GetItem(int item) const;

  // Clamped to the items; 0 for an empty menu.
  void SetSelection(int selection);
  int GetSelection() const { return selection_; }
  int GetNumItems() const { return int(item_ids_.size()); }
  int GetItemsPerLine() const { return items_per_line_; }
  bool IsRowMajor() const { return is_row_major_; }
  int GetNumCols() const;
  int GetNumRows() const;
  int GetItemCol(int item) const;
  int GetItemRow(int item) const;
  // The item in a cell, or -1 when the cell is outside the grid or empty.
  int GetItemAt(int col, int row) const;
  // Largest item plus the view's padding, from the last size computation.
  int GetCellWidth() const { return cell_width_; }
  int GetCellHeight() const { return cell_height_; }
  // The item's cell, relative to the frame, inclusive.
  void GetItemCoords(int item, int* x1, int* y1, int* x2, int* y2) const;
  float GetHorzJustify() const { return horz_justify_; }
  float GetVertJustify() const { return vert_justify_; }

  std::string GetType() const override;
  // The selection highlight, then the items that meet the clip rectangle.
  void Render() const override;
  void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) override;
  void RecomputeSize(int rec_width, int rec_height) override;

 private:
  std::vector<ListId> item_ids_;  // display order
  int items_per_line_;
  int selection_;
  bool is_row_major_;
  float horz_justify_, vert_justify_;
  int left_, top_, right_, bottom_;
  int cell_width_, cell_height_;
  const MenuView* view_;
};

// One entry of a MenuFrame: a label (matched by type-ahead) and the frame
// that shows it. The menu asks its items in a fixed order and carries out
// the actions they return afterwards.
class GuiMenuItem {
 public:
  enum Action {
    Nothing = 0,
    Select = 1,            // select this item
    SelectAndPing = 2,     // select it and scroll it into view
    SelectAndConfirm = 3,  // select and confirm it
    Unconfirm = 4,         // end the confirmation (this item must be the confirmed one)
  };

  // frame is owned by the menu once the item is added.
  GuiMenuItem(OrboFrame* frame, const std::string& label);
  // The frame belongs to the menu and is not deleted here.
  virtual ~GuiMenuItem() {}
  GuiMenuItem(const GuiMenuItem&) = delete;
  GuiMenuItem& operator=(const GuiMenuItem&) = delete;

  // Once per frame.
  virtual void Think(bool is_selected, bool is_confirmed, int dt, Action* action);
  // Returns whether the item handled the event.
  virtual bool OnKeyEvent(bool is_selected, bool is_confirmed, const KeyEvent& event,
                          Action* action);
  virtual void OnConfirmationChange(bool is_selected, bool is_confirmed, Action* action);
  virtual void OnSelectionChange(bool is_selected, Action* action);

  // The frame the item wants shown; the menu swaps a new one in (deleting the
  // old) after the current pass over the items.
  OrboFrame* GetFrame() const { return frame_; }
  const std::string& GetLabel() const { return label_; }

 protected:
  void SetFrame(OrboFrame* frame) { frame_ = frame; }

 private:
  OrboFrame* frame_;
  std::string label_;
};

// A grid menu of GuiMenuItems in a DummyMenuFrame. It must sit inside a
// FocusFrame to receive keys.
class MenuFrame : public SingleParentFrame {
 public:
  // Makes the frame shown for an item around the holder of its display frame.
  class ItemBorderFactory {
   public:
    virtual ~ItemBorderFactory() {}
    virtual OrboFrame* GetBorderedItem(OrboFrame* holder) const = 0;
  };

  // Size modes and padding around each item.
  class BasicItemBorderFactory : public ItemBorderFactory {
   public:
    enum Mode { kExact = 0, kAtLeast = 1, kAtMost = 2, kNone = 3 };
    // horz_mode and vert_mode: exactly, at least or at most the recommended
    // width (height), or any other value for no constraint; pixel_padding
    // and scaling_padding (a fraction of the window's smaller side) apply
    // when positive.
    BasicItemBorderFactory(int pixel_padding, float scaling_padding, int horz_mode, int vert_mode);
    OrboFrame* GetBorderedItem(OrboFrame* holder) const override;

   private:
    int pixel_padding_;
    float scaling_padding_;
    int horz_mode_, vert_mode_;
  };

  // How the mouse acts on the menu.
  enum MouseMode {
    kMouseIgnored = 0,
    kMouseHoverSelects = 1,  // moving over an item selects it; clicks act
    kMouseClicksOnly = 2,
  };

  // An empty menu. The border factory (owned) defaults to one that adds
  // nothing around the items.
  MenuFrame(int items_per_line, bool is_row_major, const MenuView* view,
            int mouse_mode = kMouseHoverSelects, ItemBorderFactory* border_factory = nullptr);
  ~MenuFrame() override;

  // Takes ownership of item and shows it before item index; returns index.
  int AddItem(GuiMenuItem* item, int index);
  // Appends.
  int AddItem(GuiMenuItem* item) { return AddItem(item, GetNumItems()); }
  // Deletes the item and its frames. Asserts "!is_confirmed_ || GetSelection() != index".
  void RemoveItem(int index);
  // Unconfirms, then deletes every item.
  void Clear();
  // Asserts "index >= 0 && index < GetNumItems()".
  GuiMenuItem* GetItem(int index) const;
  // Takes ownership and rebuilds every item's border.
  void SetBorderStyle(ItemBorderFactory* border_factory);
  void SetMouseMode(int mouse_mode) { mouse_mode_ = mouse_mode; }
  int GetMouseMode() const { return mouse_mode_; }

  int GetSelection() const;
  int GetNumItems() const { return int(items_.size()); }
  bool IsConfirmed() const { return is_confirmed_; }
  // Asserts "!IsConfirmed()".
  void SetSelection(int selection);
  void SetSelectionAndPing(int selection, bool is_centered);
  // Scrolls the selected item into view.
  void PingSelection(bool is_centered);
  // Confirming asserts "GetNumItems() > 0" and takes the keyboard focus for
  // the menu's focus frame.
  void Confirm(bool is_confirmed);
  // Each moves the selection one step (or one view) and reports whether the
  // selection was not already at that end; with ping the new selection is
  // scrolled into view.
  bool SelectUp(bool ping);
  bool SelectDown(bool ping);
  bool SelectLeft(bool ping);
  bool SelectRight(bool ping);
  bool PageUp(bool ping);
  bool PageDown(bool ping);
  bool PageLeft(bool ping);
  bool PageRight(bool ping);
  // The text typed ahead in the last 300 ms.
  const std::string& GetTypeAheadText() const { return type_ahead_text_; }
  DummyMenuFrame* GetDummyMenu() const;

  std::string GetType() const override;
  bool OnKeyEvent(const KeyEvent& event, bool gained_focus) override;
  void Think(int dt) override;

 private:
  struct ItemInfo {
    GuiMenuItem* item;
    EditableSingleParentFrame* holder;  // holds the item's current frame
  };
  struct PendingAction {
    int item;
    GuiMenuItem::Action action;
  };

  // Asks every item through ask(item, index, is_selected, &action), records
  // the actions, then carries them out.
  template <class Ask>
  void AskItems(Ask ask);
  void HandleActions(const std::vector<PendingAction>& actions);
  // The item under the mouse, or -1.
  int GetPointedItem(int mouse_x, int mouse_y) const;
  bool Move(int delta_row_major, int delta_col_major, bool towards_start, bool ping);
  bool Page(bool is_horizontal, bool forward, bool ping);
  bool TypeAhead(char ch);

  ItemBorderFactory* border_factory_;
  std::vector<ItemInfo> items_;
  int mouse_mode_;
  bool is_confirmed_;
  int last_mouse_x_, last_mouse_y_;
  std::string type_ahead_text_;
  int type_ahead_timer_;
};

// Cycles through a list of strings: each confirmation moves to the next.
class StringSelectMenuItem : public GuiMenuItem {
 public:
  // Sets *result to the initial index (clamped to the choices).
  StringSelectMenuItem(const std::string& label, const std::vector<std::string>& choices,
                       int initial_index, int* result, const MenuView* view);
  int GetIndex() const { return index_; }
  void OnConfirmationChange(bool is_selected, bool is_confirmed, Action* action) override;

 private:
  std::vector<std::string> choices_;
  int index_;
  int* result_;
  TextFrame* value_frame_;
};

// Shows an integer; confirming opens an editor (Enter keeps the typed
// value, Escape the old one).
class IntegerPromptMenuItem : public GuiMenuItem {
 public:
  // Sets *result to value.
  IntegerPromptMenuItem(const std::string& label, int value, int minimum, int maximum, int* result,
                        const MenuView* view);
  int GetValue() const { return value_; }
  // The open editor, or null.
  IntegerPromptFrame* GetPrompt() const { return prompt_; }
  bool OnKeyEvent(bool is_selected, bool is_confirmed, const KeyEvent& event,
                  Action* action) override;
  void OnConfirmationChange(bool is_selected, bool is_confirmed, Action* action) override;

 private:
  void ResetFrame(bool is_confirmed);

  int value_, minimum_, maximum_;
  int* result_;
  const MenuView* view_;
  IntegerPromptFrame* prompt_;
};

// Shows a string; confirming opens an editor (Enter keeps the typed text,
// Escape the old one).
class StringPromptMenuItem : public GuiMenuItem {
 public:
  // Sets *result to value.
  StringPromptMenuItem(const std::string& label, const std::string& value, int length_limit,
                       std::string* result, const MenuView* view);
  const std::string& GetValue() const { return value_; }
  StringPromptFrame* GetPrompt() const { return prompt_; }
  bool OnKeyEvent(bool is_selected, bool is_confirmed, const KeyEvent& event,
                  Action* action) override;
  void OnConfirmationChange(bool is_selected, bool is_confirmed, Action* action) override;

 private:
  void ResetFrame(bool is_confirmed);

  std::string value_;
  int length_limit_;
  std::string* result_;
  const MenuView* view_;
  StringPromptFrame* prompt_;
};

// Shows a key's name; confirming waits for the next key press, which becomes
// the key (the cancel key keeps the old one, the clear key sets none).
class KeyPromptMenuItem : public GuiMenuItem {
 public:
  // Sets *result to key.
  KeyPromptMenuItem(const std::string& label, const OrboKey& key, const OrboKey& cancel_key,
                    const OrboKey& clear_key, OrboKey* result, const MenuView* view);
  const OrboKey& GetKey() const { return key_; }
  bool OnKeyEvent(bool is_selected, bool is_confirmed, const KeyEvent& event,
                  Action* action) override;
  void OnConfirmationChange(bool is_selected, bool is_confirmed, Action* action) override;
  // Whether key may be picked; every key in the base.
  virtual bool IsValidKey(const OrboKey& key) const;

 private:
  void ResetFrame(bool is_confirmed);

  OrboKey key_, cancel_key_, clear_key_;
  OrboKey* result_;
  const MenuView* view_;
};

#endif  // ORBO_ORBOMENU_H
