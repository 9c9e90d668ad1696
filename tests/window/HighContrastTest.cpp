// The real window drawn for high contrast (QM_HIGH_CONTRAST=1) and with the
// skin's own colours, measured from its pixels on every page: each text
// against what lies beneath it (4.5:1), each dot and box (3:1).
#include <QAbstractButton>
#include <QPixmap>
#include <algorithm>
#include <map>
#include <optional>
#include <cstdio>

#include "Common/MessageBoxWnd.h"
#include "WindowTestSupport.h"
#include "ui/Contrast.h"
#include "ui/ControlOps.h"
#include "ui/HighContrast.h"
#include "ui/TextControl.h"

namespace {

// Controls as a person sees them: their ink against what lies beneath.
struct Probe {
  const char* name;
  bool text;  // a text (4.5:1) or a control's picture (3:1)
};

struct Measured {
  double ratio = 0;
  QColor ink;
};

// Removes the control's ink (its text, or the whole control) and puts it back.
class InkRemover {
 public:
  explicit InkRemover(QWidget* control, bool text) : control_(control), text_(text) {
    if (!text_) control_->hide();
    else if (auto* t = qobject_cast<ui::TextControl*>(control_)) {
      saved_ = t->Text();
      t->SetText(QString());
    } else if (auto* b = qobject_cast<QAbstractButton*>(control_)) {
      saved_ = b->text();
      b->setText(QString());
    }
  }
  ~InkRemover() {
    if (!text_) control_->show();
    else if (auto* t = qobject_cast<ui::TextControl*>(control_)) t->SetText(saved_);
    else if (auto* b = qobject_cast<QAbstractButton*>(control_)) b->setText(saved_);
  }

 private:
  QWidget* control_;
  bool text_;
  QString saved_;
};

// Two grabs, with and without the ink, taken without running the event loop
// between them (the progress and the carousel cannot change in between).
// Text: the ink's strongest colour against the lightest or darkest pixel
// beneath any of its pixels. Picture: the contrast that a tenth of its
// pixels reach against the pixel beneath each.
Measured Measure(QWidget& window, QWidget* control, bool text) {
  const QRect area(control->mapTo(&window, QPoint(0, 0)), control->size());
  const QImage with = window.grab(area).toImage().convertToFormat(QImage::Format_RGB32);
  QImage without;
  {
    InkRemover remover(control, text);
    without = window.grab(area).toImage().convertToFormat(QImage::Format_RGB32);
  }
  Measured m;
  std::vector<double> pictureRatios;
  std::vector<QPoint> inkPixels;
  double strongest = 0;
  for (int y = 0; y < with.height(); ++y) {
    for (int x = 0; x < with.width(); ++x) {
      if (with.pixel(x, y) == without.pixel(x, y)) continue;
      const double r = ui::ContrastRatio(with.pixelColor(x, y), without.pixelColor(x, y));
      inkPixels.push_back({x, y});
      pictureRatios.push_back(r);
      if (r > strongest) {
        strongest = r;
        m.ink = with.pixelColor(x, y);
      }
    }
  }
  if (inkPixels.empty()) return m;
  if (!text) {
    std::sort(pictureRatios.begin(), pictureRatios.end());
    m.ratio = pictureRatios[pictureRatios.size() * 9 / 10];
    return m;
  }
  m.ratio = 21;
  for (const QPoint& p : inkPixels) m.ratio = std::min(m.ratio, ui::ContrastRatio(m.ink, without.pixelColor(p)));
  return m;
}

class HighContrastWindowTest : public MainWindowTest {
 protected:
  void Switch(const char* value) {
    highContrast_.emplace("QM_HIGH_CONTRAST", value);
    ui::RefreshHighContrast();
  }
  ~HighContrastWindowTest() override {
    highContrast_.reset();
    ui::RefreshHighContrast();
  }

  // Measures the visible probes of a page; records each ratio.
  std::map<std::string, Measured> MeasurePage(InstallUIMainWnd& w, const char* page, const std::vector<Probe>& probes) {
    std::map<std::string, Measured> out;
    for (const Probe& p : probes) {
      QWidget* c = w.FindControl(p.name);
      if (c == nullptr || !c->isVisible()) {
        ADD_FAILURE() << page << ": " << p.name << " not shown";
        continue;
      }
      const Measured m = Measure(w, c, p.text);
      out[p.name] = m;
      RecordProperty(std::string(page) + "." + p.name, QString::number(m.ratio, 'f', 2).toStdString());
      std::printf("%s %s %s ink %s ratio %.2f\n", ui::HighContrast() ? "high" : "skin", page, p.name,
                  m.ink.name().toStdString().c_str(), m.ratio);
    }
    return out;
  }

  void ExpectReadable(const std::map<std::string, Measured>& page, const std::vector<Probe>& probes) {
    for (const Probe& p : probes) {
      const auto it = page.find(p.name);
      if (it == page.end()) continue;
      EXPECT_GE(it->second.ratio, p.text ? ui::kTextContrast : ui::kControlContrast)
          << p.name << " ink " << it->second.ink.name().toStdString();
    }
  }

  // Setting page, settings panel, running page, failed page.
  std::map<std::string, std::map<std::string, Measured>> WalkThePages() {
    std::map<std::string, std::map<std::string, Measured>> pages;
    server_.ServeGenerated("/slow/markeraser_setup.exe", 32 << 20, ServeOptions{.bytesPerSecond = 4 << 20});
    BoxAnswerer answerer;
    auto options = Options();
    options.itemOverrides["Extra_download_url"] = server_.Url("/slow/markeraser_setup.exe");
    options.worker.timings.noProgressMs = 60000;
    InstallUIMainWnd& w = Open(std::move(options));
    EXPECT_TRUE(WaitFor([&] { return ui::IsVisible(w.FindControl("install_btn")); }));
    pages["setting"] = MeasurePage(w, "setting", kSetting);
    Click(w, "install_setting");
    EXPECT_TRUE(WaitFor([&] { return ui::IsVisible(w.FindControl("browser_btn")); }));
    pages["settings"] = MeasurePage(w, "settings", kSettings);
    Click(w, "install_setting");
    Click(w, "install_btn");
    EXPECT_TRUE(WaitFor([&] { return w.InstallProgressValue() >= 5; }));
    pages["running"] = MeasurePage(w, "running", kRunning);
    EXPECT_TRUE(WaitFor([&] { return ui::IsVisible(w.FindControl("img_warning")) && w.CloseMsgType() == kMsgPlain; }));
    pages["failed"] = MeasurePage(w, "failed", kFailed);
    CloseAndJoin();
    // A package that installs: the finished page.
    ServeSetup();
    InstallUIMainWnd& done = Open(StayOnFinishedPage());
    Click(done, "install_btn");
    EXPECT_TRUE(
        WaitFor([&] { return ui::IsVisible(done.FindControl("start_app")) && done.CloseMsgType() == kMsgPlain; }));
    pages["finished"] = MeasurePage(done, "finished", kFinished);
    return pages;
  }

  inline static const std::vector<Probe> kSetting = {
      {"install_setting", true}, {"license_link", true}, {"license_checkbox", false}};
  inline static const std::vector<Probe> kSettings = {{"browser_btn", true}, {"install_path_text", true}};
  inline static const std::vector<Probe> kRunning = {{"install_closebtn", true},
                                                     {"install_minbtn", true},
                                                     {"install_label", true},
                                                     {"image_play_option1", false},
                                                     {"image_play_option2", false}};
  inline static const std::vector<Probe> kFailed = {{"text_fail_retry", true}, {"text_fail_advice", true}};
  inline static const std::vector<Probe> kFinished = {{"finish_label", true}, {"start_app", true}};

  std::optional<ScopedEnv> highContrast_;
  ScopedEnv still_{"QT_ANIMATION_DURATION_FACTOR", "0"};  // the carousel holds still between grabs
};

}  // namespace

TEST_F(HighContrastWindowTest, TextsReachFourAndAHalfAndDotsThreeToOneOnEveryPage) {
  Switch("1");
  ASSERT_TRUE(ui::HighContrast());
  const auto pages = WalkThePages();
  for (const auto& [page, probes] : std::vector<std::pair<std::string, std::vector<Probe>>>{{"setting", kSetting},
                                                                                            {"settings", kSettings},
                                                                                            {"running", kRunning},
                                                                                            {"failed", kFailed},
                                                                                            {"finished", kFinished}}) {
    SCOPED_TRACE(page);
    ASSERT_TRUE(pages.count(page));
    ExpectReadable(pages.at(page), probes);
  }
}

TEST_F(HighContrastWindowTest, WithoutTheRequestTheSkinsColoursAreDrawnAsTheyAre) {
  Switch("0");
  ASSERT_FALSE(ui::HighContrast());
  const auto pages = WalkThePages();
  // The skin's own inks, exactly: the accent, white, the failure's yellow.
  const struct {
    const char* page;
    const char* name;
    QColor ink;
  } inks[] = {{"setting", "install_setting", QColor(0x83, 0x72, 0xff)},
              {"running", "install_minbtn", QColor(0x83, 0x72, 0xff)},
              {"running", "install_closebtn", QColor(Qt::white)},
              {"failed", "text_fail_retry", QColor(0xff, 0xe7, 0xa8)}};
  for (const auto& i : inks) {
    ASSERT_TRUE(pages.count(i.page) && pages.at(i.page).count(i.name)) << i.name;
    EXPECT_EQ(pages.at(i.page).at(i.name).ink.name(), i.ink.name()) << i.name;
  }
  // And the figures that high contrast exists for.
  EXPECT_LT(pages.at("setting").at("install_setting").ratio, ui::kTextContrast);
  EXPECT_LT(pages.at("running").at("install_closebtn").ratio, ui::kTextContrast);
  EXPECT_LT(pages.at("failed").at("text_fail_retry").ratio, ui::kTextContrast);
  EXPECT_LT(pages.at("running").at("image_play_option2").ratio, ui::kControlContrast);
}
