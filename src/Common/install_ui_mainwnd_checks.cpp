// The pre-install checks and the install-folder controls of the main window.
#include <QFileDialog>

#include "Common/MessageBoxWnd.h"
#include "Common/install_ui_mainwnd.h"
#include "ConfigurationService.h"
#include "FuntionImpl.h"
#include "Language.h"
#include "Logger.h"
#include "SingleUserLog.h"
#include "ui/ControlOps.h"

namespace {

// Guards the start of an attempt: BeginInstallTask first asks AppIsRunning, then
// CheckInstallEnvironment, and stops when either returns false. The path box is the state they
// share with the folder controls. GetInstallPath reads it afresh on each call, so a browsed folder
// or an automatic fallback takes effect simply by being written into the box. Failures in the
// environment check show their own message box, so the caller only has to stop.
constexpr double kBytesPerGB = 1024.0 * 1024.0 * 1024.0;

}  // namespace

bool InstallUIMainWnd::AppIsRunning() {
  const std::string processName = session_.ProcessName();
  const auto processes = options_.facts.processes();
  // False stops BeginInstallTask just as a running product does, but without a message box, so no
  // install starts while the product's state is unknown.
  if (processes.empty()) return false;  // the process list cannot be read
  const int pid = FindProcessByName(processes, processName);
  if (pid < 0) return true;
  QMLOG(" " << processName << "," << processName << "ID:" << pid);
  ShowMessageBox(kMsgAppExist);
  return false;
}

// Returns 1 when space suffices and leaves freeBytes untouched; otherwise freeBytes receives the
// free space found. Result -1 is reported to telemetry here, while -2 is left to the caller, which
// may still find another folder.
int InstallUIMainWnd::EnoughFreeSpace(bool, std::int64_t size, std::uint64_t& freeBytes) {
  const std::string installPath = GetInstallPath();
  const SpaceVerdict verdict = CheckFreeSpace(options_.facts, UserLog().Paths().workDir, installPath, size);
  if (verdict.result == 1) return 1;
  freeBytes = verdict.free;
  if (verdict.result == -1) {
    QMLOG(" PC space not enough1: " << verdict.free << "<=" << size);
    session_.Events().NotEnoughSpace("download", verdict.free);
  } else {
    QMLOG(" PC space not enough2: " << verdict.free << "<=" << verdict.needed);
  }
  return verdict.result;
}

bool InstallUIMainWnd::CheckInstallEnvironment() {
  const InstallSession::ConfigGlance config = session_.Glance();
  // Without a configuration from the service the space checks are skipped, and only the creation
  // of the folder is tested.
  if (config.readyFromService) {
    std::uint64_t freeBytes = 0;
    int result = EnoughFreeSpace(false, config.size, freeBytes);
    if (result == -2) {
      // Only to one of the program's own default folders: elsewhere on
      // another filesystem could be a mount root or a system folder.
      const auto fallback = FallbackInstallFolder(options_.facts, ui::GetText(pathEdit_).toStdString(),
                                                  session_.Facts().productName, UserLog().Paths().workDir, config.size);
      if (fallback) {
        QMLOG(" Install folder moved to " << *fallback);
        ui::SetText(pathEdit_, QString::fromStdString(*fallback));
      }
      // The second check reads the path box again, so it judges the fallback folder if one was
      // set. Only a -2 that remains now is reported as lack of install space.
      result = EnoughFreeSpace(false, config.size, freeBytes);
      if (result == -2) {
        session_.Events().NotEnoughSpace("install", freeBytes);
      }
    }
    if (result != 1) {
      ShowMessageBox(kMsgNoEnoughSpace);
      return false;
    }
  }
  const std::string path = GetInstallPath();
  // A result other than 0 means the folder could not be made, which is found here before the
  // attempt starts.
  if (CreateDirectories(path) != 0) {
    session_.Events().FlowError("DL009");
    ShowMessageBox(kMsgPathError);
    return false;
  }
  session_.Events().EnvironmentReady();
  if (IsPathPendingRename(path)) session_.Events().PathPendingRename();
  // The pages change only after the checks have passed, so a failed check leaves the user where
  // the folder can be changed.
  ui::SelectItem(mainTab_, 1);
  ui::SelectItem(pageLayout_, 1);
  ui::SetEnabled(closeBtn_, true);
  return true;
}

// Linux keeps no list of renames waiting for a restart: nothing is pending.
bool InstallUIMainWnd::IsPathPendingRename(const std::string&) const { return false; }

std::string InstallUIMainWnd::GetInstallPath() const {
  return NormaliseInstallPath(ui::GetText(pathEdit_).toStdString(), session_.Facts().productName);
}

int InstallUIMainWnd::BrowseInstallFolder() {
  const std::string start = ui::GetText(pathEdit_).toStdString();
  std::optional<std::string> chosen;
  if (options_.chooseFolder) {
    chosen = options_.chooseFolder(this, start);
  } else {
    // The title in the window's language; Qt's catalogue for it does the buttons.
    const QString title =
        QString::fromStdString(GetLanguageText("message_page", "FindDirectoryText", currentLanguage_));
    const QString folder = QFileDialog::getExistingDirectory(this, title, QString::fromStdString(start));
    if (!folder.isEmpty()) chosen = folder.toStdString();
  }
  // A cancelled dialog returns -1 and leaves the path box and space texts as they were.
  if (!chosen) return -1;
  ShowDiskSpace(*chosen);
  ui::SetText(pathEdit_, QString::fromStdString(BrowsedInstallPath(*chosen)));
  return 0;
}

bool InstallUIMainWnd::ShowDiskSpace(const std::string& folder) {
  platform::FreeSpace space;
  const bool read = options_.facts.freeSpace(folder, space);
  if (read) {
    freeSpaceGB_ = static_cast<float>(static_cast<double>(space.total) / kBytesPerGB);
    ui::SetText(spaceFree_, FormatWithDouble(formats_.spaceFree, freeSpaceGB_));
  }
  // The needed space is refreshed even when the folder's space could not be read; the other text
  // and freeSpaceGB_ then keep their earlier values.
  std::string productSize;
  session_.ItemText("ProductSize", productSize);
  ui::SetText(spaceNeed_, FormatWithString(formats_.spaceNeed, QString::fromStdString(productSize)));
  return read;
}
