#pragma once
// What screen readers see of the skin's own controls: names, roles, states,
// values and the press action, through Qt's accessibility interfaces (AT-SPI
// on Linux). Standard Qt controls (combo, edit) keep Qt's own interfaces.
#include <QString>
#include <chrono>
#include <functional>

class QWidget;

namespace ui {

// Registers the interfaces of the skin's controls once (idempotent).
void InstallAccessibility();

// The status of a long task changes often; a screen reader hears it at most
// once per `step` percentage points and at most once per `minGap`, but always
// at a change of stage and when the task reaches 100 %.
class AnnounceThrottle {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  explicit AnnounceThrottle(
      int step = 10, std::chrono::milliseconds minGap = std::chrono::seconds(2),
      Clock now = [] { return std::chrono::steady_clock::now(); })
      : step_(step), minGap_(minGap), now_(std::move(now)) {}
  // True when this change should be announced (and is then taken as said).
  bool Take(int percent, int stage);
  void Reset() {
    lastPercent_ = -1;
    lastStage_ = -1;
  }

 private:
  int step_;
  std::chrono::milliseconds minGap_;
  Clock now_;
  int lastPercent_ = -1;
  int lastStage_ = -1;
  std::chrono::steady_clock::time_point lastAt_{};
};

// The property of a skin window that holds its QAccessible::Role (as an int):
// a window without it is read as a frame named by its title.
inline constexpr const char* kAccessibleRoleProperty = "qmAccessibleRole";

// A window that interrupts the user (a message box) is read out as an alert.
void AnnounceAlert(QWidget* window);

// The name screen readers read for control, set without telling them (a
// status whose language changed). From then on the control's own text
// changes are not announced either: only Announce speaks for it.
void SetSpokenName(QWidget* control, const QString& name);
// Tells screen readers text through control, whose name it becomes: the
// status of the install, its end, a failure.
void Announce(QWidget* control, const QString& text);
// control is labelled by label: it is named by the label's text, and
// screen readers get the labelled-by relation.
void SetLabelledBy(QWidget* control, QWidget* label);

}  // namespace ui
