/*
 * Swaps the one installed catalogue, recognising it by the name stored on the translator. The old
 * one is removed before the new one is loaded, so a failed load returns false with Qt's texts
 * untranslated.
 */
#include "ui/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

namespace ui {
namespace {

std::unique_ptr<QTranslator>& Installed() {
  static std::unique_ptr<QTranslator> translator;
  return translator;
}

}  // namespace

bool UseQtTranslations(const QString& name) {
  auto& installed = Installed();
  if (installed && installed->property("qm_name").toString() == name) return true;
  if (installed) {
    QCoreApplication::removeTranslator(installed.get());
    installed.reset();
  }
  if (name.isEmpty() || name == QLatin1String("en")) return false;
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(QLatin1String("qtbase_") + name, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    return false;
  }
  translator->setProperty("qm_name", name);
  QCoreApplication::installTranslator(translator.get());
  // installTranslator does not take ownership; the static pointer keeps the catalogue alive while
  // Qt uses it.
  installed = std::move(translator);
  return true;
}

}  // namespace ui
