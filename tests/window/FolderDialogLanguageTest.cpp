// The folder dialog that "Browse" opens speaks the window's language: its
// title from the language files, its buttons from Qt's own catalogues.
#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QTimer>
#include <optional>

#include "Language.h"
#include "WindowTestSupport.h"
#include "support/ScopedEnv.h"
#include "ui/ComboBox.h"

namespace {

struct SeenDialog {
  QString title;
  QStringList buttons;
};

class FolderDialogLanguage : public MainWindowTest {
 protected:
  // Opens the real dialog from "Browse" of a window opened in locale (then
  // switched to language by its list when given), reads it and cancels it.
  SeenDialog Browse(const char* locale, int language = -1) {
    SeenDialog seen;
    {
      ScopedEnv lang("LANG", locale);
      InstallUIMainWnd& w = Open();
      if (language >= 0) {
        w.FindControl<ui::ComboBox>("language_combox")->SelectItem(language, true);
        // Qt tells its widgets of the new catalogue by a posted event, which
        // reaches them before any later click of the user's.
        QApplication::processEvents();
      }
      Click(w, "install_setting");
      QTimer probe;
      QObject::connect(&probe, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible()) return;
        seen.title = dialog->windowTitle();
        for (auto* box : dialog->findChildren<QDialogButtonBox*>()) {
          for (QAbstractButton* b : box->buttons()) seen.buttons << b->text();
        }
        dialog->reject();
      });
      probe.start(20);
      Click(w, "browser_btn");  // returns once the dialog is gone
      probe.stop();
      CloseAndJoin();
    }
    return seen;
  }
};

}  // namespace

TEST_F(FolderDialogLanguage, TitleAndButtonsFollowTheWindowsLanguage) {
  const SeenDialog english = Browse("en_US.UTF-8");
  EXPECT_EQ(english.title, "Find Directory");
  ASSERT_EQ(english.buttons.size(), 2) << english.buttons.join('|').toStdString();
  const struct {
    const char* locale;
    int language;
    bool qtHasIt;  // Qt ships a catalogue for it
  } cases[] = {{"ar_SA.UTF-8", kLangArabic, true},
               {"ja_JP.UTF-8", kLangJapanese, true},
               {"de_DE.UTF-8", kLangGerman, true},
               {"sv_SE.UTF-8", kLangSwedish, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    const SeenDialog seen = Browse(c.locale);
    const QString title = QString::fromStdString(GetLanguageText("message_page", "FindDirectoryText", c.language));
    ASSERT_FALSE(title.isEmpty());
    EXPECT_EQ(seen.title, title);
    EXPECT_NE(seen.title, english.title);
    ASSERT_EQ(seen.buttons.size(), english.buttons.size());
    for (int i = 0; c.qtHasIt && i < seen.buttons.size(); ++i) {
      EXPECT_NE(seen.buttons[i], english.buttons[i]) << seen.buttons[i].toStdString();
    }
  }
  // Back in English, Qt's own texts are English again.
  EXPECT_EQ(Browse("en_US.UTF-8").buttons, english.buttons);
  // The window's list switches them with the rest of the window, both ways.
  const SeenDialog switched = Browse("en_US.UTF-8", kLangJapanese);
  EXPECT_EQ(switched.title,
            QString::fromStdString(GetLanguageText("message_page", "FindDirectoryText", kLangJapanese)));
  ASSERT_EQ(switched.buttons.size(), english.buttons.size());
  EXPECT_NE(switched.buttons[0], english.buttons[0]);
  const SeenDialog back = Browse("ja_JP.UTF-8", kLangEnglish);
  EXPECT_EQ(back.title, english.title);
  EXPECT_EQ(back.buttons, english.buttons);
}
