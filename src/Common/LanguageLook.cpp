/*
 * Applies a language's CJK font region and Qt translations, which are set even without a window,
 * and then the window's layout direction. A language without a case of its own gets the simplified
 * Chinese region, an unknown one the English catalogue.
 */
#include "Common/LanguageLook.h"

#include <QWidget>

#include "LanguageTables.h"
#include "ui/FontList.h"
#include "ui/QtTranslations.h"

namespace {

// Names of Qt's catalogues by language; Qt has Portuguese as spoken in Brazil.
const char* QtCatalogueName(int language) {
  // Indexed by the language number, so the order must follow the language constants.
  static const char* const kNames[kLanguageCount] = {"en",    "ja", "zh_CN", "es",    "de", "fr", "ru",
                                                     "pt_BR", "ar", "it",    "zh_TW", "ko", "nl", "id",
                                                     "tr",    "hi", "th",    "ms",    "sv", "cs"};
  return IsKnownLanguage(language) ? kNames[language] : "en";
}

}  // namespace

void ApplyLanguageLook(QWidget* window, int language) {
  switch (language) {
    case kLangJapanese: ui::SetPreferredCjkRegion(ui::CjkRegion::kJapanese); break;
    case kLangChineseTrad: ui::SetPreferredCjkRegion(ui::CjkRegion::kTraditionalChinese); break;
    case kLangKorean: ui::SetPreferredCjkRegion(ui::CjkRegion::kKorean); break;
    default: ui::SetPreferredCjkRegion(ui::CjkRegion::kSimplifiedChinese); break;
  }
  ui::UseQtTranslations(QString::fromLatin1(QtCatalogueName(language)));
  // Both directions are set explicitly, so switching away from Arabic turns the window back.
  if (window != nullptr) window->setLayoutDirection(language == kLangArabic ? Qt::RightToLeft : Qt::LeftToRight);
}
