// The toolkit over Qt Widgets with the real skin archive.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLineEdit>
#include <QTimer>
#include <atomic>

#include "UiTestSupport.h"
#include "platform/DesktopId.h"
#include "support/TempDir.h"
#include "ui/ComboBox.h"
#include "ui/Container.h"
#include "ui/ControlOps.h"
#include "ui/ImageCache.h"
#include "ui/Markup.h"
#include "ui/OptionButton.h"
#include "ui/ProgressBar.h"
#include "ui/TextControl.h"

namespace {

// Exercises the window toolkit with the real skin: building a window from its layout, driving
// controls by name, timers and messages across threads, rich text and the picture cache. Toolkit
// tests get a new RecordingWnd each, whose notes, messages and timerIds lists show what reached
// the window. ToolkitAlone tests do without that window but prepare the same environment first.
// ImageCache::Instance is shared by the whole process, so pictures stay in it from one test to the
// next; a test that needs one absent removes it first or uses a name of its own.
class Toolkit : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureUiTestEnvironment();
    ASSERT_TRUE(wnd_.Create(nullptr, "test", 600, 400));
  }
  RecordingWnd wnd_;
};

TEST_F(Toolkit, MainSkinBuildsWithIncludesAndTakesItsSize) {
  // Create was asked for 600 by 400; the skin's own size wins.
  EXPECT_EQ(wnd_.size(), QSize(650, 560));
  struct Row {
    const char* name;
    const char* kind;
  };
  const Row rows[] = {{"closebtn", "ui::SkinButton"},
                      {"minbtn", "ui::SkinButton"},
                      {"main_tablayout", "ui::Container"},
                      {"page_layout", "ui::Container"},
                      {"set_layout", "ui::Container"},
                      {"install_file_path_edit", "ui::LineEdit"},
                      {"install_progress", "ui::ProgressBar"},
                      {"install_label", "ui::TextControl"},
                      {"license_checkbox", "ui::OptionButton"},
                      {"language_combox", "ui::ComboBox"},
                      {"license_english", "ui::TextControl"},
                      {"license_czech", "ui::TextControl"},
                      {"image_play_option3", "ui::OptionButton"},
                      {"start_app", "ui::SkinButton"},
                      {"text_fail_advice", "ui::TextControl"},
                      {"Downloader_id", "ui::TextControl"},
                      {"backgroudlayout", "ui::Container"},
                      {"license_text_layout", "ui::Container"},
                      {"install_minbtn", "ui::SkinButton"}};
  for (const Row& row : rows) {
    QWidget* control = wnd_.FindControl(row.name);
    // Stops before the next line would call through a null pointer.
    ASSERT_NE(control, nullptr) << row.name;
    // inherits goes by Qt's meta-object class names, so the kind needs its namespace, and a class
    // derived from it passes too.
    EXPECT_TRUE(control->inherits(row.kind)) << row.name;
  }
  // A name the skin does not have gives nullptr; the options end at 3.
  EXPECT_EQ(wnd_.FindControl("image_play_option4"), nullptr);
  EXPECT_EQ(wnd_.FindControl<ui::ComboBox>("language_combox")->count(), 20);
  EXPECT_EQ(wnd_.FindControl<ui::Container>("main_tablayout")->PageCount(), 3);
  EXPECT_EQ(ui::GetText(wnd_.FindControl("Downloader_id")), "127");
}

TEST_F(Toolkit, TabLayoutsShowOnePage) {
  QWidget* tabs = wnd_.FindControl("main_tablayout");
  // Qt's isVisible is true only when all ancestors are shown as well, so the window must be shown
  // before visibility can tell which page is in front.
  wnd_.show();
  EXPECT_TRUE(wnd_.FindControl("install_btn")->isVisible());
  ASSERT_TRUE(ui::SelectItem(tabs, 1));
  EXPECT_EQ(ui::GetCurSel(tabs), 1);
  EXPECT_FALSE(wnd_.FindControl("install_btn")->isVisible());
  EXPECT_TRUE(wnd_.FindControl("install_progress")->isVisible());
  // The layout has three pages, 0 to 2, so 3 is the first index past the end and is refused.
  EXPECT_FALSE(ui::SelectItem(tabs, 3));
}

TEST_F(Toolkit, ControlOperationsByName) {
  QWidget* bar = wnd_.FindControl("install_progress");
  // Values above the range are held at its top, so 140 reads back as 100, while 42 is kept as
  // given.
  ui::SetValue(bar, 140);
  EXPECT_EQ(ui::GetValue(bar), 100);
  ui::SetValue(bar, 42);
  EXPECT_EQ(ui::GetValue(bar), 42);
  QWidget* edit = wnd_.FindControl("install_file_path_edit");
  ui::SetText(edit, "/opt/Vantor");
  EXPECT_EQ(ui::GetText(edit), "/opt/Vantor");
  QWidget* box = wnd_.FindControl("license_checkbox");
  ui::SetSelected(box, false);
  EXPECT_FALSE(ui::IsSelected(box));
  ui::SetVisible(wnd_.FindControl("text_fail_retry"), true);
  // This test does not show the window, so ui::IsVisible has to report the control's own setting
  // and not whether it is on screen.
  EXPECT_TRUE(ui::IsVisible(wnd_.FindControl("text_fail_retry")));
  ui::SetEnabled(wnd_.FindControl("install_btn"), false);
  EXPECT_FALSE(wnd_.FindControl("install_btn")->isEnabled());
  ui::SetFixedHeight(wnd_.FindControl("license_text_layout"), 1345);
  // The height is kept as a dynamic property of the widget. Were it missing, toInt would give 0.
  EXPECT_EQ(wnd_.FindControl("license_text_layout")->property("qmHeight").toInt(), 1345);
  EXPECT_TRUE(ui::SetBkImage(wnd_.FindControl("backgroudlayout"), "skin/backgroud_complete.png"));
  EXPECT_EQ(wnd_.FindControl<ui::Container>("backgroudlayout")->BkImage(), "skin/backgroud_complete.png");
}

TEST_F(Toolkit, NotificationsReachTheWindowByName) {
  wnd_.FindControl<ui::SkinButton>("install_btn")->click();
  wnd_.FindControl<ui::OptionButton>("image_play_option2")->click();
  // Emits the signal that a user's choice sends; the index 11 comes back as the last field of the
  // note.
  wnd_.FindControl<ui::ComboBox>("language_combox")->activated(11);
  // A note reads event, control, number. One click on an option gives two notes, selectchanged
  // before click, and comparing whole vectors makes that order and the absence of further notes
  // part of the test.
  const std::vector<QString> expected = {"click:install_btn:0", "selectchanged:image_play_option2:0",
                                         "click:image_play_option2:0", "itemselect:language_combox:11"};
  EXPECT_EQ(wnd_.notes, expected);
  EXPECT_FALSE(ui::IsSelected(wnd_.FindControl("image_play_option1")));  // one per group
  EXPECT_TRUE(ui::IsSelected(wnd_.FindControl("image_play_option2")));
}

TEST_F(Toolkit, MarkupLinksDeliverLinkNotifications) {
  auto* link = wnd_.FindControl<ui::TextControl>("license_link");
  // Links are numbered from 0 in the order of their {a} tags: Licence becomes link:0 and second
  // becomes link:1, while the words outside the tags get no number.
  link->SetText("{f 1}{c #000000}I agree{/c}{/f} {f 1}{a}{u}{c #8372FF}Licence{/c}{/u}{/a}{/f} {a}second{/a}");
  EXPECT_TRUE(link->Html().contains("href=\"link:0\""));
  EXPECT_TRUE(link->Html().contains("href=\"link:1\""));
  // Emits the label's signal as if the second link had been followed; the number after the colon
  // ends up in the note.
  link->linkActivated("link:1");
  ASSERT_EQ(wnd_.notes.size(), 1u);
  EXPECT_EQ(wnd_.notes[0], "link:license_link:1");
}

// Hidden texts are laid out late; what the label shows once it is shown or
// measured is always its latest text, links and focus included.
TEST_F(Toolkit, TextsChangedWhileHiddenShowTheirLatestText) {
  auto* hidden = wnd_.FindControl<ui::TextControl>("license_japanese");  // its page is never shown
  auto* link = wnd_.FindControl<ui::TextControl>("license_link");
  // Two texts are set in a row while the label is hidden, and nothing of the first may be left
  // once it is shown.
  link->SetText("first {a}one{/a}");
  link->SetText("{a}second{/a}");
  hidden->SetText("{a}hidden link{/a}");
  EXPECT_TRUE(hidden->HasLink());
  EXPECT_TRUE(hidden->Html().contains("hidden link"));
  // Measuring needs a laid-out text, so sizeHint has to bring the label up to date although it is
  // never shown.
  EXPECT_GT(hidden->sizeHint().width(), 0);
  wnd_.show();
  ASSERT_TRUE(link->isVisible());
  EXPECT_TRUE(link->text().contains("second"));
  EXPECT_FALSE(link->text().contains("first"));
  // With a link the label takes focus by Tab and by click, so the link can be reached from the
  // keyboard. Once the link is gone, it must leave the tab order.
  EXPECT_EQ(link->focusPolicy(), Qt::StrongFocus);
  link->SetText("no link now");
  EXPECT_FALSE(link->text().contains("href="));  // a shown text changes at once
  EXPECT_EQ(link->focusPolicy(), Qt::NoFocus);
}

TEST_F(Toolkit, TimersAndPostedMessagesRunOnTheWindowThread) {
  wnd_.SetTimer(1920, 10);
  // A second tick shows that the timer repeats until it is killed.
  ASSERT_TRUE(PumpUntil([&] { return wnd_.timerIds.size() >= 2; }));
  wnd_.KillTimer(1920);
  EXPECT_FALSE(wnd_.HasTimer(1920));
  std::atomic<int> posted{0};
  std::thread worker([&] {
    // PostMessage is called from a thread that does not own the window and reports success for
    // each message; 2944 to 2950 makes seven.
    for (int msg = 2944; msg <= 2950; ++msg) posted += ui::WindowImplBase::PostMessage(&wnd_, msg, 0, 0) ? 1 : 0;
  });
  // join blocks the window's thread, so PostMessage must return without waiting for delivery, or
  // both threads would hang. The messages are handled only by the PumpUntil below.
  worker.join();
  EXPECT_EQ(posted, 7);
  ASSERT_TRUE(PumpUntil([&] { return wnd_.messages.size() == 7; }));
  EXPECT_EQ(wnd_.messages.front(), 2944);
  EXPECT_EQ(wnd_.messages.back(), 2950);
  // Delivery has to happen on the thread running the test, whichever thread posted.
  for (const auto& id : wnd_.messageThreads) EXPECT_EQ(id, std::this_thread::get_id());
  EXPECT_FALSE(ui::WindowImplBase::PostMessage(nullptr, 2944, 0, 0));
}

// A dock ties the window to its launcher by these names: the Wayland app id
// (desktop file name), WM_CLASS's class (application name) and instance (the
// first argument) all carry the desktop entry's id.
TEST(ToolkitAlone, WindowIdentityIsTheDesktopId) {
  EnsureUiTestEnvironment();
  const QString id = QString::fromLatin1(platform::kDesktopId);
  // Pins the literal id, since the checks below would also pass if the constant and its users
  // changed together.
  EXPECT_EQ(id, QStringLiteral("com.quillmarch.qm_downloader"));
  EXPECT_EQ(QGuiApplication::desktopFileName(), id);
  EXPECT_EQ(QGuiApplication::applicationName(), id);
  ASSERT_FALSE(QGuiApplication::arguments().isEmpty());
  EXPECT_EQ(QGuiApplication::arguments().first(), id);
}

TEST(ToolkitAlone, PostToADestroyedWindowFails) {
  EnsureUiTestEnvironment();
  auto* wnd = new RecordingWnd();
  delete wnd;
  // Only the address is left after delete, so PostMessage must find out that the window is gone
  // without reading through the pointer.
  EXPECT_FALSE(ui::WindowImplBase::PostMessage(wnd, 2944, 0, 0));
}

TEST(ToolkitAlone, MarkupToRichText) {
  EnsureUiTestEnvironment();
  ui::FontList fonts;
  // Only fonts 0 and 18 are added. A row below asks for {f 1}, which is absent, and its text must
  // still come through.
  fonts.Add(0, {"Tahoma", 14});
  fonts.Add(18, {"Microsoft YaHei", 16, true});
  ui::MarkupStyle style{&fonts, 0, Qt::black, QColor("#28bf74")};
  struct Row {
    const char* markup;
    const char* contains;
    const char* plain;
  };
  // The HTML has to contain the fragment, whereas the plain text has to match in full. {n} becomes
  // <br/> in one and a line break in the other; the unknown {x} stays as written in both, and
  // angle brackets are escaped in the HTML only.
  const Row rows[] = {
      {"{f 18}Failed{/f}", "font-size:16px", "Failed"},
      {"{c #8372FF}x{/c}", "color:#8372ff", "x"},
      {"a{n}b", "<br/>", "a\nb"},
      {"{u}u{/u}", "text-decoration:underline", "u"},
      {"{a}go{/a}", "<a href=\"link:0\"", "go"},
      {"{f 1}text{/c}{/f}", "text", "text"},  // a closing never opened is dropped
      {"%0.f%%", "%0.f%%", "%0.f%%"},
      {"{x} <b>", "{x} &lt;b&gt;", "{x} <b>"},
  };
  for (const Row& row : rows) {
    EXPECT_TRUE(ui::MarkupToHtml(row.markup, style).contains(row.contains)) << row.markup;
    EXPECT_EQ(ui::MarkupToPlain(row.markup), row.plain) << row.markup;
  }
}

TEST(ToolkitAlone, ImageCacheLoadsFromArchiveAndTakesBitmaps) {
  EnsureUiTestEnvironment();
  ui::ImageCache& cache = ui::ImageCache::Instance();
  // Backslashes and slashes both lead to pictures in the archive.
  EXPECT_EQ(cache.Get("skin\\anima\\1.png").size(), QSize(650, 300));
  EXPECT_EQ(cache.Get("skin/gif/bg20.png").size(), QSize(320, 320));
  // A picture that is not there comes back as a null image.
  EXPECT_TRUE(cache.Get("skin/anima/4.png").isNull());
  QImage merged(1300, 300, QImage::Format_ARGB32);
  cache.Register("Merge0102.png", merged);
  EXPECT_EQ(cache.Get("Merge0102.png").size(), QSize(1300, 300));
}

TEST(ToolkitAlone, ImageCacheDrawsALazyPictureOnceOnFirstUse) {
  EnsureUiTestEnvironment();
  ui::ImageCache& cache = ui::ImageCache::Instance();
  // Counts the calls of draw, which tells a kept picture from one drawn anew.
  int drawn = 0;
  const auto draw = [&drawn] {
    ++drawn;
    return QImage(40, 30, QImage::Format_ARGB32);
  };
  cache.RegisterLazy("LazyPicture.png", draw);
  EXPECT_TRUE(cache.Has("LazyPicture.png"));
  EXPECT_EQ(drawn, 0);  // registering draws nothing
  EXPECT_EQ(cache.Get("LazyPicture.png").size(), QSize(40, 30));
  EXPECT_EQ(cache.Get("LazyPicture.png").size(), QSize(40, 30));
  EXPECT_EQ(drawn, 1);

  // A bitmap registered later replaces a picture not drawn yet; a removed one is gone.
  cache.RegisterLazy("LazyPicture.png", draw);
  // Register drops the pending draw. If it survived, Get would return 40 by 30 and the count at
  // the end would be above 1.
  cache.Register("LazyPicture.png", QImage(10, 10, QImage::Format_ARGB32));
  EXPECT_EQ(cache.Get("LazyPicture.png").size(), QSize(10, 10));
  cache.RegisterLazy("LazyPicture.png", draw);
  cache.Remove("LazyPicture.png");
  EXPECT_FALSE(cache.Has("LazyPicture.png"));
  EXPECT_TRUE(cache.Get("LazyPicture.png").isNull());
  EXPECT_EQ(drawn, 1);

  // A picture that cannot be drawn is not kept, and not drawn again.
  cache.RegisterLazy("LazyNothing.png", [&drawn] {
    ++drawn;
    return QImage();
  });
  // The first Get calls the function and gets a null image; the second answers null without
  // calling it, so the count goes from 1 to 2 and not to 3.
  EXPECT_TRUE(cache.Get("LazyNothing.png").isNull());
  EXPECT_TRUE(cache.Get("LazyNothing.png").isNull());
  EXPECT_EQ(drawn, 2);
}

// Pictures no longer on show give their pixels back and are had again on
// the next Get; a registered bitmap cannot be had again and stays.
TEST(ToolkitAlone, ImageCacheReleasesWhatItCanHaveAgain) {
  EnsureUiTestEnvironment();
  ui::ImageCache& cache = ui::ImageCache::Instance();
  int drawn = 0;
  cache.RegisterLazy("LazyReleased.png", [&drawn] {
    ++drawn;
    return QImage(40, 30, QImage::Format_ARGB32);
  });
  // QImage copies that share pixels have the same cacheKey, and a newly made image gets another.
  // That shows a redraw where the size alone would not.
  const qint64 first = cache.Get("LazyReleased.png").cacheKey();
  cache.Release("LazyReleased.png");
  // Unlike Remove, Release leaves the name known and gives up only the pixels.
  EXPECT_TRUE(cache.Has("LazyReleased.png"));
  EXPECT_EQ(cache.Get("LazyReleased.png").size(), QSize(40, 30));
  EXPECT_EQ(drawn, 2);
  EXPECT_NE(cache.Get("LazyReleased.png").cacheKey(), first);

  const QImage member = cache.Get("skin/anima/2.png");
  cache.Release("skin/anima/2.png");
  EXPECT_NE(cache.Get("skin/anima/2.png").cacheKey(), member.cacheKey());  // read again
  // The keys differ but == compares the pixels, so the second reading gave the same picture.
  // member holds its own share of the old pixels and is unaffected by the release.
  EXPECT_EQ(cache.Get("skin/anima/2.png"), member);

  cache.Register("BitmapKept.png", QImage(10, 10, QImage::Format_ARGB32));
  cache.Release("BitmapKept.png");
  EXPECT_EQ(cache.Get("BitmapKept.png").size(), QSize(10, 10));

  // Peek reads a picture without keeping it, and hands out a kept one.
  cache.Remove("skin/anima/3.png");
  const QImage peeked = cache.Peek("skin/anima/3.png");
  EXPECT_EQ(peeked.size(), QSize(650, 300));
  // Two Peeks with different keys mean the first left nothing in the cache; after Get, Peek
  // returns the kept picture with its key.
  EXPECT_NE(cache.Peek("skin/anima/3.png").cacheKey(), peeked.cacheKey());
  const QImage kept = cache.Get("skin/anima/3.png");
  EXPECT_EQ(cache.Peek("skin/anima/3.png").cacheKey(), kept.cacheKey());
}

// A picture is read as the format its name says; bytes of another format
// under that name are still recognised.
TEST(ToolkitAlone, ImageCacheReadsAPictureWhateverItsNameSays) {
  EnsureUiTestEnvironment();
  TempDir dir;
  QImage picture(30, 20, QImage::Format_RGB32);
  picture.fill(Qt::blue);
  const QString png = QString::fromStdString(dir / "real.png");
  const QString jpeg = QString::fromStdString(dir / "jpeg-named.png");
  ASSERT_TRUE(picture.save(png, "PNG"));
  ASSERT_TRUE(picture.save(jpeg, "JPEG"));
  ui::ImageCache& cache = ui::ImageCache::Instance();
  EXPECT_TRUE(cache.Decodes(png));
  EXPECT_TRUE(cache.Decodes(jpeg));
  // PNG is lossless, so the pixels can be compared; JPEG is not, so only the size is checked for
  // the other file.
  EXPECT_EQ(cache.Get(png), picture);
  EXPECT_EQ(cache.Get(jpeg).size(), QSize(30, 20));

  // A damaged file does not decode, checked at a small size or at full size.
  const std::string bytes = TempDir::ReadAbsolute(png.toStdString());
  // The cut removes the 12-byte end chunk and 8 bytes before it but leaves the header whole, so
  // reading the header alone would not reveal the damage.
  dir.Write("cut.png", bytes.substr(0, bytes.size() - 20));
  const QString cut = QString::fromStdString(dir / "cut.png");
  EXPECT_FALSE(cache.Decodes(cut));
  EXPECT_TRUE(cache.Get(cut).isNull());
  EXPECT_FALSE(cache.Decodes(QString::fromStdString(dir / "missing.png")));
}

// A picture of the target's size and format is decoded into the target's
// own pixels (here the right half of a wider picture); any other is left to
// Get.
TEST(ToolkitAlone, ImageCacheReadsAPictureIntoAnotherPicturesPixels) {
  EnsureUiTestEnvironment();
  ui::ImageCache& cache = ui::ImageCache::Instance();
  cache.Remove("skin/anima/3.png");
  QImage wide(1300, 300, QImage::Format_RGB32);
  wide.fill(Qt::white);
  // RGB32 takes 4 bytes a pixel, so 650 * 4 = 2600 bytes skip the left half of the first row.
  // Passing the line length of wide makes each further row step over a full 1300 pixels. right
  // does not own these pixels, so wide has to outlive it.
  QImage right(wide.bits() + 650 * 4, 650, 300, wide.bytesPerLine(), QImage::Format_RGB32);
  ASSERT_TRUE(cache.ReadInto("skin/anima/3.png", right));
  // An unchanged address shows that the picture was decoded in place and not assigned as a new
  // image.
  EXPECT_EQ(right.constBits(), wide.constBits() + 650 * 4);
  // This Get also puts the picture in the cache, which is why the last ReadInto is refused.
  EXPECT_EQ(wide.copy(650, 0, 650, 300), cache.Get("skin/anima/3.png"));
  // A pixel of the left half is still white, so the decoding did not spill over into it.
  EXPECT_EQ(wide.pixel(10, 10), QColor(Qt::white).rgb());

  QImage small(20, 20, QImage::Format_RGB32);
  small.fill(Qt::white);
  EXPECT_FALSE(cache.ReadInto("skin/anima/2.png", small));
  // A refused read has to leave the target's pixels as they were.
  EXPECT_EQ(small.pixel(5, 5), QColor(Qt::white).rgb());
  EXPECT_FALSE(cache.ReadInto("skin/anima/3.png", right));  // kept now: Get hands it out
}

TEST(ToolkitAlone, MissingSkinFailsToCreate) {
  EnsureUiTestEnvironment();
  // The constructor accepts the name; the absent skin shows only when Create returns false.
  RecordingWnd wnd("NoSuchFile.xml");
  EXPECT_FALSE(wnd.Create(nullptr, "x", 100, 100));
}

}  // namespace
