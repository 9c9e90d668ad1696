#pragma once
// Qt's own texts (the folder dialog's buttons and labels, the context menus
// of edits) in the window's language: Qt's "qtbase_<name>.qm" catalogues,
// looked up in QLibraryInfo's translations folder (Debian's
// qt6-translations-l10n, or the portable bundle's translations/ through its
// qt.conf). One catalogue is installed at a time; a language Qt has no
// catalogue for leaves Qt's texts in English.
#include <QString>

namespace ui {

// name: "ar", "pt_BR", "zh_CN"; "en" or empty removes the catalogue. True
// when a catalogue for name is installed.
bool UseQtTranslations(const QString& name);

}  // namespace ui
