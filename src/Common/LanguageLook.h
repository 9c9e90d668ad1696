#pragma once
// What a language changes in a window beyond its texts: the reading
// direction (Arabic reads right to left) and which CJK family draws Chinese,
// Japanese and Korean characters, and the language of Qt's own texts (the
// folder dialog's buttons).
class QWidget;

void ApplyLanguageLook(QWidget* window, int language);
