#pragma once
// The combo box: a list of items, some of which may be hidden. A choice by
// the user sends "itemselect" with the item's index. It takes keyboard focus;
// keys that move the selection of the closed list (arrows, skipping hidden
// items; Home, End, Page keys, typed letters) only select: the choice is made
// by Enter or when the focus leaves the list. A mouse choice, or Enter in the
// open list, is a choice at once.
#include <QComboBox>

#include "ui/SkinStyle.h"

namespace ui {

class ComboBox : public QComboBox {
  Q_OBJECT
 public:
  ComboBox(SkinStylePtr style, QWidget* parent);

  // Selects index; notify sends "itemselect" as a user's choice would.
  bool SelectItem(int index, bool notify = false);
  int GetCurSel() const { return currentIndex(); }
  void SetItemVisible(int index, bool visible);
  bool IsItemVisible(int index) const;
  void SetFontId(int id);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  int NextVisible(int from, int step) const;
  void OnActivated(int index);
  // Sends the selection moved to by keys, if any, as the user's choice.
  void CommitKeyboardSelection();

  SkinStylePtr style_;
  bool keyed_ = false;    // inside the base class's handling of a key
  bool pending_ = false;  // the keys moved the selection; not yet a choice
};

}  // namespace ui
