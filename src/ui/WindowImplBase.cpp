/*
 * Carries a skinned window from its layout to its result. Create builds the controls and sizes the
 * window, ShowModal runs a nested loop, and closeEvent ends that loop once OnClose has run. Keys
 * that reach the window are turned into clicks on named buttons, and presses in the caption into
 * window moves. The set of live windows and its mutex are shared by all windows: the constructor,
 * destructor, PostMessage and event take the lock, which lets other threads post while windows
 * come and go.
 */
#include "ui/WindowImplBase.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <mutex>
#include <unordered_set>

#include "ui/Accessibility.h"
#include "ui/FirstPaintMark.h"
#include "ui/KeyboardFocus.h"
#include "ui/LayoutBuilder.h"
#include "ui/MessageEvent.h"
#include "ui/ScreenFit.h"

namespace ui {
namespace {

// Windows alive, so that a post from another thread never reaches a window
// being destroyed: posting and destruction take the same lock.
std::mutex g_liveMutex;
std::unordered_set<const WindowImplBase*>& LiveWindows() {
  static std::unordered_set<const WindowImplBase*> windows;
  return windows;
}

}  // namespace

WindowImplBase::WindowImplBase() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {
  InstallAccessibility();
  std::lock_guard<std::mutex> lock(g_liveMutex);
  LiveWindows().insert(this);
}

// Runs after the subclass destructor, so posts are accepted until this erase. Events still queued
// by then are dropped by QObject's own destructor.
WindowImplBase::~WindowImplBase() {
  std::lock_guard<std::mutex> lock(g_liveMutex);
  LiveWindows().erase(this);
}

// Building the layout comes first because it fills skin_, which the transparency and size steps
// read. InitWindow runs once the controls exist and the size is set; when the build fails it is
// not called at all.
bool WindowImplBase::Create(QWidget* owner, const QString& title, int width, int height) {
  owner_ = owner;
  setObjectName(GetWindowClassName());
  setWindowTitle(title);
  root_ = LayoutBuilder(GetSkinFolder()).Build(GetSkinFile(), this, skin_);
  if (root_ == nullptr) return false;
  MarkStartupStep("layout");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(root_);
  if (skin_.transparent) setAttribute(Qt::WA_TranslucentBackground);
  // QSize counts as empty when either side is zero or less, so a skin size of 600 by 0 falls back
  // to the arguments as a whole.
  const QSize size = skin_.size.isEmpty() ? QSize(width, height) : skin_.size;
  // The largest size the window takes must fit the screen it opens on.
  QScreen* screen = owner != nullptr && owner->screen() != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
  // expandedTo takes the larger value per side: a 600x400 skin with arguments 500x450 asks for
  // 600x450.
  FitScreenToLayout(screen, size.expandedTo(QSize(width, height)));
  ResizeClient(size.width(), size.height());
  InitWindow();
  WatchKeyboardFocus(this);
  return true;
}

void WindowImplBase::ResizeClient(int width, int height) {
  setFixedSize(width, height);
}

void WindowImplBase::CenterWindow() {
  QRect area;
  QRect anchor;
  if (owner_ != nullptr && owner_->isVisible()) {
    anchor = owner_->frameGeometry();
    const QScreen* screen = owner_->screen();
    area = screen ? screen->availableGeometry() : anchor;
  } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    area = anchor = screen->availableGeometry();
  } else {
    return;
  }
  QRect frame(QPoint(0, 0), size());
  frame.moveCenter(anchor.center());
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp
  // requires. With an area from 0 to 1919, a 600 wide window may start at 1320 at most; a 2000
  // wide one would give -80, so the bound becomes 0 and the left edge stays on screen.
  frame.moveLeft(std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() - frame.width() + 1)));
  frame.moveTop(std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() - frame.height() + 1)));
  move(frame.topLeft());
}

int WindowImplBase::ShowModal() {
  // The owner may be destroyed while the nested loop runs; the QPointer then turns null and the
  // re-enabling below is skipped.
  QPointer<QWidget> owner = owner_;
  const bool keyboard = owner && owner->window()->testAttribute(Qt::WA_KeyboardFocusChange);
  if (owner) owner->setEnabled(false);
  showNormal();
  // Needs showNormal first: a top-level widget has no window handle until its native window is
  // created.
  if (owner && windowHandle() && owner->windowHandle()) windowHandle()->setTransientParent(owner->windowHandle());
  CenterWindow();
  if (QGuiApplication::platformName() != "offscreen") {  // no window stacking there
    raise();
    activateWindow();
  }
  // Shown while the keyboard was in use over its owner (a key opened it):
  // its focused button shows the ring at once.
  if (keyboard) NoteInput(this, true, Qt::Key_Tab);
  QEventLoop loop;
  modalLoop_ = &loop;
  // If the window was closed while being shown, its closeEvent has already passed; entering the
  // loop now would wait for a quit that does not come again.
  if (isVisible()) loop.exec(QEventLoop::DialogExec);
  modalLoop_ = nullptr;
  if (owner) owner->setEnabled(true);
  return result_;
}

// The result is stored before close(), because closeEvent may end the modal loop and ShowModal
// then returns result_.
void WindowImplBase::Close(int result) {
  result_ = result;
  close();
}

void WindowImplBase::closeEvent(QCloseEvent* event) {
  OnClose();
  QWidget::closeEvent(event);
  if (modalLoop_ != nullptr) modalLoop_->quit();
}

QAbstractButton* WindowImplBase::FirstShown(const QStringList& names) const {
  for (const QString& name : names) {
    auto* button = findChild<QAbstractButton*>(name);
    // isVisibleTo(this) ignores whether the window itself is on screen, so buttons can be found
    // before the window is shown, while those on a hidden page are passed over.
    if (button != nullptr && button->isVisibleTo(this) && button->isEnabled()) return button;
  }
  return nullptr;
}

bool WindowImplBase::PressFirstShown(const QStringList& names) {
  QAbstractButton* button = FirstShown(names);
  if (button != nullptr) button->click();
  return button != nullptr;
}

void WindowImplBase::FocusDefaultButton() {
  const QStringList& names = focusButtons_.isEmpty() ? defaultButtons_ : focusButtons_;
  if (QAbstractButton* button = FirstShown(names)) button->setFocus(Qt::OtherFocusReason);
}

void WindowImplBase::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FocusDefaultButton();
}

// When no listed button is shown and enabled, the key goes on to QWidget instead of being
// swallowed.
void WindowImplBase::keyPressEvent(QKeyEvent* event) {
  // Only keys no control took arrive here: a focused button handles its own Enter.
  const int key = event->key();
  NoteInput(this, true, key);
  if (key == Qt::Key_Escape && PressFirstShown(escapeButtons_)) return;
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && PressFirstShown(defaultButtons_)) return;
  QWidget::keyPressEvent(event);
}

QWidget* WindowImplBase::FindControl(const QString& name) const {
  if (name.isEmpty()) return nullptr;
  return findChild<QWidget*>(name);
}

// The reference points into the map, so a new id's null slot is filled in place. The timer repeats
// until KillTimer; starting one that is running restarts it with the new interval.
void WindowImplBase::SetTimer(int id, int intervalMs) {
  QTimer*& timer = timers_[id];
  if (timer == nullptr) {
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this, id] { OnTimer(id); });
  }
  timer->start(intervalMs);
}

void WindowImplBase::KillTimer(int id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  it->second->stop();
  // Deletion is deferred because OnTimer may call KillTimer for its own id, while the timer is
  // still emitting timeout.
  it->second->deleteLater();
  timers_.erase(it);
}

// The pointer is just compared with the live set until it is found there, so a stale one is not
// dereferenced. The lock stays held through postEvent; released earlier, it would let the window
// be destroyed between the check and the post. Qt's queue owns the message afterwards.
bool WindowImplBase::PostMessage(WindowImplBase* window, int msg, std::intptr_t wParam, std::intptr_t lParam) {
  std::lock_guard<std::mutex> lock(g_liveMutex);
  if (window == nullptr || LiveWindows().count(window) == 0) return false;
  auto* message = new MessageEvent(msg, wParam, lParam);
  QCoreApplication::postEvent(window, message);
  return true;
}

long WindowImplBase::HandleCustomMessage(int, std::intptr_t, std::intptr_t, bool& handled) {
  handled = false;
  return 0;
}

bool WindowImplBase::event(QEvent* event) {
  bool posted = false;
  {
    // The lock that PostMessage held while making the event: the hand-over
    // through Qt's queue is then ordered for race detectors too.
    std::lock_guard<std::mutex> lock(g_liveMutex);
    posted = event->type() == MessageEvent::Type();
  }
  // Handled outside the lock: the mutex is not recursive, so a handler that calls PostMessage or
  // destroys a window would otherwise deadlock.
  if (posted) {
    auto* message = static_cast<MessageEvent*>(event);
    bool handled = false;
    HandleCustomMessage(message->msg, message->wParam, message->lParam, handled);
    return true;
  }
  return QWidget::event(event);
}

void WindowImplBase::Notify(const TNotifyUI& msg) {
  if (msg.sType == "click") OnClick(msg);
  else if (msg.sType == "itemselect") OnItemSelect(msg);
  else if (msg.sType == "selectchanged") OnSelectChanged(msg);
}

// A horizontal band: x is not checked. A caption with top 0 and height 30 takes y from 0 to 29.
bool WindowImplBase::InCaption(const QPoint& pos) const {
  return skin_.caption.height() > 0 && pos.y() >= skin_.caption.top() &&
         pos.y() < skin_.caption.top() + skin_.caption.height();
}

void WindowImplBase::mousePressEvent(QMouseEvent* event) {
  NoteInput(this, false);
  if (event->button() != Qt::LeftButton || !InCaption(event->position().toPoint()))
    return QWidget::mousePressEvent(event);
  // The window system does the move when it can, and dragging_ stays false; the manual drag below
  // is the fallback.
  if (windowHandle() != nullptr && windowHandle()->startSystemMove()) return;
  dragging_ = true;
  // Pressing at (500, 300) with the frame at (400, 280) stores (100, 20); moving the pointer to
  // (510, 300) then puts the frame at (410, 280).
  dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void WindowImplBase::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_) move(event->globalPosition().toPoint() - dragOffset_);
  else QWidget::mouseMoveEvent(event);
}

void WindowImplBase::mouseReleaseEvent(QMouseEvent* event) {
  dragging_ = false;
  QWidget::mouseReleaseEvent(event);
}

}  // namespace ui
