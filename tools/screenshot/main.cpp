// Renders a window of the embedded skin to PNG under the offscreen platform:
//   qm-screenshot --window main --page setting|license|running|finished|failed --lang N --out file.png
//   qm-screenshot --window msgbox --type T --lang N --out file.png
//   qm-screenshot --window trans --out file.png
//   qm-screenshot --window carousel [--downloaded] --lang N --out file.png
//   qm-screenshot --window waiting --out file.png
#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>
#include <cstdio>

#include "Carousel.h"
#include "Common/LanguageTexts.h"
#include "Common/MessageBoxWnd.h"
#include "Language.h"
#include "platform/SkinResourceTable.h"
#include "ui/ComboBox.h"
#include "ui/ControlOps.h"
#include "ui/WindowImplBase.h"

namespace {

// Takes the skin file as an argument, so one class can show either the main window or the trans
// window.
class SkinWnd : public ui::WindowImplBase {
 public:
  explicit SkinWnd(QString skin) : skin_(std::move(skin)) {}
  QString GetWindowClassName() const override { return "QM_UI_Frame"; }
  QString GetSkinFile() const override { return skin_; }

 private:
  QString skin_;
};

// Shows the window, lets it settle and writes it as a PNG. False means that the file could not be
// written.
bool Save(QWidget& window, const QString& out) {
  window.show();
  // Handling one event can post others, such as layout followed by paint, so several rounds run
  // before the grab.
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  return window.grab().save(out, "PNG");
}

// Puts the main window into one of its states as the install flow would.
void ShowPage(SkinWnd& wnd, const QString& page, int language) {
  // The returned formats are kept because the running page needs the progress text in the chosen
  // language.
  const LanguageFormats formats = ApplyLanguageTexts(&wnd, language, 61, 120.5f, "2.3M");
  wnd.FindControl<ui::ComboBox>("language_combox")->SelectItem(language);
  ui::SetText(wnd.FindControl("install_file_path_edit"), "/opt/Vantor Mark Eraser");
  // Both panel pages use the taller window and differ in the selected tab: "license" gives tab 0
  // at height 560, "setting" tab 1 at 560, and "running" is 360 high.
  const bool panel = page == "setting" || page == "license";
  ui::SelectItem(wnd.FindControl("set_layout"), page == "license" ? 0 : 1);
  wnd.ResizeClient(650, panel ? 560 : 360);
  if (page == "running") {
    ui::SelectItem(wnd.FindControl("main_tablayout"), 1);
    ui::SetBkImage(wnd.FindControl("backgroudlayout"), "skin/backgroud_complete.png");
    ui::SetValue(wnd.FindControl("install_progress"), 45);
    ui::SetText(wnd.FindControl("install_label"), FormatWithDouble(formats.progress, 45.0));
  }
  // Both outcomes share one page. The loop and the line after it set opposite visibility, so the
  // failure widgets and the finish label are never switched on together.
  if (page == "finished" || page == "failed") {
    ui::SelectItem(wnd.FindControl("page_layout"), 1);
    const bool failed = page == "failed";
    for (const char* name : {"text_fail_retry", "text_fail_advice", "img_warning"})
      ui::SetVisible(wnd.FindControl(name), failed);
    ui::SetVisible(wnd.FindControl("finish_label"), !failed);
    // The same button serves both outcomes: its control stays "start_app", and just the text key
    // changes to "retry_btn" after a failure.
    const char* key = failed ? "retry_btn" : "start_app";
    ui::SetText(wnd.FindControl("start_app"), QString::fromStdString(GetLanguageText("install_page", key, language)));
  }
}

}  // namespace

// Exit codes: 2 when the skin archive or --out is missing, 1 when a picture could not be made, 0
// on success.
int main(int argc, char** argv) {
  // Has to come before QApplication is constructed, since Qt picks its platform plugin there.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addOptions({{"window", "main, msgbox or trans", "kind", "main"},
                     {"page", "setting, license, running, finished or failed", "page", "setting"},
                     {"lang", "language 0-19", "n", "0"},
                     {"type", "message box type 0-14", "n", "2"},
                     {"out", "PNG file", "file"},
                     {"downloaded", "carousel: pictures as the banner service gives them"}});
  parser.process(app);
  // The skin archive is switched on before any window is built, because the windows load their
  // layouts by skin file name.
  if (!platform::UseEmbeddedSkinArchive() || parser.value("out").isEmpty()) {
    std::fprintf(stderr, "no skin archive, or no --out\n");
    return 2;
  }
  // toInt gives 0 for text that is not a number, so such a value selects language 0.
  const int language = parser.value("lang").toInt();
  const QString out = parser.value("out");
  if (parser.value("window") == "carousel") return ShotCarousel(language, parser.isSet("downloaded"), out);
  if (parser.value("window") == "waiting") return ShotWaitingWindow(out);
  if (parser.value("window") == "msgbox") {
    MessageBoxWnd box(parser.value("type").toInt(), language);
    bool saved = false;
    // A zero delay runs this on the first pass of the event loop that ShowModal starts, once the
    // box is up. Close then lets ShowModal return.
    QTimer::singleShot(0, &box, [&] {
      saved = box.grab().save(out, "PNG");
      box.Close(0);
    });
    box.ShowModal(nullptr);
    return saved ? 0 : 1;
  }
  // Reached by "main", "trans" and any other kind not handled above. Just "main" goes on to
  // ShowPage; the rest are saved as the skin file lays them out.
  SkinWnd wnd(parser.value("window") == "trans" ? "transWnd.xml" : "InstallMainWnd.xml");
  if (!wnd.Create(nullptr, "Vantor Mark Eraser", 650, 560)) return 1;
  if (parser.value("window") == "main") ShowPage(wnd, parser.value("page"), language);
  return Save(wnd, out) ? 0 : 1;
}
