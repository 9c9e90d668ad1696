#pragma once
// The text edit: a line edit that carries the skin's focus ring while the
// keyboard is in use, like the other controls that take the focus.
#include <QLineEdit>

#include "ui/SkinStyle.h"

namespace ui {

class LineEdit : public QLineEdit {
  Q_OBJECT
 public:
  LineEdit(SkinStylePtr style, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  SkinStylePtr style_;
};

}  // namespace ui
