/*
 * Runs the product start on a worker thread while the window's own thread keeps animating, and
 * lets the result decide how the window ends. InitWindow puts up the first frame and launches the
 * worker, which posts its result back as a message. HandleCustomMessage then joins the worker and
 * either reports the failure and closes, or arms the closing timer.
 */
#include "Common/CAlientWnd.h"

#include <QAccessible>
#include <QMessageBox>
#include <QTimer>

#include "FuntionImpl.h"
#include "Language.h"
#include "Logger.h"
#include "ProductStart.h"
#include "InstallEventLog.h"
#include "TestSettings.h"
#include "ui/Accessibility.h"
#include "ui/ControlOps.h"
#include "ui/ReducedMotion.h"
#include "platform/ThreadStart.h"

namespace {
constexpr int kAutoConfirmMs = 1000;  // unattended runs confirm the box themselves
}

std::atomic<int> CAlientWnd::frameCounter_{0};

CAlientWnd::CAlientWnd(int adminFlag, std::string quotedPath, std::string productName, std::string productVersion,
                       int seconds, int language, CSingleUserLog& log)
    : log_(log),
      adminFlag_(adminFlag),
      quotedPath_(std::move(quotedPath)),
      productName_(std::move(productName)),
      productVersion_(std::move(productVersion)),
      seconds_(seconds),
      language_(language) {}

// The worker captures this, so the object must outlive it: if the window closes before the start
// returns, destruction waits here.
CAlientWnd::~CAlientWnd() { JoinStartThread(); }

int CAlientWnd::ShowModal(QWidget* owner) {
  // Read out as a dialog named by the product, not by the window's class
  // title, that says in the window's language that the product is starting.
  setProperty(ui::kAccessibleRoleProperty, static_cast<int>(QAccessible::Dialog));
  setAccessibleName(QString::fromStdString(productName_));
  setAccessibleDescription(StartingText(language_));
  if (!Create(owner, "Alient", 320, 320)) return 0;
  CenterWindow();
  return WindowImplBase::ShowModal();
}

QString CAlientWnd::StartingText(int language) {
  return QString::fromStdString(GetLanguageText("message_page", "StartingProductText", language));
}

void CAlientWnd::InitWindow() {
  // Its close button takes the focus, and Escape presses it.
  SetEscapeButtons({"closebtn"});
  SetFocusButtons({"closebtn"});
  // The skin's tooltip is English; the running page's "Close" is in every language.
  const QString close = QString::fromStdString(GetLanguageText("install_page", "install_closebtn", language_));
  if (QWidget* button = FindControl("closebtn"); button != nullptr && !close.isEmpty()) {
    button->setToolTip(close);
    button->setAccessibleName(close);
  }
  if (ui::ReducedMotion()) {
    ShowFrame(0);  // one still frame; the window still waits and starts the product
  } else {
    SetTimer(kFrameTimerId, kFrameIntervalMs);
    ShowNextFrame();
  }
  const std::string path = quotedPath_;
  const int flag = adminFlag_;
  startThread_ = platform::StartThread([this, path, flag] {
    const int result = FuntionImpl::StartTargetMainExe(path, flag, log_);
    // Stored before the message is posted, so the handler finds it settled. A nonzero code becomes
    // -1 here while the message carries the code itself: 5 gives -1 and a wParam of 5.
    startResult_ = result == 0 ? 0 : -1;
    ui::WindowImplBase::PostMessage(this, kMsgProductStarted, result, 0);
  });
}

// fetch_add returns the count before the increment, so counts 20, 21 and 22 give frames 20, 0 and
// 1. A later window carries on from the shared count.
void CAlientWnd::ShowNextFrame() { ShowFrame(frameCounter_.fetch_add(1) % kFrameCount); }

void CAlientWnd::ShowFrame(int frame) {
  shownFrame_ = frame;
  ui::SetBkImage(FindControl("foreImage"), QString::asprintf("skin/gif/bg%.2d.png", frame));
}

void CAlientWnd::OnTimer(int id) {
  if (id == kFrameTimerId) {
    ShowNextFrame();
  } else if (id == kCloseTimerId) {
    KillTimer(kCloseTimerId);
    Close();
  }
}

long CAlientWnd::HandleCustomMessage(int msg, std::intptr_t wParam, std::intptr_t, bool& handled) {
  if (msg != kMsgProductStarted) return WindowImplBase::HandleCustomMessage(msg, wParam, 0, handled);
  handled = true;
  // Posting is the worker's last step, so this join waits only for it to return.
  JoinStartThread();
  if (wParam != 0) {
    ReportStartFailure();
    Close();
  } else {
    // The delay runs from the successful start, not from the window's opening: 3 gives 3000 ms,
    // and a negative value counts as 0.
    SetTimer(kCloseTimerId, std::max(seconds_, 0) * 1000);
  }
  return 0;
}

void CAlientWnd::ReportStartFailure() {
  QMLOG(" Start product failed: " << quotedPath_);
  InstallEventLog(log_).FlowError("DL019");
  ShowStartFailureBox(this, language_);
}

void ShowStartFailureBox(QWidget* owner, int language) {
  const QString text = QString::fromStdString(GetLanguageText("message_page", "ClickShortcutToLaunchText", language));
  QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok, owner);
  box.setObjectName("ClickShortcutToLaunchBox");
  // Queued before exec, which blocks until the box closes. With the box as context, the call is
  // dropped if the box is destroyed first.
  if (IsAutoRun()) QTimer::singleShot(kAutoConfirmMs, &box, &QMessageBox::accept);
  box.exec();
}

void CAlientWnd::OnClick(const ui::TNotifyUI& msg) {
  if (msg.senderName == "closebtn") Close();
  else if (msg.senderName == "minbtn") Minimize();
}

void CAlientWnd::OnClose() {
  KillTimer(kFrameTimerId);
  KillTimer(kCloseTimerId);
}

void CAlientWnd::JoinStartThread() {
  // Not joinable before the launch or after an earlier join, so the message handler and the
  // destructor can both call this.
  if (startThread_.joinable()) startThread_.join();
}
