// The progress bar: never backwards, the three bands, the timers that move it
// while nothing else does, and the handshake that ends its animation.
#include <thread>

#include "WindowTestSupport.h"
#include "ui/ControlOps.h"

namespace {

class Progress : public MainWindowTest {
 protected:
  // The signal is connected after Open(), so values_ starts with the first change a test causes.
  void SetUp() override {
    Open();
    QObject::connect(window_.get(), &InstallUIMainWnd::progressChanged, [this](int v) { values_.push_back(v); });
  }
  int Bar() const { return ui::GetValue(window_->FindControl("install_progress")); }
  // The message is only queued; the event loop handles it later, so tests follow it with
  // WaitFor().
  void Post(int message) { ui::WindowImplBase::PostMessage(window_.get(), message); }
  std::vector<int> values_;
};

}  // namespace

TEST_F(Progress, ALowerValueIsIgnored) {
  window_->SetProgress(40);
  window_->SetProgress(30);
  window_->SetProgress(40);
  EXPECT_EQ(Bar(), 40);
  // One entry shows that neither the lower value nor the repeated 40 emitted a signal.
  EXPECT_EQ(values_, std::vector<int>{40});
  EXPECT_TRUE(ui::GetText(window_->FindControl("install_label")).contains("40"));
}

TEST_F(Progress, DownloadThreadsFillTheFirstBandThroughTheWindowThread) {
  std::thread download([this] {
    // The download fills 0 to 85: half of it gives 42.5, cut to 42, and the whole gives 85.
    window_->Session().DownloadProgress(1 << 20, 2 << 20);
    window_->Session().DownloadProgress(2 << 20, 2 << 20);
  });
  // The event loop stands still during join(), so DownloadProgress() must return without waiting
  // for the window thread.
  download.join();
  ASSERT_TRUE(WaitFor([&] { return Bar() == 85; }));
  EXPECT_EQ(values_, (std::vector<int>{42, 85}));
  EXPECT_EQ(window_->Session().PackageSize(), 2 << 20);
  // Both calls carried the size, but it is logged once.
  EXPECT_EQ(Count(TakeActions(), "PackageSize:2.00MB"), 1);
}

TEST_F(Progress, VerificationCreepStopsAtNinetyUntilTheInstallerRuns) {
  Post(kMsgVerifyStart);
  ASSERT_TRUE(WaitFor([&] { return Bar() == 90 && !window_->HasTimer(kTimerVerifyCreep); }));
  EXPECT_EQ(values_, (std::vector<int>{85, 86, 87, 88, 89, 90}));
  Post(kMsgInstallStarted);
  ASSERT_TRUE(WaitFor([&] { return Bar() >= 92; }));
  // The installer's creep goes on from 90 by one step, with no jump.
  EXPECT_EQ(values_[6], 91);
}

TEST_F(Progress, VerificationCreepStopsWhenTheWorkerSaysSo) {
  // The end is recorded before the start is handled, so the bar enters its band at 85 and never
  // creeps.
  window_->Session().VerifyEnded();
  Post(kMsgVerifyStart);
  ASSERT_TRUE(WaitFor([&] { return Bar() == 85 && !window_->HasTimer(kTimerVerifyCreep); }));
  EXPECT_EQ(values_, std::vector<int>{85});
}

TEST_F(Progress, InstallerEndingAt95CountsTo100AndThenSignals) {
  window_->SetProgress(95);
  // The result is in before the timer starts; from 95 the bar must still count each step, and the
  // end is signalled only at 100.
  window_->Session().SetupEnded(true);
  Post(kMsgInstallStarted);
  ASSERT_TRUE(WaitFor([&] { return window_->Session().ProgressHasEnded(); }));
  EXPECT_EQ(values_, (std::vector<int>{95, 96, 97, 98, 99, 100}));
  EXPECT_FALSE(window_->HasTimer(kTimerLastProgress));
  EXPECT_FALSE(window_->HasTimer(kTimerInstallCreep));
}

TEST_F(Progress, InstallerEndingAt98SignalsAtOnce) {
  window_->SetProgress(98);
  window_->Session().SetupEnded(true);
  Post(kMsgInstallStarted);
  ASSERT_TRUE(WaitFor([&] { return window_->Session().ProgressHasEnded(); }));
  // At 98 there is no final count, and the bar stays where it is.
  EXPECT_EQ(Bar(), 98);
  EXPECT_FALSE(window_->HasTimer(kTimerLastProgress));
}

TEST_F(Progress, InstallCreepWaitsBelowOneHundredForTheInstaller) {
  Post(kMsgInstallStarted);
  // The creep gives up its timer at 99; only the installer's end may supply the last step.
  ASSERT_TRUE(WaitFor([&] { return Bar() == 99 && !window_->HasTimer(kTimerInstallCreep); }));
  EXPECT_FALSE(window_->Session().ProgressHasEnded());
}
