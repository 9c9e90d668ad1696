#pragma once
// Option buttons (one selected per group within the window) and, without a
// group, check boxes (each click toggles). A change of selection sends
// "selectchanged" before the "click".
#include "ui/SkinButton.h"

namespace ui {

class OptionButton : public SkinButton {
  Q_OBJECT
 public:
  OptionButton(SkinStylePtr style, QWidget* parent, bool checkBox);

  void SetGroup(const QString& group) { group_ = group; }
  QString Group() const { return group_; }
  bool IsSelected() const override { return selected_; }
  // Selects (or clears) the button; notify sends "selectchanged" on a change.
  void Selected(bool selected, bool notify = true);

 protected:
  void Activate() override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void ClearGroupPeers();
  // High contrast: a picture-only option (a carousel dot) becomes a disc of
  // a deep shade and white, filled deep when selected; a check box gets an
  // edge of the deep shade. One of the two always stands 3:1 from beneath.
  void PaintHighContrastDot(QPainter& painter) const;
  void PaintHighContrastBoxEdge(QPainter& painter) const;

  QString group_;
  bool checkBox_;
  bool selected_ = false;
};

}  // namespace ui
