/*
 * Turns an XML layout into a tree of widgets. Build parses the file, lets ReadWindow fill the skin
 * from a Window root, sets style_ and hands elements to BuildElement. From there BuildElement and
 * BuildChildren call each other down the tree, and Include joins in by parsing another file and
 * feeding its elements into the same container. The whole recursion shares budget_ and
 * includeDepth_, so a builder serves one Build at a time.
 */
#include "ui/LayoutBuilder.h"

#include <tinyxml2.h>

#include <QLineEdit>
#include <QVBoxLayout>
#include <cstring>

#include "platform/MemoryZip.h"
#include "ui/ComboBox.h"
#include "ui/ControlAttributes.h"
#include "ui/Container.h"
#include "ui/ImageRef.h"
#include "ui/LineEdit.h"
#include "ui/OptionButton.h"
#include "ui/ProgressBar.h"
#include "ui/ScrollContainer.h"
#include "ui/TextControl.h"

namespace ui {
namespace {

constexpr int kMaxIncludeDepth = 8;  // a file that includes itself stops here
// The depth limit alone would not do: a file that includes itself with count="10" could make over
// a hundred million attempts within eight levels.
constexpr int kBuildBudget = 1000;   // controls and includes: five times the largest window

QString Attr(const tinyxml2::XMLElement* e, const char* name) {
  const char* value = e->Attribute(name);
  return value ? QString::fromUtf8(value) : QString();
}

bool Is(const tinyxml2::XMLElement* e, const char* name) { return std::strcmp(e->Name(), name) == 0; }

FontSpec ReadFont(const tinyxml2::XMLElement* e) {
  FontSpec spec;
  spec.name = Attr(e, "name");
  spec.pixelSize = e->IntAttribute("size", 12);
  spec.bold = e->BoolAttribute("bold");
  spec.italic = e->BoolAttribute("italic");
  spec.underline = e->BoolAttribute("underline");
  return spec;
}

}  // namespace

// The folder is joined without a separator, so it must bring its own trailing slash.
bool LayoutBuilder::ReadLayout(const QString& file, std::string& xml) const {
  return platform::ReadResourceFile((folder_ + file).toStdString(), xml);
}

void LayoutBuilder::ReadWindow(const tinyxml2::XMLElement* window, WindowSkin& skin) const {
  const QList<int> size = ParseInts(Attr(window, "size"));
  // A list of any other length leaves the skin's size as the caller set it.
  if (size.size() == 2) skin.size = QSize(size[0], size[1]);
  const QMargins caption = ParseMargins(Attr(window, "caption"));
  // The third number is dropped and the fourth is a height: "0,0,0,32" gives a rectangle at 0,0
  // with width 0 and height 32.
  skin.caption = QRect(caption.left(), caption.top(), 0, caption.bottom());
  skin.sizeBox = ParseMargins(Attr(window, "sizebox"));
  const QList<int> corner = ParseInts(Attr(window, "roundcorner"));
  if (corner.size() == 2) skin.roundCorner = QSize(corner[0], corner[1]);
  skin.transparent = Attr(window, "bktrans") == "true";
  auto style = std::make_shared<SkinStyle>();
  if (const char* link = window->Attribute("linkcolor")) style->linkColor = ParseColor(link);
  if (const char* hover = window->Attribute("linkhovercolor")) style->linkHoverColor = ParseColor(hover);
  // The focus ring takes the accent (link) colour unless the skin names its own.
  style->focusColor = style->linkColor;
  if (const char* focus = window->Attribute("focuscolor")) style->focusColor = ParseColor(focus);
  if (!style->focusColor.isValid()) style->focusColor = QColor(Qt::black);
  int nextId = 0;
  for (auto* font = window->FirstChildElement("Font"); font; font = font->NextSiblingElement("Font")) {
    // A Font without an id follows the one before it: ids 5, none, 2 become 5, 6, 2. A repeated id
    // replaces the earlier font.
    nextId = font->IntAttribute("id", nextId);
    style->fonts.Add(nextId++, ReadFont(font));
  }
  skin.style = style;
}

QWidget* LayoutBuilder::Build(const QString& file, QWidget* parent, WindowSkin& skin) {
  budget_ = kBuildBudget;
  std::string xml;
  if (!ReadLayout(file, xml)) return nullptr;
  tinyxml2::XMLDocument doc;
  if (doc.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS || doc.RootElement() == nullptr) return nullptr;
  const tinyxml2::XMLElement* root = doc.RootElement();
  if (Is(root, "Window")) {
    ReadWindow(root, skin);
    // Must be set before any element is built, as CreateControl passes it to the controls'
    // constructors.
    style_ = skin.style;
    for (auto* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
      // Font and other elements that name no control give null and are passed over; siblings after
      // the first control are not built.
      if (QWidget* control = BuildElement(e, parent)) return control;
    }
    return nullptr;
  }
  // Without a Window root the skin is left untouched and the style it already holds is used.
  style_ = skin.style;
  return BuildElement(root, parent);
}

QWidget* LayoutBuilder::CreateControl(const tinyxml2::XMLElement* e, QWidget* parent) const {
  // Has to come before the plain VerticalLayout test below, which would also match.
  if (Is(e, "VerticalLayout") && Attr(e, "vscrollbar") == "true") return new ScrollContainer(style_, parent);
  if (Is(e, "VerticalLayout") || Is(e, "Container") || Is(e, "Control"))
    return new Container(BoxLayout::Kind::kVertical, parent);
  if (Is(e, "HorizontalLayout")) return new Container(BoxLayout::Kind::kHorizontal, parent);
  if (Is(e, "TabLayout")) return new Container(BoxLayout::Kind::kTab, parent);
  if (Is(e, "Label") || Is(e, "Text") || Is(e, "RichEdit")) return new TextControl(style_, parent);
  if (Is(e, "Button")) return new SkinButton(style_, parent);
  if (Is(e, "Option")) return new OptionButton(style_, parent, false);
  if (Is(e, "CheckBox")) return new OptionButton(style_, parent, true);
  if (Is(e, "Combo")) return new ComboBox(style_, parent);
  if (Is(e, "Edit")) return new LineEdit(style_, parent);
  if (Is(e, "Progress")) return new ProgressBar(parent);
  return nullptr;
}

void LayoutBuilder::AddTo(QWidget* container, QWidget* child) const {
  // Children of a scroll container belong to its content widget, matching the parent they were
  // built with.
  if (auto* scroll = qobject_cast<ScrollContainer*>(container)) scroll->Content()->AddChild(child);
  else if (auto* box = qobject_cast<Container*>(container)) box->AddChild(child);
}

QWidget* LayoutBuilder::BuildElement(const tinyxml2::XMLElement* e, QWidget* parent) {
  if (budget_ <= 0) return nullptr;
  QWidget* control = CreateControl(e, parent);
  if (control == nullptr) return nullptr;
  // Charged only for a control that was really made; unknown elements cost nothing.
  --budget_;
  // Only containers recurse, so elements nested in a Combo, for example, do not become controls
  // here.
  if (qobject_cast<Container*>(control) || qobject_cast<ScrollContainer*>(control)) BuildChildren(e, control);
  ApplyAttributes(control, e);
  // The children must already be in place to be selected; a missing selectedid reads as 0.
  if (auto* tab = qobject_cast<Container*>(control)) tab->SelectItem(Attr(e, "selectedid").toInt());
  return control;
}

void LayoutBuilder::BuildChildren(const tinyxml2::XMLElement* element, QWidget* container) {
  QWidget* parent = container;
  if (auto* scroll = qobject_cast<ScrollContainer*>(container)) parent = scroll->Content();
  for (auto* e = element->FirstChildElement(); e; e = e->NextSiblingElement()) {
    if (Is(e, "Include")) {
      // A count of zero or less still includes the file once.
      const int count = std::max(1, e->IntAttribute("count", 1));
      for (int i = 0; i < count && budget_ > 0; ++i) Include(Attr(e, "source"), container, includeDepth_);
      continue;
    }
    if (QWidget* child = BuildElement(e, parent)) AddTo(container, child);
  }
}

// Inserts another file's controls into container. An unreadable or malformed file adds nothing and
// the rest of the layout goes on. Depths 0 to 7 are read, so a ninth nested level is refused.
void LayoutBuilder::Include(const QString& file, QWidget* container, int depth) {
  // Every attempt counts, also the ones refused for depth.
  if (budget_ <= 0) return;
  --budget_;
  if (depth >= kMaxIncludeDepth) return;
  std::string xml;
  if (!ReadLayout(file, xml)) return;
  tinyxml2::XMLDocument doc;
  if (doc.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS || doc.RootElement() == nullptr) return;
  QWidget* parent = container;
  if (auto* scroll = qobject_cast<ScrollContainer*>(container)) parent = scroll->Content();
  // Raised only after the early returns above, so each increment meets its decrement below.
  ++includeDepth_;
  const tinyxml2::XMLElement* root = doc.RootElement();
  if (Is(root, "Window")) {
    // The included Window's own attributes and fonts are not read: its controls take the style of
    // the layout being built.
    BuildChildren(root, container);
  } else if (QWidget* child = BuildElement(root, parent)) {
    AddTo(container, child);
  }
  --includeDepth_;
}

}  // namespace ui
