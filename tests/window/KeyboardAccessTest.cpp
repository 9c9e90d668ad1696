// The main window used with the keyboard only (QTest keys, no mouse) and as
// a screen reader sees it (Qt's accessibility interfaces, in process).
#include <QAbstractItemView>
#include <QAccessible>
#include <QTest>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <algorithm>
#include <filesystem>

#include "Common/CAlientWnd.h"
#include "Common/MessageBoxWnd.h"
#include "Language.h"
#include "WindowTestSupport.h"
#include "ui/ComboBox.h"
#include "ui/Contrast.h"
#include "ui/ControlOps.h"
#include "ui/KeyboardFocus.h"
#include "ui/Markup.h"

namespace fs = std::filesystem;

// Control names readable in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

QString FocusName(const QWidget& window) {
  return window.focusWidget() ? window.focusWidget()->objectName() : QString();
}

void Key(QWidget& window, Qt::Key key) {
  QWidget* target = window.focusWidget() ? window.focusWidget() : &window;
  QTest::keyClick(target, key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
}

// The controls Tab visits once round from the current focus.
std::vector<QString> TabCycle(QWidget& window, Qt::Key key = Qt::Key_Tab) {
  std::vector<QString> names;
  const QString start = FocusName(window);
  for (int i = 0; i < 64; ++i) {
    Key(window, key);
    if (FocusName(window) == start) break;
    names.push_back(FocusName(window));
  }
  return names;
}

int CentreX(const ui::WindowImplBase& w, const char* name) {
  QWidget* c = w.FindControl(name);
  return c->mapTo(&w, c->rect().center()).x();
}

bool InReadingOrder(const ui::WindowImplBase& w, const std::vector<const char*>& row, bool rtl) {
  for (size_t i = 1; i < row.size(); ++i) {
    const int before = CentreX(w, row[i - 1]), after = CentreX(w, row[i]);
    if (rtl ? after >= before : after <= before) return false;
  }
  return true;
}

// The named controls, which share a row, run with the reading direction
// (once the layout has taken the language's direction).
void ExpectReadingOrder(const ui::WindowImplBase& w, const std::vector<const char*>& row, bool rtl) {
  EXPECT_TRUE(WaitFor([&] { return InReadingOrder(w, row, rtl); }, 10000))
      << row.front() << " ... " << row.back() << (rtl ? " (right to left)" : "");
}

// Screen-reader events while a test listens.
struct HeardEvent {
  QAccessible::Event type;
  QString object;
  QString description;
  int progress;
  QString name;
};
std::vector<HeardEvent>* g_heard = nullptr;
const InstallUIMainWnd* g_window = nullptr;

void Hear(QAccessibleEvent* event) {
  if (g_heard == nullptr) return;
  const QAccessible::Event type = event->type();
  if (type != QAccessible::Alert && type != QAccessible::NameChanged) return;
  QAccessibleInterface* iface = event->accessibleInterface();
  QObject* object = event->object();
  g_heard->push_back(
      {type, object ? object->objectName() : QString(), iface ? iface->text(QAccessible::Description) : QString(),
       g_window ? g_window->InstallProgressValue() : -1, iface ? iface->text(QAccessible::Name) : QString()});
  if (object != nullptr && qobject_cast<MessageBoxWnd*>(object) != nullptr) g_heard->back().object = "messagebox";
}

// Switches Qt's accessibility on as an assistive technology would, and
// records what it is told.
class ScreenReader {
 public:
  explicit ScreenReader(const InstallUIMainWnd& window) {
    g_heard = &heard;
    g_window = &window;
    QAccessible::installUpdateHandler(Hear);
    QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(true);
  }
  ~ScreenReader() {
    QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(false);
    QAccessible::installUpdateHandler(nullptr);
    g_heard = nullptr;
    g_window = nullptr;
  }
  std::vector<HeardEvent> heard;
};

class KeyboardWindowTest : public MainWindowTest {
 protected:
  InstallUIMainWnd& OpenActive(MainWindowOptions options) {
    InstallUIMainWnd& w = Open(std::move(options));
    w.activateWindow();
    WaitFor([&] { return w.isActiveWindow(); }, 10000);
    return w;
  }

  // Setting -> Running -> Finished by keys alone, checking focus and Tab on each page.
  void WalkThePagesByKeyboard(InstallUIMainWnd& w, bool rtl) {
    SCOPED_TRACE(rtl ? "Arabic" : "English");
    EXPECT_EQ(FocusName(w), "install_btn");
    EXPECT_EQ(TabCycle(w), (std::vector<QString>{"license_checkbox", "license_link", "install_setting", "minbtn",
                                                 "closebtn"}));
    std::vector<QString> back = TabCycle(w, Qt::Key_Backtab);
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(back,
              (std::vector<QString>{"license_checkbox", "license_link", "install_setting", "minbtn", "closebtn"}));
    ExpectReadingOrder(w, {"license_checkbox", "license_link", "install_setting"}, rtl);
    ExpectReadingOrder(w, {"minbtn", "closebtn"}, rtl);

    Key(w, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return MainPage() == 1; }));
    EXPECT_EQ(FocusName(w), "install_minbtn");
    EXPECT_EQ(TabCycle(w), (std::vector<QString>{"install_closebtn", "image_play_option1", "image_play_option2",
                                                 "image_play_option3"}));
    ExpectReadingOrder(w, {"image_play_option1", "image_play_option2", "image_play_option3"}, rtl);

    ASSERT_TRUE(
        WaitFor([&] { return MainPage() == 0 && SubPage() == 1 && ui::IsVisible(w.FindControl("start_app")); }));
    EXPECT_EQ(FocusName(w), "start_app");
    EXPECT_EQ(TabCycle(w), (std::vector<QString>{"minbtn", "closebtn"}));
  }
};

TEST_F(KeyboardWindowTest, EnterInstallsToFinishedAndStartsTheProductWithFocusOnEachPagesMainButton) {
  ServeSetup();
  auto options = StayOnFinishedPage();
  options.itemOverrides["Gif_duration"] = "0";
  InstallUIMainWnd& w = OpenActive(std::move(options));
  WalkThePagesByKeyboard(w, false);
  ASSERT_EQ(FocusName(w), "start_app");
  Key(w, Qt::Key_Return);
  EXPECT_TRUE(WaitFor([&] { return fs::exists(InstallDir() + "/started.txt"); })) << "the product did not run";
}

TEST_F(KeyboardWindowTest, ArabicMirrorsTheReadingOrderAndTabFollowsIt) {
  ServeSetup();
  InstallUIMainWnd& w = OpenActive(StayOnFinishedPage());
  w.FindControl<ui::ComboBox>("language_combox")->SelectItem(kLangArabic, true);
  ASSERT_TRUE(w.isRightToLeft());
  w.FindControl("install_btn")->setFocus(Qt::TabFocusReason);
  WalkThePagesByKeyboard(w, true);
}

namespace {

// The least, over the four sides of the focused control, of the best
// contrast between a pixel of the ring band (the outer 4 px at the middle of
// the side) as drawn and the same pixel before the focus came.
double RingContrast(const QImage& before, const QImage& after, QRect r) {
  const qreal dpr = after.devicePixelRatio();
  r = QRect((QPointF(r.topLeft()) * dpr).toPoint(), (QSizeF(r.size()) * dpr).toSize());
  const QPoint mid = r.center();
  double least = 21;
  const auto best = [&](QPoint from, QPoint step) {
    double b = 1;
    for (int i = 0; i < 4 * dpr; ++i) {
      const QPoint p = from + step * i;
      b = std::max(b, ui::ContrastRatio(after.pixelColor(p), before.pixelColor(p)));
    }
    return b;
  };
  least = std::min(least, best({mid.x(), r.top()}, {0, 1}));
  least = std::min(least, best({mid.x(), r.bottom()}, {0, -1}));
  least = std::min(least, best({r.left(), mid.y()}, {1, 0}));
  least = std::min(least, best({r.right(), mid.y()}, {-1, 0}));
  return least;
}

// Tabs once round the page, measuring the ring of each stop it reaches.
void ExpectRingsReachThreeToOne(InstallUIMainWnd& w, const char* page) {
  const QString start = FocusName(w);
  for (int i = 0; i < 64; ++i) {
    const QImage before = w.grab().toImage();
    Key(w, Qt::Key_Tab);
    QWidget* focused = w.focusWidget();
    ASSERT_NE(focused, nullptr);
    const QImage after = w.grab().toImage();
    const double contrast = RingContrast(before, after, QRect(focused->mapTo(&w, QPoint(0, 0)), focused->size()));
    EXPECT_GE(contrast, 3.0) << page << " " << focused->objectName().toStdString();
    if (FocusName(w) == start) break;
  }
}

}  // namespace

// The focus ring stands out by 3:1 or more from what it covers, at every Tab
// stop of every page, read from the window's own pixels.
TEST_F(KeyboardWindowTest, FocusRingReachesThreeToOneAtEveryTabStop) {
  ServeSetup();
  InstallUIMainWnd& w = OpenActive(StayOnFinishedPage());
  ExpectRingsReachThreeToOne(w, "setting");
  for (int i = 0; i < 64 && FocusName(w) != "install_setting"; ++i) Key(w, Qt::Key_Tab);
  Key(w, Qt::Key_Space);  // the settings panel
  ExpectRingsReachThreeToOne(w, "settings panel");
  for (int i = 0; i < 64 && FocusName(w) != "license_link"; ++i) Key(w, Qt::Key_Tab);
  Key(w, Qt::Key_Return);  // the licence panel, whose text area is a Tab stop
  ASSERT_EQ(ui::GetCurSel(w.FindControl("set_layout")), 0);
  ExpectRingsReachThreeToOne(w, "licence panel");
  for (int i = 0; i < 64 && FocusName(w) != "install_btn"; ++i) Key(w, Qt::Key_Tab);
  Key(w, Qt::Key_Return);
  ASSERT_TRUE(WaitFor([&] { return MainPage() == 1; }));
  ExpectRingsReachThreeToOne(w, "running");
  ASSERT_TRUE(WaitFor([&] { return MainPage() == 0 && SubPage() == 1 && ui::IsVisible(w.FindControl("start_app")); }));
  ExpectRingsReachThreeToOne(w, "finished");
}

// Keys only move the language list's selection: the window keeps its
// language (and direction) until Enter or until the focus leaves the list.
// The open list changes it on Enter, a mouse choice at once.
TEST_F(KeyboardWindowTest, LanguageListChangesTheLanguageOnlyWhenChosen) {
  InstallUIMainWnd& w = OpenActive(Options());
  auto* combo = w.FindControl<ui::ComboBox>("language_combox");
  for (int i = 0; i < 64 && FocusName(w) != "install_setting"; ++i) Key(w, Qt::Key_Tab);
  Key(w, Qt::Key_Space);  // opens the settings panel
  for (int i = 0; i < 64 && FocusName(w) != "language_combox"; ++i) Key(w, Qt::Key_Tab);
  ASSERT_EQ(FocusName(w), "language_combox");
  ASSERT_EQ(w.CurrentLanguage(), kLangEnglish);

  for (int i = 0; i < 64 && combo->GetCurSel() != kLangArabic; ++i) Key(w, Qt::Key_Down);
  ASSERT_EQ(combo->GetCurSel(), kLangArabic);
  EXPECT_EQ(w.CurrentLanguage(), kLangEnglish) << "an arrow key changed the language";
  EXPECT_FALSE(w.isRightToLeft());
  Key(w, Qt::Key_Return);
  EXPECT_EQ(w.CurrentLanguage(), kLangArabic);
  EXPECT_TRUE(w.isRightToLeft());
  EXPECT_EQ(MainPage(), 0) << "Enter on the list also started the install";

  Key(w, Qt::Key_Home);
  EXPECT_EQ(w.CurrentLanguage(), kLangArabic);
  Key(w, Qt::Key_Tab);  // leaving the list makes the choice
  EXPECT_EQ(w.CurrentLanguage(), combo->GetCurSel());
  EXPECT_NE(w.CurrentLanguage(), kLangArabic);
  EXPECT_FALSE(w.isRightToLeft());

  combo->setFocus(Qt::TabFocusReason);
  QTest::keyClick(combo, Qt::Key_Down, Qt::AltModifier);  // opens the list
  ASSERT_TRUE(WaitFor([&] { return combo->view()->isVisible(); }));
  const int before = w.CurrentLanguage();
  QTest::keyClick(combo->view(), Qt::Key_Down);
  EXPECT_EQ(w.CurrentLanguage(), before);
  const int highlighted = combo->view()->currentIndex().row();
  QTest::keyClick(combo->view(), Qt::Key_Return);
  EXPECT_EQ(w.CurrentLanguage(), highlighted);

  QTest::mouseClick(combo, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return combo->view()->isVisible(); }));
  const QModelIndex japanese = combo->model()->index(kLangJapanese, 0);
  combo->view()->scrollTo(japanese);
  QTest::mouseClick(combo->view()->viewport(), Qt::LeftButton, {}, combo->view()->visualRect(japanese).center());
  EXPECT_EQ(w.CurrentLanguage(), kLangJapanese) << "a mouse choice is made at once";
}

// Escape on the running page asks whether to cancel; the box opens with the
// focus on its first button and is read out as an alert; Escape answers no.
TEST_F(KeyboardWindowTest, EscapeAtRunningAsksToCloseInABoxThatTakesTheFocus) {
  ServeSetup();
  InstallUIMainWnd& w = OpenActive(StayOnFinishedPage());
  ScreenReader reader(w);
  std::vector<int> types;
  QString boxFocus, boxName, boxDescription;
  QAccessible::Role boxRole = QAccessible::NoRole;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<MessageBoxWnd*>(top);
      if (box == nullptr || !box->isVisible() || box->property("answered").toBool()) continue;
      box->setProperty("answered", true);
      types.push_back(box->Type());
      boxFocus = FocusName(*box);
      QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(box);
      boxRole = iface->role();
      boxName = iface->text(QAccessible::Name);
      boxDescription = iface->text(QAccessible::Description);
      Key(*box, Qt::Key_Escape);
    }
  });
  answer.start(10);
  Key(w, Qt::Key_Return);
  ASSERT_TRUE(WaitFor([&] { return MainPage() == 1; }));
  Key(w, Qt::Key_Escape);
  ASSERT_EQ(types, std::vector<int>{kMsgCancelInstall});
  EXPECT_EQ(boxFocus, "btn_yes");
  // An alert named by its title, its message as the description; the main
  // window is a frame with its title.
  EXPECT_EQ(boxRole, QAccessible::AlertMessage);
  EXPECT_FALSE(boxName.trimmed().isEmpty());
  EXPECT_NE(boxName, "MSGUIDemo");
  EXPECT_FALSE(boxDescription.trimmed().isEmpty());
  EXPECT_EQ(QAccessible::queryAccessibleInterface(&w)->role(), QAccessible::Window);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(&w)->text(QAccessible::Name), "Vantor Mark Eraser");
  EXPECT_TRUE(w.isVisible());
  bool alerted = false;
  for (const HeardEvent& e : reader.heard) {
    if (e.type == QAccessible::Alert && e.object == "messagebox" && !e.description.isEmpty()) alerted = true;
  }
  EXPECT_TRUE(alerted) << "the box was not announced with its text";
  ASSERT_TRUE(WaitFor([&] { return MainPage() == 0 && SubPage() == 1; }));
}

// Every shown control has a name and its role; hidden pages are invisible;
// the bar has a value; the status is announced sparingly; the install
// button is pressed through its accessibility action.
TEST_F(KeyboardWindowTest, ScreenReadersGetNamesRolesValuesAndTheInstallAction) {
  ServeSetup();
  InstallUIMainWnd& w = OpenActive(StayOnFinishedPage());
  const std::vector<std::pair<const char*, QAccessible::Role>> roles = {
      {"install_btn", QAccessible::Button},
      {"minbtn", QAccessible::Button},
      {"closebtn", QAccessible::Button},
      {"install_setting", QAccessible::Button},
      {"license_checkbox", QAccessible::CheckBox},
      {"license_link", QAccessible::Link},
      {"language_combox", QAccessible::ComboBox},
      {"install_progress", QAccessible::ProgressBar},
      {"install_label", QAccessible::StaticText},
      {"image_play_option2", QAccessible::RadioButton},
  };
  for (const auto& [name, role] : roles) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w.FindControl(name));
    ASSERT_NE(iface, nullptr) << name;
    EXPECT_EQ(iface->role(), role) << name;
    EXPECT_FALSE(iface->text(QAccessible::Name).trimmed().isEmpty()) << name;
  }
  EXPECT_EQ(QAccessible::queryAccessibleInterface(w.FindControl("minbtn"))->text(QAccessible::Name), "Minimize");
  EXPECT_EQ(QAccessible::queryAccessibleInterface(w.FindControl("closebtn"))->text(QAccessible::Name), "Close");
  EXPECT_EQ(QAccessible::queryAccessibleInterface(w.FindControl("image_play_option2"))->text(QAccessible::Name),
            "Slide 2 of 3");
  // Everything Tab can reach on the shown page has a name.
  for (QWidget* c : w.findChildren<QWidget*>()) {
    if (!c->isVisibleTo(&w) || !(c->focusPolicy() & Qt::TabFocus)) continue;
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(c)->text(QAccessible::Name).trimmed().isEmpty())
        << c->objectName().toStdString();
  }
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(w.FindControl("install_minbtn"))->state().invisible);
  EXPECT_FALSE(QAccessible::queryAccessibleInterface(w.FindControl("install_btn"))->state().invisible);

  ScreenReader reader(w);
  QAccessibleInterface* install = QAccessible::queryAccessibleInterface(w.FindControl("install_btn"));
  ASSERT_NE(install->actionInterface(), nullptr);
  ASSERT_TRUE(install->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
  install->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  ASSERT_TRUE(WaitFor([&] { return MainPage() == 1; }));
  QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(w.FindControl("install_progress"));
  ASSERT_NE(bar->valueInterface(), nullptr);
  EXPECT_EQ(bar->valueInterface()->maximumValue().toInt(), 100);
  ASSERT_TRUE(WaitFor([&] { return MainPage() == 0 && SubPage() == 1; }));
  EXPECT_GE(bar->valueInterface()->currentValue().toInt(), 99);

  // The status is heard at most once per 5 points within a stage
  // (download to 84, verification to 90, install), and at each new stage.
  const auto stage = [](int p) { return p <= 84 ? 0 : p <= 90 ? 1
                                                              : 2; };
  std::vector<int> said;
  for (const HeardEvent& e : reader.heard) {
    if (e.type == QAccessible::NameChanged && e.object == "install_label") said.push_back(e.progress);
  }
  ASSERT_GE(said.size(), 2u);
  for (size_t i = 1; i < said.size(); ++i) {
    EXPECT_TRUE(said[i] - said[i - 1] >= 5 || stage(said[i]) != stage(said[i - 1]))
        << said[i - 1] << " then " << said[i];
  }
  EXPECT_EQ(stage(said.back()), 2);
}

namespace {

// The least contrast of the ring on the focused control of a window a key
// opened: its pixels against the same window once a mouse press has put
// the ring away.
double ShownRingContrast(ui::WindowImplBase& top, QString& focused) {
  QWidget* focus = top.focusWidget();
  if (focus == nullptr || !ui::ShowsFocusRing(focus)) return 0;
  focused = focus->objectName();
  const QImage with = top.grab().toImage();
  ui::NoteInput(&top, false);  // as a mouse press would
  const QImage without = top.grab().toImage();
  ui::NoteInput(&top, true, Qt::Key_Tab);
  return RingContrast(without, with, QRect(focus->mapTo(&top, QPoint(0, 0)), focus->size()));
}

// Measures the first shown window of class T that a key opened, then
// closes it with key.
template <typename T>
class RingProbe {
 public:
  explicit RingProbe(Qt::Key key) {
    QObject::connect(&timer_, &QTimer::timeout, [this, key] {
      for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<T*>(top);
        if (window == nullptr || !window->isVisible() || window->property("measured").toBool()) continue;
        if (window->focusWidget() == nullptr || !window->isActiveWindow()) continue;  // not yet focused
        window->setProperty("measured", true);
        focusedText = ui::GetText(window->focusWidget());
        contrast = ShownRingContrast(*window, focused);
        Key(*window, key);
      }
    });
    timer_.start(10);
  }
  double contrast = -1;
  QString focused, focusedText;

 private:
  QTimer timer_;
};

}  // namespace

// A box or waiting window that opens while the keyboard is in use shows the
// ring on its focused button, at 3:1 or more: the cancel box Escape opens,
// the error box's "Confirm", the waiting window's close button.
TEST_F(KeyboardWindowTest, BoxesAKeyOpenedShowTheRingOnTheirFocusedButton) {
  {
    SCOPED_TRACE("cancel box");
    InstallUIMainWnd& w = OpenActive(Options());
    RingProbe<MessageBoxWnd> probe(Qt::Key_Escape);
    Key(w, Qt::Key_Escape);
    EXPECT_EQ(probe.focused, "btn_yes");
    EXPECT_GE(probe.contrast, 3.0);
    EXPECT_TRUE(w.isVisible());
    CloseAndJoin();
  }
  {
    SCOPED_TRACE("error box");
    server_.ServeBytes(kPackagePath, "", ServeOptions{.errorStatus = 404, .errorBody = "not here"});
    InstallUIMainWnd& w = OpenActive(Options());
    RingProbe<MessageBoxWnd> probe(Qt::Key_Return);
    Key(w, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return probe.contrast >= 0; }));
    EXPECT_EQ(probe.focused, "btn_yes");
    EXPECT_EQ(probe.focusedText, "Confirm");
    EXPECT_GE(probe.contrast, 3.0);
    CloseAndJoin();
  }
  {
    SCOPED_TRACE("waiting window");
    ScopedEnv still("QT_ANIMATION_DURATION_FACTOR", "0");  // one still frame to measure against
    ServeSetup();
    auto options = StayOnFinishedPage();
    options.itemOverrides["Gif_duration"] = "600";
    InstallUIMainWnd& w = OpenActive(std::move(options));
    Key(w, Qt::Key_Return);
    ASSERT_TRUE(
        WaitFor([&] { return MainPage() == 0 && SubPage() == 1 && ui::IsVisible(w.FindControl("start_app")); }));
    ASSERT_TRUE(WaitFor([&] { return FocusName(w) == "start_app"; }));
    RingProbe<CAlientWnd> probe(Qt::Key_Escape);
    Key(w, Qt::Key_Return);
    EXPECT_EQ(probe.focused, "closebtn");
    EXPECT_GE(probe.contrast, 3.0);
  }
}

// The ring of a text with a link lies around the text: none of the pixels
// it changes was a letter's.
TEST_F(KeyboardWindowTest, TheRingOfALinkLeavesItsLettersUncovered) {
  InstallUIMainWnd& w = OpenActive(Options());
  for (int i = 0; i < 64 && FocusName(w) != "license_checkbox"; ++i) Key(w, Qt::Key_Tab);
  const QImage before = w.grab().toImage();
  Key(w, Qt::Key_Tab);
  ASSERT_EQ(FocusName(w), "license_link");
  const QImage after = w.grab().toImage();
  QWidget* link = w.focusWidget();
  const qreal dpr = after.devicePixelRatio();
  const QRect r((QPointF(link->mapTo(&w, QPoint(0, 0))) * dpr).toPoint(), (QSizeF(link->size()) * dpr).toSize());
  const QColor background = before.pixelColor(r.topLeft());
  int changed = 0, lettersCovered = 0;
  for (int y = r.top(); y <= r.bottom(); ++y) {
    for (int x = r.left(); x <= r.right(); ++x) {
      if (after.pixel(x, y) == before.pixel(x, y)) continue;
      ++changed;
      if (ui::ContrastRatio(before.pixelColor(x, y), background) >= 1.5) ++lettersCovered;
    }
  }
  EXPECT_GT(changed, 0) << "no ring was drawn";
  EXPECT_EQ(lettersCovered, 0);
}

// The language list is named by its label and valued by its language; the
// licence area by the licence's title; the status by the text it shows,
// which a change of language does not announce.
TEST_F(KeyboardWindowTest, ListAreaAndStatusAreNamedByWhatTheUserSees) {
  InstallUIMainWnd& w = OpenActive(Options());
  QAccessibleInterface* combo = QAccessible::queryAccessibleInterface(w.FindControl("language_combox"));
  EXPECT_EQ(combo->text(QAccessible::Name), "Select Language :");
  EXPECT_EQ(combo->text(QAccessible::Value), "English");
  const auto labels = combo->relations(QAccessible::Label);
  ASSERT_EQ(labels.size(), 1);
  EXPECT_EQ(labels[0].first->object(), w.FindControl("select_language_text"));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(w.FindControl("license_scroll"))->text(QAccessible::Name),
            "Vantor License Agreement");
  QAccessibleInterface* status = QAccessible::queryAccessibleInterface(w.FindControl("install_label"));
  EXPECT_EQ(status->text(QAccessible::Name), "Installing, please wait... 0% completed.");

  ScreenReader reader(w);
  w.FindControl<ui::ComboBox>("language_combox")->SelectItem(kLangJapanese, true);
  ASSERT_EQ(w.CurrentLanguage(), kLangJapanese);
  for (const HeardEvent& e : reader.heard) {
    EXPECT_NE(e.object, "install_label") << "a change of language announced the status: " << e.name.toStdString();
  }
  const QString japanese = status->text(QAccessible::Name);
  EXPECT_FALSE(japanese.contains("%0.f")) << japanese.toStdString();
  EXPECT_TRUE(japanese.contains("0")) << japanese.toStdString();
  EXPECT_EQ(japanese, ui::MarkupToPlain(ui::GetText(w.FindControl("install_label"))).simplified());
  EXPECT_EQ(
      combo->text(QAccessible::Name),
      QString::fromStdString(GetLanguageText("install_page", "select_language_text", kLangJapanese)).simplified());
}

namespace {

int TimesSaid(const std::vector<HeardEvent>& heard, const char* object, const QString& text) {
  return static_cast<int>(std::count_if(heard.begin(), heard.end(), [&](const HeardEvent& e) {
    return e.type == QAccessible::NameChanged && e.object == object && e.name == text;
  }));
}

}  // namespace

// The end of the install and the start of the product are each heard once.
TEST_F(KeyboardWindowTest, ScreenReadersHearTheInstallEndAndTheProductStartOnce) {
  ServeSetup();
  auto options = StayOnFinishedPage();
  options.itemOverrides["Gif_duration"] = "0";
  InstallUIMainWnd& w = OpenActive(std::move(options));
  ScreenReader reader(w);
  Key(w, Qt::Key_Return);
  ASSERT_TRUE(WaitFor([&] { return MainPage() == 0 && SubPage() == 1 && FocusName(w) == "start_app"; }));
  const QString installed = QString::fromStdString(GetLanguageText("install_page", "finish_label", kLangEnglish));
  EXPECT_EQ(TimesSaid(reader.heard, "finish_label", installed), 1);
  Key(w, Qt::Key_Return);
  EXPECT_TRUE(WaitFor([&] { return fs::exists(InstallDir() + "/started.txt"); }));
  EXPECT_EQ(TimesSaid(reader.heard, "finish_label", CAlientWnd::StartingText(kLangEnglish)), 1);
  EXPECT_EQ(TimesSaid(reader.heard, "finish_label", installed), 1);
}

// A failure is heard once, with the failure page's reason.
TEST_F(KeyboardWindowTest, ScreenReadersHearAFailureOnce) {
  server_.ServeBytes(kPackagePath, "", ServeOptions{.errorStatus = 404, .errorBody = "not here"});
  InstallUIMainWnd& w = OpenActive(Options());
  ScreenReader reader(w);
  BoxAnswerer answerer;
  Key(w, Qt::Key_Return);
  ASSERT_TRUE(WaitFor([&] { return ui::IsVisible(w.FindControl("img_warning")) && w.CloseMsgType() == kMsgPlain; }));
  const QString reason = ui::MarkupToPlain(ui::GetText(w.FindControl("text_fail_retry"))).simplified();
  ASSERT_FALSE(reason.isEmpty());
  EXPECT_EQ(TimesSaid(reader.heard, "text_fail_retry", reason), 1);
}

// Install with the licence box unticked asks for the agreement, whether
// the mouse, Enter or Space on Install, or Enter as the window's default
// (from the folder box or the licence box itself) presses it; declining
// leaves the box unticked on the first page, agreeing ticks it and installs.
TEST_F(KeyboardWindowTest, InstallWithTheLicenceUntickedAsksForAgreementWhateverPressesIt) {
  ServeSetup();
  auto options = StayOnFinishedPage();
  options.itemOverrides["ChooseLicense"] = "0";
  InstallUIMainWnd& w = OpenActive(std::move(options));
  QWidget* box = w.FindControl("license_checkbox");
  ASSERT_FALSE(ui::IsSelected(box));
  BoxAnswerer answerer("btn_no");
  const std::vector<std::pair<const char*, std::function<void()>>> presses = {
      {"mouse", [&] { Click(w, "install_btn"); }},
      {"Enter on Install", [&] { w.FindControl("install_btn")->setFocus(Qt::TabFocusReason); Key(w, Qt::Key_Return); }},
      {"Space on Install", [&] { w.FindControl("install_btn")->setFocus(Qt::TabFocusReason); Key(w, Qt::Key_Space); }},
      {"Enter on the licence box", [&] { box->setFocus(Qt::TabFocusReason); Key(w, Qt::Key_Return); }},
      {"Enter in the folder box", [&] {
         if (!ui::IsVisible(w.FindControl("install_file_path_edit")) || w.height() < 500) Click(w, "install_setting");
         w.FindControl("install_file_path_edit")->setFocus(Qt::TabFocusReason);
         Key(w, Qt::Key_Return);
       }},
  };
  size_t asked = 0;
  for (const auto& [how, press] : presses) {
    press();
    ++asked;
    EXPECT_EQ(answerer.Types(), std::vector<int>(asked, kMsgAgreeLicense)) << how;
    EXPECT_EQ(MainPage(), 0) << how;
    EXPECT_FALSE(ui::IsSelected(box)) << how;
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(box)->state().checked) << how;
  }
  answerer.SetButton("btn_yes");
  w.FindControl("install_btn")->setFocus(Qt::TabFocusReason);
  Key(w, Qt::Key_Return);
  EXPECT_TRUE(ui::IsSelected(box));
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(box)->state().checked);
  EXPECT_TRUE(WaitFor([&] { return MainPage() == 1 || SubPage() == 1; }));
}

// Behind a box the window is disabled; its ticked licence box still looks
// ticked there (the tick is set when the agreement is given, before the
// next box can open).
TEST_F(KeyboardWindowTest, ATickedLicenceBoxLooksTickedBehindABox) {
  auto options = Options();
  options.itemOverrides["ChooseLicense"] = "1";
  InstallUIMainWnd& w = OpenActive(std::move(options));
  QWidget* box = w.FindControl("license_checkbox");
  ASSERT_TRUE(ui::IsSelected(box));
  const QRect area(box->mapTo(&w, QPoint(0, 0)), box->size());
  const QImage ticked = w.grab(area).toImage();
  ui::SetSelected(box, false);
  const QImage unticked = w.grab(area).toImage();
  ui::SetSelected(box, true);
  ASSERT_NE(ticked, unticked);
  QImage behind;
  QTimer probe;
  QObject::connect(&probe, &QTimer::timeout, [&] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* shown = qobject_cast<MessageBoxWnd*>(top);
      if (shown == nullptr || !shown->isVisible() || !behind.isNull()) continue;
      behind = w.grab(area).toImage();
      Key(*shown, Qt::Key_Escape);
    }
  });
  probe.start(10);
  Key(w, Qt::Key_Escape);  // the cancel box
  ASSERT_FALSE(behind.isNull());
  EXPECT_EQ(behind, ticked) << "the ticked box looked unticked behind the box";
}

}  // namespace
