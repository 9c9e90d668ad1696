#include "ui/Accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAbstractItemView>
#include <algorithm>

#include "ui/ComboBox.h"
#include "ui/Markup.h"
#include "ui/Notify.h"
#include "ui/OptionButton.h"
#include "ui/ProgressBar.h"
#include "ui/SkinButton.h"
#include "ui/TextControl.h"

namespace ui {
namespace {

constexpr const char* kSpokenNameProperty = "qmSpokenName";
constexpr const char* kLabelProperty = "qmLabelledBy";

QWidget* LabelOf(const QWidget* widget) {
  return qobject_cast<QWidget*>(widget->property(kLabelProperty).value<QObject*>());
}

// The name it is spoken by, else the name it was given, else its label's
// text, else its own text, else its tooltip (the skin's text for image-only
// buttons).
QString NameOf(const QWidget* widget, const QString& ownText) {
  const QVariant spoken = widget->property(kSpokenNameProperty);
  if (spoken.isValid()) return spoken.toString();
  if (!widget->accessibleName().isEmpty()) return widget->accessibleName();
  if (const auto* label = qobject_cast<const TextControl*>(LabelOf(widget))) {
    const QString text = MarkupToPlain(label->Text()).simplified();
    if (!text.isEmpty()) return text;
  }
  if (!ownText.isEmpty()) return ownText;
  return widget->toolTip();
}

// Skin buttons: push buttons; option buttons are radio buttons in a group
// (the carousel dots) and check boxes without one.
class ButtonAccessible : public QAccessibleWidget {
 public:
  explicit ButtonAccessible(SkinButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

  QAccessible::Role role() const override {
    auto* option = qobject_cast<OptionButton*>(widget());
    if (option == nullptr) return QAccessible::Button;
    return option->Group().isEmpty() ? QAccessible::CheckBox : QAccessible::RadioButton;
  }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return NameOf(widget(), MarkupToPlain(Button()->text()).trimmed());
    return QAccessibleWidget::text(t);
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    if (role() != QAccessible::Button) {
      s.checkable = true;
      s.checked = Button()->IsSelected();
    }
    return s;
  }
  QStringList actionNames() const override {
    QStringList names;
    if (widget()->isEnabled()) names << pressAction();
    return names + QAccessibleWidget::actionNames();
  }
  void doAction(const QString& action) override {
    if (action != pressAction()) return QAccessibleWidget::doAction(action);
    if (widget()->isEnabled()) Button()->click();  // as a click: the same notification
  }

 private:
  SkinButton* Button() const { return static_cast<SkinButton*>(widget()); }
};

// Texts: static text, or a link when the text holds one (pressing it opens
// its first link, as Enter does).
class TextAccessible : public QAccessibleWidget {
 public:
  explicit TextAccessible(TextControl* text) : QAccessibleWidget(text, QAccessible::StaticText) {}

  QAccessible::Role role() const override { return HasLink() ? QAccessible::Link : QAccessible::StaticText; }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return NameOf(widget(), MarkupToPlain(Text()->Text()).simplified());
    return QAccessibleWidget::text(t);
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    if (HasLink()) s.linked = true;
    return s;
  }
  QStringList actionNames() const override {
    QStringList names;
    if (HasLink()) names << pressAction();
    return names + QAccessibleWidget::actionNames();
  }
  void doAction(const QString& action) override {
    if (action != pressAction() || !HasLink()) return QAccessibleWidget::doAction(action);
    SendNotify(widget(), "link", 0);
  }

 private:
  TextControl* Text() const { return static_cast<TextControl*>(widget()); }
  bool HasLink() const { return Text()->HasLink(); }
};

// The progress bar: its value for screen readers, in percent.
class ProgressAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit ProgressAccessible(ProgressBar* bar) : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
  }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return QString::number(Bar()->GetValue()) + "%";
    if (t == QAccessible::Name) return NameOf(widget(), QStringLiteral("Progress"));
    return QAccessibleWidget::text(t);
  }
  QVariant currentValue() const override { return Bar()->GetValue(); }
  void setCurrentValue(const QVariant&) override {}  // the bar shows the task; nobody sets it
  QVariant maximumValue() const override { return Bar()->Maximum(); }
  QVariant minimumValue() const override { return Bar()->Minimum(); }
  QVariant minimumStepSize() const override { return 1; }

 private:
  ProgressBar* Bar() const { return static_cast<ProgressBar*>(widget()); }
};

// The skin's windows: a frame named by its title unless it was given a role
// (a box is an alert, the waiting window a dialog) and a name of its own.
QAccessible::Role WindowRole(const QWidget* window) {
  const int role = window->property(kAccessibleRoleProperty).toInt();
  return role != 0 ? static_cast<QAccessible::Role>(role) : QAccessible::Window;
}

class WindowAccessible : public QAccessibleWidget {
 public:
  explicit WindowAccessible(QWidget* window) : QAccessibleWidget(window, WindowRole(window)) {}
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return NameOf(widget(), widget()->windowTitle());
    if (t == QAccessible::Description) return widget()->accessibleDescription();
    return QAccessibleWidget::text(t);
  }
};

// The language list: Qt's own combo interface names it by its value on
// Linux; this one is named by its label (labelled-by relation too), and its
// value stays the chosen item. Its child is the list, as in Qt's.
class ComboAccessible : public QAccessibleWidget {
 public:
  explicit ComboAccessible(QComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}

  int childCount() const override { return 1; }
  QAccessibleInterface* child(int index) const override {
    return index == 0 ? QAccessible::queryAccessibleInterface(Combo()->view()) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return child != nullptr && child->object() == Combo()->view() ? 0 : -1;
  }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return NameOf(widget(), QString());
    if (t == QAccessible::Value) return Combo()->currentText().trimmed();
    return QAccessibleWidget::text(t);
  }
  QVector<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation match) const override {
    auto found = QAccessibleWidget::relations(match);
    QWidget* label = LabelOf(widget());
    const bool known =
        std::any_of(found.begin(), found.end(), [label](const auto& r) { return r.first->object() == label; });
    if (label != nullptr && !known && (match & QAccessible::Label)) {
      found.append({QAccessible::queryAccessibleInterface(label), QAccessible::Label});
    }
    return found;
  }
  QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
  void doAction(const QString& action) override {
    if (action != showMenuAction() && action != pressAction()) return;
    if (Combo()->view()->isVisible()) Combo()->hidePopup();
    else Combo()->showPopup();
  }

 private:
  QComboBox* Combo() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* SkinFactory(const QString&, QObject* object) {
  // By class name: the window base registers these interfaces itself.
  if (auto* window = qobject_cast<QWidget*>(object);
      window != nullptr && window->isWindow() && object->inherits("ui::WindowImplBase")) {
    return new WindowAccessible(window);
  }
  if (auto* button = qobject_cast<SkinButton*>(object)) return new ButtonAccessible(button);
  if (auto* text = qobject_cast<TextControl*>(object)) return new TextAccessible(text);
  if (auto* bar = qobject_cast<ProgressBar*>(object)) return new ProgressAccessible(bar);
  if (auto* combo = qobject_cast<ComboBox*>(object)) return new ComboAccessible(combo);
  return nullptr;
}

}  // namespace

void InstallAccessibility() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  QAccessible::installFactory(SkinFactory);
}

bool AnnounceThrottle::Take(int percent, int stage) {
  const auto at = now_();
  const bool milestone = lastPercent_ < 0 || stage != lastStage_ || (percent >= 100 && lastPercent_ < 100);
  const bool due = milestone || (percent >= lastPercent_ + step_ && at - lastAt_ >= minGap_);
  if (!due) return false;
  lastPercent_ = percent;
  lastStage_ = stage;
  lastAt_ = at;
  return true;
}

void AnnounceAlert(QWidget* window) {
  if (window == nullptr) return;
  QAccessibleEvent alert(window, QAccessible::Alert);
  QAccessible::updateAccessibility(&alert);
}

}  // namespace ui

namespace ui {

void SetSpokenName(QWidget* control, const QString& name) {
  if (control == nullptr) return;
  control->setProperty(kSpokenNameProperty, name);
  // Qt announces every text change of a label without a name of its own.
  if (control->accessibleName().isEmpty()) control->setAccessibleName(name);
}

void Announce(QWidget* control, const QString& text) {
  if (control == nullptr) return;
  const bool named = !control->accessibleName().isEmpty();
  SetSpokenName(control, text);  // the first name is itself heard
  if (!named) return;
  QAccessibleEvent changed(control, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&changed);
}

void SetLabelledBy(QWidget* control, QWidget* label) {
  if (control == nullptr || label == nullptr) return;
  control->setProperty(kLabelProperty, QVariant::fromValue<QObject*>(label));
  if (auto* text = qobject_cast<QLabel*>(label)) text->setBuddy(control);
}

}  // namespace ui
