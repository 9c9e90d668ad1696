/*
 * Builds one modal message box from a table row chosen by the message type and turns the button
 * pressed into a result code. ShowModal creates the window over the owner and runs it; InitWindow
 * sets the keys, fills the texts from the language page and, in an unattended run, arms a timer
 * that presses the confirm button of a one-button box. Clicks, real or timed, end in OnClick,
 * which for some types hides the owner or posts it a message before closing.
 */
#include "Common/MessageBoxWnd.h"

#include <QAccessible>

#include "Common/LanguageLook.h"
#include "Language.h"
#include "TestSettings.h"
#include "ui/Accessibility.h"
#include "ui/ControlOps.h"
#include "ui/Markup.h"

namespace {

constexpr const char* kHelpIcon = "skin/message_help.png";
constexpr const char* kExclamationIcon = "skin/message_exclamation.png";

// Keys of "message_page" per type; null means an empty text. secondVisible
// tells whether "btn_no" stays shown.
struct MsgRow {
  const char* describe;
  const char* question;
  const char* yes;
  const char* no;
  const char* icon;
  bool secondVisible;
};

// Indexed directly by EnumMsgType, so a row's position is its type and a new type needs its row at
// the same place. The all-null rows at 1 and 5 belong to kMsgPlain and kMsgDownloadSlow.
constexpr MsgRow kRows[] = {
    {"ReplaceDesText", "ReplaceQueText", "ReplaceText", "CancelText", kHelpIcon, true},
    {nullptr, nullptr, nullptr, nullptr, nullptr, true},
    {"CancelDesText", "CancelQueText", "YesText", "NoText", kHelpIcon, true},
    {"AppExistDesText", "AppExistQueText", "OkButtonText", nullptr, kHelpIcon, false},
    {"PathErrorDesText", nullptr, "OkButtonText", nullptr, kExclamationIcon, false},
    {nullptr, nullptr, nullptr, nullptr, nullptr, true},
    {"InstallRunTimeOutDesText", "InstallRunTimeOutQueText", "ConfirmText", "CancelText", kExclamationIcon, false},
    {"MD5FailDesText", "MD5FailQueText", "ConfirmText", "CancelText", kExclamationIcon, false},
    {"UrlFailDexText", "UrlFailQueText", "ConfirmText", "CancelText", kExclamationIcon, false},
    {"InternetFailDesText", "InternetFailQueText", "ConfirmText", "CancelText", kExclamationIcon, false},
    {"InternetTimeoutDesText", "InternetTimeoutQueText", "ConfirmText", "CancelText", kExclamationIcon, false},
    {"NoEnoughSpaceDesText", nullptr, "OkButtonText", nullptr, kExclamationIcon, false},
    {"ClickShortcutToLaunchText", nullptr, "ConfirmText", nullptr, kExclamationIcon, false},
    {"NotSupportSystemDesText", nullptr, "OkButtonText", nullptr, kExclamationIcon, false},
    {"AgreeDesText", nullptr, "AgreeInstallText", "NotAgreeText", kExclamationIcon, true},
};

QString TextOf(const std::vector<std::pair<std::string, std::string>>& page, const char* key) {
  if (key == nullptr) return {};
  for (const auto& [name, text] : page) {
    if (name == key) return QString::fromStdString(text);
  }
  return {};
}

bool PostsClear(int type) { return type == kMsgInstallRunTimeout || type == kMsgMd5Fail; }

}  // namespace

MessageBoxWnd::MessageBoxWnd(int type, int language) : type_(type), language_(language) {}

QString MessageBoxWnd::GetSkinFile() const {
  return type_ == kMsgDownloadSlow ? "MessageBox_down.xml" : "MessageBox.xml";
}

int MessageBoxWnd::ShowModal(QWidget* owner) {
  ApplyLanguageLook(this, language_);
  setProperty(ui::kAccessibleRoleProperty, static_cast<int>(QAccessible::AlertMessage));
  // A failed creation gives 0, the same value as a close by neither button, so a caller that tests
  // for 1 treats it as not confirmed.
  if (!Create(owner, "MSGUIDemo", 452, 190)) return 0;
  return WindowImplBase::ShowModal();
}

void MessageBoxWnd::InitWindow() {
  SetDefaultButtons({"btn_yes"});
  SetEscapeButtons({"closebtn"});
  // FillTexts comes before the timer check because it is what hides "btn_no" for one-button types,
  // and the check relies on that. A box that still shows "btn_no" waits for a person even in an
  // unattended run.
  if (type_ != kMsgDownloadSlow) FillTexts();
  if (IsAutoRun() && !ui::IsVisible(FindControl("btn_no"))) SetTimer(kAutoConfirmTimerId, kAutoConfirmMs);
}

void MessageBoxWnd::showEvent(QShowEvent* event) {
  ui::WindowImplBase::showEvent(event);  // focus on the first button
  // Screen readers read the box out as an alert: its title, then its text.
  setAccessibleName(ui::MarkupToPlain(ui::GetText(FindControl("msg_title"))).simplified());
  const QString text =
      ui::MarkupToPlain(ui::GetText(FindControl("msg_describe")) + " " + ui::GetText(FindControl("msg_question")));
  setAccessibleDescription(text.simplified());
  ui::AnnounceAlert(this);
}

void MessageBoxWnd::FillTexts() {
  // A type outside the table leaves the skin's own texts and buttons as they are.
  if (type_ < 0 || type_ >= static_cast<int>(std::size(kRows))) return;
  const MsgRow& row = kRows[type_];
  std::vector<std::pair<std::string, std::string>> page;
  GetLanguagePage("message_page", language_, page);  // a missing file leaves every text empty
  if (row.icon != nullptr) ui::SetBkImage(FindControl("iconimage"), row.icon);
  if (row.yes != nullptr) ui::SetText(FindControl("btn_yes"), TextOf(page, row.yes));
  if (row.no != nullptr) ui::SetText(FindControl("btn_no"), TextOf(page, row.no));
  // The product-running box keeps the skin's description when the file lacks the key.
  const bool keepDescribe = type_ == kMsgAppExist && TextOf(page, row.describe).isEmpty();
  if (row.describe != nullptr && !keepDescribe) ui::SetText(FindControl("msg_describe"), TextOf(page, row.describe));
  // Unlike the fields above, the question is written even for a null key, which blanks it, as for
  // kMsgPathError.
  ui::SetText(FindControl("msg_question"), TextOf(page, row.question));
  if (!row.secondVisible) ui::SetVisible(FindControl("btn_no"), false);
}

void MessageBoxWnd::PostClearToOwner() {
  auto* owner = qobject_cast<ui::WindowImplBase*>(Owner());
  ui::WindowImplBase::PostMessage(owner, kMsgMessageBoxResult, 0, 0);
}

void MessageBoxWnd::OnClick(const ui::TNotifyUI& msg) {
  if (msg.senderName == "closebtn") {
    if (PostsClear(type_)) PostClearToOwner();
    Close(2);
  } else if (msg.senderName == "minbtn") {
    Minimize();
  } else if (msg.senderName == "btn_yes") {
    // For these two types the owner is hidden together with the box, before ShowModal has
    // returned. A box shown without an owner hides just itself.
    if (type_ == kMsgPlain || type_ == kMsgCancelInstall) {
      hide();
      if (Owner() != nullptr) Owner()->hide();
    }
    if (PostsClear(type_)) PostClearToOwner();
    Close(1);
  } else if (msg.senderName == "btn_no") {
    Close(2);
  }
}

void MessageBoxWnd::OnTimer(int id) {
  if (id != kAutoConfirmTimerId) return;
  // Stopped first so that the press happens once. The made-up click goes through OnClick, so an
  // unattended box of type 6 or 7 also posts its message to the owner and closes with 1.
  KillTimer(kAutoConfirmTimerId);
  ui::TNotifyUI click{"click", "btn_yes", FindControl("btn_yes"), 0};
  OnClick(click);
}
