/*
 * Turns the string attributes of a layout element into calls on the widget built for it.
 * ApplyAttributes sets the name and layout hints, then tries a cast for each supported kind and
 * hands the widget to the matching function; tooltip, enabled and visible come last. Attr gives an
 * empty string for a missing attribute, which toInt reads as 0, so Has guards settings that must
 * stay untouched when the attribute is absent. Combo and edit colours pass through FieldColorsFor,
 * which raises their contrast in high-contrast mode.
 */
#include "ui/ControlAttributes.h"

#include <tinyxml2.h>

#include <QLineEdit>

#include "ui/ComboBox.h"
#include "ui/Container.h"
#include "ui/Contrast.h"
#include "ui/HighContrast.h"
#include "ui/LayoutHints.h"
#include "ui/OptionButton.h"
#include "ui/ProgressBar.h"
#include "ui/ScrollContainer.h"
#include "ui/TextControl.h"

namespace ui {
namespace {

QString Attr(const tinyxml2::XMLElement* e, const char* name) {
  const char* value = e->Attribute(name);
  return value ? QString::fromUtf8(value) : QString();
}

bool Has(const tinyxml2::XMLElement* e, const char* name) { return e->Attribute(name) != nullptr; }

// The two axes are decided separately, and an empty or unknown word keeps that half of fallback:
// "right" without a valign, over left and top, gives right and top.
Qt::Alignment ParseAlign(const QString& align, const QString& valign, Qt::Alignment fallback) {
  Qt::Alignment h = fallback & Qt::AlignHorizontal_Mask, v = fallback & Qt::AlignVertical_Mask;
  if (align == "left") h = Qt::AlignLeft;
  if (align == "center") h = Qt::AlignHCenter;
  if (align == "right") h = Qt::AlignRight;
  if (valign == "top") v = Qt::AlignTop;
  if (valign == "vcenter" || valign == "center") v = Qt::AlignVCenter;
  if (valign == "bottom") v = Qt::AlignBottom;
  return h | v;
}

void ApplyHints(QWidget* w, const tinyxml2::XMLElement* e) {
  LayoutHints h;
  h.width = Attr(e, "width").toInt();
  h.height = Attr(e, "height").toInt();
  h.padding = ParseMargins(Attr(e, "padding"));
  h.floating = Attr(e, "float") == "true";
  const QMargins pos = ParseMargins(Attr(e, "pos"));
  // The four numbers of pos are edges, not margins. QRect's two-point constructor includes its
  // second point, hence the - 1: left 10 and right 110 give a width of 100, not 101.
  h.pos = QRect(QPoint(pos.left(), pos.top()), QPoint(pos.right() - 1, pos.bottom() - 1));
  SetHints(w, h);
}

void ApplyContainer(Container* c, const tinyxml2::XMLElement* e) {
  if (Has(e, "bkimage")) c->SetBkImage(Attr(e, "bkimage"));
  if (Has(e, "bkcolor")) c->SetBkColor(ParseColor(Attr(e, "bkcolor")));
  if (Has(e, "bordercolor")) {
    // A border colour alone is enough for a border, since a missing bordersize reads as 0 and is
    // raised to 1. Of a borderround such as "4,4" only the first number counts.
    c->SetBorder(ParseColor(Attr(e, "bordercolor")), std::max(1, Attr(e, "bordersize").toInt()),
                 Attr(e, "borderround").section(',', 0, 0).toInt());
  }
  if (Has(e, "inset")) c->SetInset(ParseMargins(Attr(e, "inset")));
  // Set without a Has check, so a missing childpadding means a gap of 0.
  c->Layout()->SetChildPadding(Attr(e, "childpadding").toInt());
  // Either attribute centres the children, whichever way the layout runs.
  c->Layout()->SetCentreCrossAxis(Attr(e, "childalign") == "center" || Attr(e, "childvalign") == "vcenter");
}

void ApplyText(TextControl* t, const tinyxml2::XMLElement* e) {
  // The element's name, not the widget's class, picks the fallback: "Text" starts at the top,
  // other text controls are centred vertically.
  const bool isText = QString(e->Name()) == "Text";
  t->setAlignment(ParseAlign(Attr(e, "align"), Attr(e, "valign"),
                             isText ? Qt::AlignLeft | Qt::AlignTop : Qt::AlignLeft | Qt::AlignVCenter));
  if (Has(e, "textcolor")) t->SetTextColor(ParseColor(Attr(e, "textcolor")));
  t->SetFont(Attr(e, "font").toInt());
  if (Attr(e, "endellipsis") == "true") t->SetEndEllipsis(true);
  if (Has(e, "textpadding")) t->setContentsMargins(ParseMargins(Attr(e, "textpadding")));
  t->SetText(Attr(e, "text"));
}

void ApplyButton(SkinButton* b, const tinyxml2::XMLElement* e) {
  static const std::pair<const char*, SkinButton::State> kStates[] = {
      {"normal", SkinButton::kNormal},     {"hot", SkinButton::kHot},
      {"pushed", SkinButton::kPushed},     {"disabled", SkinButton::kDisabled},
      {"selected", SkinButton::kSelected}, {"selectedhot", SkinButton::kSelectedHot}};
  for (const auto& [prefix, state] : kStates) {
    const QString p(prefix);
    // The QByteArray from toUtf8 lives until the end of the full expression, long enough for the
    // lookup; a pointer kept from it would dangle.
    if (Has(e, (p + "image").toUtf8())) b->SetStateImage(state, Attr(e, (p + "image").toUtf8()));
    // The normal state reads plain "textcolor" and "bkcolor" but "normalimage"; the others put
    // their prefix on all three, as in "hotimage", "hottextcolor" and "hotbkcolor".
    const QString textKey = state == SkinButton::kNormal ? "textcolor" : p + "textcolor";
    if (Has(e, textKey.toUtf8())) b->SetStateTextColor(state, ParseColor(Attr(e, textKey.toUtf8())));
    const QString bkKey = state == SkinButton::kNormal ? "bkcolor" : p + "bkcolor";
    if (Has(e, bkKey.toUtf8())) b->SetStateBkColor(state, ParseColor(Attr(e, bkKey.toUtf8())));
  }
  b->SetBorderRound(Attr(e, "borderround").section(',', 0, 0).toInt());
  b->SetFontId(Attr(e, "font").toInt());
  if (Has(e, "textpadding")) b->SetTextPadding(ParseMargins(Attr(e, "textpadding")));
  b->setText(Attr(e, "text"));
  if (auto* option = qobject_cast<OptionButton*>(b)) {
    // The group is set before the selection, so the button already belongs to it when it becomes
    // selected.
    option->SetGroup(Attr(e, "group"));
    option->Selected(Attr(e, "selected") == "true", false);
  }
}

// The stylesheet colours of the combo and the edit: the skin's, or for high
// contrast their edge at 3:1 and texts at 4.5:1 against the white field.
struct FieldColors {
  QString edge = "#d4d0ea", text, selection = "#8372ff";
};

FieldColors FieldColorsFor(const QColor& text) {
  FieldColors colors;
  // name() gives "#rrggbb", so any alpha in the text colour is dropped before it reaches the
  // stylesheet.
  colors.text = text.name();
  if (!HighContrast()) return colors;
  // A default Backdrop is white at both ends, matching the #ffffff background in both stylesheets
  // below; changing that background means changing this too.
  const Backdrop white;
  colors.edge = ReadableOn(QColor(colors.edge), white, kControlContrast).name();
  colors.text = ReadableOn(text, white, kTextContrast).name();
  colors.selection = DarkenedToContrastWithWhite(QColor(colors.selection), kTextContrast).name();  // white text on it
  return colors;
}

// Font and style come before the items: a font change lays out every item of
// the list, and twenty languages in their own scripts load a font for each.
void ApplyCombo(ComboBox* c, const tinyxml2::XMLElement* e) {
  c->SetFontId(Attr(e, "font").toInt());
  // An empty textcolor counts as missing here and gives #333333.
  const FieldColors colors =
      FieldColorsFor(Attr(e, "textcolor").isEmpty() ? QColor(0x33, 0x33, 0x33) : ParseColor(Attr(e, "textcolor")));
  // The open list does not follow the element's textcolor: it uses #333333, adjusted only for high
  // contrast.
  const QString listText = FieldColorsFor(QColor(0x33, 0x33, 0x33)).text;
  // The one arg() call fills all four places together: %1 text, %2 edge (used twice), %3
  // selection, %4 list text. Reordering the arguments would swap the colours.
  c->setStyleSheet(QString("QComboBox{border:1px solid %2;border-radius:3px;padding:0 8px;background:#ffffff;color:%1}"
                           "QComboBox::drop-down{border:0;width:22px}"
                           "QComboBox QAbstractItemView{border:1px solid %2;background:#ffffff;color:%4;"
                           "selection-background-color:%3;selection-color:#ffffff;outline:0}")
                       .arg(colors.text, colors.edge, colors.selection, listText));
  for (auto* item = e->FirstChildElement(); item != nullptr; item = item->NextSiblingElement()) {
    c->addItem(Attr(item, "text"));
    // The row must exist before it can be hidden. Hidden items keep their index, so selectedid and
    // "itemselect" count them too.
    if (Attr(item, "visible") == "false") c->SetItemVisible(c->count() - 1, false);
  }
  // Runs after the items are added, because SelectItem refuses an index outside the list. A
  // missing selectedid reads as 0, the first item, and the default notify of false keeps loading
  // from sending "itemselect".
  c->SelectItem(Attr(e, "selectedid").toInt());
}

void ApplyEdit(QLineEdit* edit, const tinyxml2::XMLElement* e) {
  edit->setText(Attr(e, "text"));
  edit->setReadOnly(Attr(e, "readonly") == "true");
  const FieldColors colors =
      FieldColorsFor(Has(e, "textcolor") ? ParseColor(Attr(e, "textcolor")) : QColor(0x33, 0x33, 0x33));
  edit->setStyleSheet(
      QString("QLineEdit{border:1px solid %2;border-radius:3px;padding:0 6px;background:#ffffff;color:%1}")
          .arg(colors.text, colors.edge));
}

void ApplyProgress(ProgressBar* p, const tinyxml2::XMLElement* e) {
  // The range is set before the value at the end; without min and max it is 0 to 100.
  p->SetRange(Has(e, "min") ? Attr(e, "min").toInt() : 0, Has(e, "max") ? Attr(e, "max").toInt() : 100);
  if (Has(e, "bkimage")) p->SetBkImage(Attr(e, "bkimage"));
  if (Has(e, "foreimage")) p->SetForeImage(Attr(e, "foreimage"));
  if (Has(e, "bkcolor") || Has(e, "forecolor"))
    p->SetColors(ParseColor(Attr(e, "bkcolor")), ParseColor(Attr(e, "forecolor")));
  p->SetValue(Attr(e, "value").toInt());
}

}  // namespace

void ApplyAttributes(QWidget* w, const tinyxml2::XMLElement* e) {
  w->setObjectName(Attr(e, "name"));
  ApplyHints(w, e);
  // The layout hints stay on the scroll container itself, while background, border, inset and
  // child spacing go to its content.
  if (auto* scroll = qobject_cast<ScrollContainer*>(w)) ApplyContainer(scroll->Content(), e);
  if (auto* c = qobject_cast<Container*>(w)) ApplyContainer(c, e);
  if (auto* t = qobject_cast<TextControl*>(w)) ApplyText(t, e);
  if (auto* b = qobject_cast<SkinButton*>(w)) ApplyButton(b, e);
  if (auto* combo = qobject_cast<ComboBox*>(w)) ApplyCombo(combo, e);
  if (auto* edit = qobject_cast<QLineEdit*>(w)) ApplyEdit(edit, e);
  if (auto* p = qobject_cast<ProgressBar*>(w)) ApplyProgress(p, e);
  if (Has(e, "tooltip")) w->setToolTip(Attr(e, "tooltip"));
  // Only the exact word "false" acts, here and for visible; a missing attribute or any other word
  // leaves the widget as it was.
  if (Attr(e, "enabled") == "false") w->setEnabled(false);
  // An explicit hide keeps the control hidden when its window is shown, and is what IsVisible in
  // ControlOps.cpp tests for.
  if (Attr(e, "visible") == "false") w->setVisible(false);
}

}  // namespace ui
