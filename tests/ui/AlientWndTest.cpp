// The waiting animation window: frames, the product start on its own thread,
// the close after its seconds, and the failure box.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <set>

#include "Common/CAlientWnd.h"
#include "Language.h"
#include "LanguageTables.h"
#include "SingleUserLog.h"
#include "UiTestSupport.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"
#include "ui/Container.h"
#include "ui/ImageCache.h"

namespace {

// Writes a shell script to stand in for the product and returns its full path. The execute bits
// are needed because the window starts the file directly as a program.
std::string Script(const TempDir& dir, const std::string& name, const std::string& body) {
  dir.Write(name, "#!/bin/sh\n" + body + "\n");
  const std::string path = dir / name;
  chmod(path.c_str(), 0755);
  return path;
}

// Reaps the product the window started (it ends by itself at once).
void ReapChildren() {
  // waitpid returns 0 while a child is still running, its pid when it is reaped, and -1 once no
  // child is left, so the wait ends only when all children are gone. It takes any child of the
  // test process, not just the product.
  WaitUntil([] { return waitpid(-1, nullptr, WNOHANG) == -1; });
}

// Finds the box from outside, as the window gives no handle to it. Null means that none is visible
// at the moment.
QMessageBox* OpenBox() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible()) return box;
  }
  return nullptr;
}

class AlientWnd : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureUiTestEnvironment();
    // The log is one object shared by the whole process; without this, flow errors of an earlier
    // test would be read as this one's.
    CSingleUserLog::GetInstance()->TakeRecordedEvents();
  }
  // Reading also empties the record, so a second call returns only codes added since the first.
  std::vector<std::string> FlowErrors() {
    std::vector<std::string> codes;
    for (const auto& e : CSingleUserLog::GetInstance()->TakeRecordedEvents()) {
      if (e.action == "FlowError") codes.push_back(e.label);
    }
    return codes;
  }
  TempDir dir_;
};

}  // namespace

TEST_F(AlientWnd, StartsTheProductAnimatesAndClosesAfterItsSeconds) {
  // The script writes its working directory to a relative path. Finding the file in dir_ therefore
  // shows both that the product ran and that it was started in its own folder.
  const std::string product = Script(dir_, "product", "pwd > started");
  CAlientWnd wnd(0, "\"" + product + "\"", "Vantor Mark Eraser", "1.0.0.0", 1, kLangEnglish,
                 *CSingleUserLog::GetInstance());
  // The counter is shared by all windows of the process, so only the difference from here on
  // belongs to this one.
  const int framesBefore = CAlientWnd::FrameCounter();
  std::vector<QString> images;
  QSize size;
  QTimer probe;
  // ShowModal blocks until the window has closed, so pictures and size have to be sampled by a
  // timer running inside its event loop.
  QObject::connect(&probe, &QTimer::timeout, [&] {
    if (auto* fore = wnd.FindControl<ui::Container>("foreImage")) {
      // Skips a picture equal to the last one noted, so two entries mean that the picture really
      // changed.
      if (images.empty() || images.back() != fore->BkImage()) images.push_back(fore->BkImage());
    }
    size = wnd.size();
  });
  probe.start(10);
  QElapsedTimer clock;
  clock.start();
  wnd.ShowModal(nullptr);  // returns when the window closes itself
  const qint64 shownMs = clock.elapsed();
  probe.stop();

  EXPECT_EQ(wnd.StartResult(), 0);
  // The product is a separate process and may write its file after the window is gone, hence the
  // wait before the content is compared.
  EXPECT_TRUE(WaitUntil([&] { return !dir_.Read("started").empty(); }));
  EXPECT_EQ(dir_.Read("started"), dir_.path() + "\n");
  EXPECT_GE(shownMs, 950);  // stayed its second (window timers may fire 5 % early)
  EXPECT_EQ(size, QSize(320, 320));
  EXPECT_EQ(wnd.objectName(), "CALIENTWND_UI_Frame");
  EXPECT_TRUE(wnd.testAttribute(Qt::WA_TranslucentBackground));
  EXPECT_GT(CAlientWnd::FrameCounter() - framesBefore, 2);
  ASSERT_GE(images.size(), 2u);
  for (const QString& image : images) EXPECT_TRUE(image.startsWith("skin/gif/bg")) << image.toStdString();
  EXPECT_TRUE(FlowErrors().empty());
  ReapChildren();
}

TEST_F(AlientWnd, FramesLoopThroughTwentyOnePictures) {
  for (int i = 0; i <= 20; ++i) {
    // Numbers are padded to two digits, so 3 gives bg03.png. Loading each picture first separates
    // a missing image from a fault in the loop.
    EXPECT_TRUE(ui::ImageCache::Instance().Load(QString::asprintf("skin/gif/bg%.2d.png", i))) << i;
  }
  const std::string product = Script(dir_, "product", "true");
  // The 600 seconds keep the window from closing itself before all pictures have been seen; the
  // watcher below closes it as soon as the set is full.
  CAlientWnd wnd(0, "\"" + product + "\"", "p", "v", 600, kLangEnglish, *CSingleUserLog::GetInstance());
  std::set<QString> seen;
  QTimer::singleShot(0, &wnd, [&] {
    auto* fore = wnd.FindControl<ui::Container>("foreImage");
    auto* watch = new QTimer(&wnd);
    // fore is captured by value because it is a local of the outer lambda, which has returned by
    // the time the timer fires. The timer belongs to the window and goes with it.
    QObject::connect(watch, &QTimer::timeout, [&, fore] {
      seen.insert(fore->BkImage());
      if (seen.size() == CAlientWnd::kFrameCount) wnd.Close();
    });
    watch->start(5);
  });
  wnd.ShowModal(nullptr);
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(CAlientWnd::kFrameCount));
  EXPECT_EQ(seen.count("skin/gif/bg20.png"), 1u);
  ReapChildren();
}

TEST_F(AlientWnd, ProductThatCannotStartGivesDL019AndTheBox) {
  CAlientWnd wnd(0, "\"" + dir_ / "missing" + "\"", "p", "v", 600, kLangJapanese, *CSingleUserLog::GetInstance());
  QString boxText;
  QTimer closer;
  // The box blocks ShowModal until somebody answers it, and when it will open is not known
  // beforehand, so a repeating timer looks for it and presses OK.
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (QMessageBox* box = OpenBox()) {
      boxText = box->text();
      EXPECT_TRUE(box->windowTitle().isEmpty());
      box->button(QMessageBox::Ok)->click();
    }
  });
  closer.start(20);
  wnd.ShowModal(nullptr);  // closes with the box, long before its seconds
  closer.stop();
  EXPECT_EQ(wnd.StartResult(), -1);
  EXPECT_EQ(boxText.toStdString(), GetLanguageText("message_page", "ClickShortcutToLaunchText", kLangJapanese));
  EXPECT_FALSE(boxText.isEmpty());
  const std::vector<std::string> codes = FlowErrors();
  // Looks for the code among all that were recorded, as other flow errors would not matter here.
  EXPECT_NE(std::find(codes.begin(), codes.end(), "DL019"), codes.end());
}

TEST_F(AlientWnd, ReducedMotionShowsOneStillFrameAndStillStartsTheProduct) {
  // Set before the window is built and held until the test ends, so the window runs with
  // animations off from start to finish.
  ScopedEnv still("QT_ANIMATION_DURATION_FACTOR", "0");
  const std::string product = Script(dir_, "product", "pwd > started");
  CAlientWnd wnd(0, "\"" + product + "\"", "p", "v", 1, kLangEnglish, *CSingleUserLog::GetInstance());
  const int framesBefore = CAlientWnd::FrameCounter();
  std::set<QString> seen;
  QTimer probe;
  QObject::connect(&probe, &QTimer::timeout, [&] {
    if (auto* fore = wnd.FindControl<ui::Container>("foreImage")) seen.insert(fore->BkImage());
  });
  probe.start(10);
  QElapsedTimer clock;
  clock.start();
  wnd.ShowModal(nullptr);  // still closes by itself after its second
  const qint64 shownMs = clock.elapsed();
  probe.stop();
  EXPECT_GE(shownMs, 950);  // its whole second (window timers may fire 5 % early)
  EXPECT_EQ(wnd.StartResult(), 0);
  EXPECT_TRUE(WaitUntil([&] { return !dir_.Read("started").empty(); }));
  EXPECT_EQ(wnd.ShownFrame(), 0);
  // Reduced motion must stop the frames altogether, not just slow them: the counter stands still,
  // and the set below holds the first picture alone.
  EXPECT_EQ(CAlientWnd::FrameCounter(), framesBefore);
  EXPECT_EQ(seen, std::set<QString>{"skin/gif/bg00.png"});
  ReapChildren();
}

// Its close button is a picture: its tooltip and name are the language's
// "Close", in each of the twenty languages (Arabic included).
TEST_F(AlientWnd, CloseButtonSpeaksTheWindowsLanguage) {
  const std::string product = Script(dir_, "product", "true");
  for (int language = 0; language < kLanguageCount; ++language) {
    SCOPED_TRACE(language);
    const QString expected = QString::fromStdString(GetLanguageText("install_page", "install_closebtn", language));
    ASSERT_FALSE(expected.isEmpty());
    // A missing translation that fell back to English would match the table and pass unnoticed, so
    // other languages must differ from "Close".
    if (language != kLangEnglish) {
      EXPECT_NE(expected, "Close");
    }
    CAlientWnd wnd(0, "\"" + product + "\"", "Vantor Mark Eraser", "1.0.0.0", 0, language,
                   *CSingleUserLog::GetInstance());
    wnd.ShowModal(nullptr);  // closes itself once the product started; the controls stay
    QWidget* close = wnd.FindControl("closebtn");
    ASSERT_NE(close, nullptr);
    const QString tooltip = close->toolTip(), name = close->accessibleName();
    EXPECT_EQ(tooltip, expected);
    EXPECT_EQ(name, expected);
  }
  ReapChildren();
}

// Screen readers meet a dialog named by the product that says, in the
// window's language, that the product is starting.
TEST_F(AlientWnd, ScreenReadersHearTheProductIsStartingInTheWindowsLanguage) {
  const std::string product = Script(dir_, "product", "true");
  for (const int language : {kLangEnglish, kLangArabic, kLangJapanese}) {
    SCOPED_TRACE(language);
    CAlientWnd wnd(0, "\"" + product + "\"", "Vantor Mark Eraser", "1.0.0.0", 600, language,
                   *CSingleUserLog::GetInstance());
    QString name, description;
    // Starts as NoRole, so the check fails if the query below does not run.
    QAccessible::Role role = QAccessible::NoRole;
    // Asks while the window is open, as a screen reader would, and then closes it, since its 600
    // seconds would hold up the test.
    QTimer::singleShot(0, &wnd, [&] {
      QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&wnd);
      name = iface->text(QAccessible::Name);
      description = iface->text(QAccessible::Description);
      role = iface->role();
      wnd.Close();
    });
    wnd.ShowModal(nullptr);
    EXPECT_EQ(role, QAccessible::Dialog);
    EXPECT_EQ(name, "Vantor Mark Eraser");
    EXPECT_FALSE(description.isEmpty());
    EXPECT_EQ(description.toStdString(), GetLanguageText("message_page", "StartingProductText", language));
    ReapChildren();
  }
  // The loop compares the window with the language table, so a wrong text in the table would pass
  // there. These literals pin the wording itself for two languages.
  EXPECT_EQ(CAlientWnd::StartingText(kLangEnglish), "Starting the program, please wait...");
  EXPECT_EQ(CAlientWnd::StartingText(kLangJapanese),
            QString::fromUtf8("プログラムを起動しています。しばらくお待ちください..."));
}
