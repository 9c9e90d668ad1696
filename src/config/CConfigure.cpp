/*
 * Fills, clears and logs the configuration record through one table, kFields, which ties an item's
 * text name to a record member and to the operations it takes part in. loadFromLayout starts from
 * a reset and rebuilds the record from the embedded items, while parseDownloadInfoXml lays a
 * stored service reply over whatever the record already holds. Both finish by setting status and
 * source and collecting candidate URLs, loadFromLayout only with markReady. A new item needs a
 * member and a table row; the loops then pick it up by its use bits.
 */
#include "CConfigure.h"

#include <tinyxml2.h>

#include <cctype>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "Logger.h"
#include "platform/RelaunchPolicy.h"
#include "UrlRules.h"

namespace {

// Installer time-out used when the embedded value is 0 or not a number.
constexpr int kFallbackInstallTimeout = 242;

void RemoveLineBreaks(std::string& text) {
  std::erase(text, '\r');
  std::erase(text, '\n');
}

// GetText gives null for an element without leading text, such as an empty one, and a std::string
// must not be built from null.
std::string ElementText(const tinyxml2::XMLElement* element) {
  const char* text = element->GetText();
  return text != nullptr ? text : "";
}

// What each item of the record takes part in (named apart from the record's
// own Source values, which member functions would see first).
enum FieldUse : unsigned {
  kUseReset = 1u << 0,        // emptied (or zeroed) by resetContent
  kUseLayout = 1u << 1,       // read from the embedded items
  kUseService = 1u << 2,      // read from the service's reply
  kUseStripBreaks = 1u << 3,  // the reply's text loses its line breaks
};

using IntField = int CConfigure::*;
using SizeField = std::int64_t CConfigure::*;
using TextField = std::string CConfigure::*;

// One item: its name in the embedded file and in the reply, the label it is
// logged under (null: not logged), the member and its uses.
struct Field {
  const char* name;
  const char* label;
  // The member's declared type picks the alternative, and with it the number or text branch in the
  // std::visit calls below.
  std::variant<IntField, SizeField, TextField> member;
  unsigned use;
};

// In the order printContent logs them.
constexpr unsigned kAll = kUseReset | kUseLayout | kUseService;
// Rows without kUseReset, such as the ids and Extra_download_url, keep their value through
// resetContent. Names are matched against the reply's elements with exact case.
const Field kFields[] = {
    {"Filesize", " [File ContentLength]: ", &CConfigure::Filesize, kAll},
    {"Downloader_id", " [Downloader Id]: ", &CConfigure::Downloader_id, kUseLayout | kUseService},
    {"Software_id", " [SoftWare Id]: ", &CConfigure::Software_id, kAll},
    {"Site_id", " [Site Id]: ", &CConfigure::Site_id, kUseLayout | kUseService},
    {"Language_id", " [Language Id]: ", &CConfigure::Language_id, kUseLayout},
    {"Software_name", " [Software Name]: ", &CConfigure::Software_name, kAll},
    {"Software_version", " [Software Version]: ", &CConfigure::Software_version, kAll},
    {"Download_url", " [Remote Path]: ", &CConfigure::Download_url, kAll | kUseStripBreaks},
    {"Md5", " [MD5 String]: ", &CConfigure::Md5, kAll},
    {"Process_name", " [Process Name]: ", &CConfigure::Process_name, kAll | kUseStripBreaks},
    {"Install_url", " [Install Url]: ", &CConfigure::Install_url, kAll},
    {"Banner_url", " [Banner Url]: ", &CConfigure::Banner_url, kAll},
    {"Licensefile_url", " [Licensefile Url]: ", &CConfigure::Licensefile_url, kAll},
    {"Extra_download_url", " [Extra Download Url]: ", &CConfigure::Extra_download_url,
     kUseLayout | kUseService | kUseStripBreaks},
    {"Cnet_download_url", " [Cnet Download Url]: ", &CConfigure::Cnet_download_url, kUseLayout | kUseService},
    {"Md5_extra", " [MD5 Extra String]: ", &CConfigure::Md5_extra, kUseLayout | kUseService},
    {"Downloader_config", " [Downloader config]: ", &CConfigure::Downloader_config, kUseService},
    {"Downloader_type", nullptr, &CConfigure::Downloader_type, kUseService},
    {"InstallTimeout", nullptr, &CConfigure::InstallTimeout, kUseLayout},
};

// Joins several lambdas into one callable whose overloads std::visit chooses from by
// pointer-to-member type; a variant alternative without a matching lambda fails to compile.
template <typename... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
// Clang 14 does not deduce an aggregate's template arguments by itself.
template <typename... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

void ResetField(CConfigure& record, const Field& field) {
  std::visit(Overloaded{[&](IntField m) { record.*m = 0; }, [&](SizeField m) { record.*m = 0; },
                        [&](TextField m) { (record.*m).clear(); }},
             field.member);
}

// An embedded item: numbers read as 64 bits, integers kept in 32 like their field.
void LoadField(CConfigure& record, const Field& field, const IConfigItemSource& window) {
  std::string text;
  // The result is ignored: an item that leaves text empty is stored as 0 or an empty string,
  // replacing the earlier value.
  window.GetItemText(field.name, text);
  std::visit(Overloaded{[&](IntField m) { record.*m = static_cast<int>(DecimalValue(text)); },
                        [&](SizeField m) { record.*m = DecimalValue(text); },
                        [&](TextField m) { record.*m = std::move(text); }},
             field.member);
}

// A reply element: a non-number leaves a numeric field as it was.
void ParseField(CConfigure& record, const Field& field, const tinyxml2::XMLElement* element) {
  std::visit(Overloaded{[&](IntField m) { element->QueryIntText(&(record.*m)); },
                        [&](SizeField m) { element->QueryInt64Text(&(record.*m)); },
                        [&](TextField m) {
                          record.*m = ElementText(element);
                          if (field.use & kUseStripBreaks) RemoveLineBreaks(record.*m);
                        }},
             field.member);
}

std::string FieldText(const CConfigure& record, const Field& field) {
  return std::visit(
      Overloaded{[&](IntField m) { return std::to_string(record.*m); },
                 [&](SizeField m) { return std::to_string(record.*m); }, [&](TextField m) { return record.*m; }},
      field.member);
}

}  // namespace

// Stops at the first character that is not a digit without reporting it: " -12abc" gives -12 and
// "abc" gives 0.
std::int64_t DecimalValue(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::int64_t value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    // Checked before the multiplication, because signed overflow is undefined. The limit is
    // 922337203685477579, and ten times that plus 9 is 9223372036854775799, which still fits in 64
    // bits.
    if (value > (INT64_MAX - 9) / 10) return negative ? INT64_MIN : INT64_MAX;  // saturate like strtoll
    value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

CConfigure::CConfigure(int downloaderId, int languageId, int siteId)
    : Downloader_id(downloaderId), Site_id(siteId), Language_id(languageId) {}

// Returns the record to not ready without touching downloadInfoXml, queryUrl or the rows lacking
// kUseReset, so a stored reply can still be parsed afterwards. The result is always 1.
int CConfigure::resetContent() {
  status = kNotReady;
  source = kFromNothing;
  for (const Field& field : kFields) {
    if (field.use & kUseReset) ResetField(*this, field);
  }
  candidateUrls.clear();
  return 1;
}

int CConfigure::loadFromLayout(const IConfigItemSource& window, bool markReady) {
  resetContent();
  for (const Field& field : kFields) {
    if (field.use & kUseLayout) LoadField(*this, field, window);
  }
  // The loop above has overwritten the member's initial 240, so a missing item shows up here as 0.
  if (InstallTimeout == 0) InstallTimeout = kFallbackInstallTimeout;
  // Neither item has the layout use, so the loop cannot set them, and values from an earlier reply
  // would otherwise remain.
  Downloader_type = 1;
  Downloader_config = 0;
  // Without markReady the record holds the embedded values but stays at the kNotReady set by
  // resetContent, with no candidates.
  if (markReady) {
    status = kReady;
    source = kFromFile;
    appendCandidates();
  }
  return 1;
}

// Adds to the existing list without looking for duplicates: Download_url comes first, then
// Extra_download_url, and empty or CDN addresses are left out. Calling it twice on an unchanged
// record would list the addresses twice.
void CConfigure::appendCandidates() {
  for (const std::string* url : {&Download_url, &Extra_download_url}) {
    if (!url->empty() && !IsCdnUrl(*url)) candidateUrls.push_back(*url);
  }
}

bool CConfigure::parseDownloadInfoXml() {
  tinyxml2::XMLDocument doc;
  // A failed parse lowers status but leaves source, the fields and the candidates alone.
  if (!downloadInfoXml || doc.Parse(downloadInfoXml->data(), downloadInfoXml->size()) != tinyxml2::XML_SUCCESS) {
    status = kNotReady;
    return false;
  }
  const tinyxml2::XMLElement* downloader = doc.FirstChildElement();
  if (downloader == nullptr) {
    status = kNotReady;
    return false;
  }
  // Works in document order without a reset, so items absent from the reply keep their earlier
  // values and unknown elements are ignored. When a text element is repeated, the last one wins.
  for (const auto* child = downloader->FirstChildElement(); child != nullptr; child = child->NextSiblingElement()) {
    const std::string name = child->Name();
    for (const Field& field : kFields) {
      if (!(field.use & kUseService) || name != field.name) continue;
      ParseField(*this, field, child);
      // Takes effect as soon as the element is read. A value that is not a number passes on the
      // Downloader_config the record already had. The string_view makes this a comparison of
      // characters, not of pointers.
      if (field.name == std::string_view("Downloader_config")) platform::RelaunchPolicy() = Downloader_config;
    }
  }
  status = kReady;
  source = kFromService;
  appendCandidates();
  return true;
}

int CConfigure::printContent() const {
  if (source == kFromFile) QMLOG(" Configure Load From File! ");
  else if (source == kFromService) QMLOG(" Configure Load From XML! ");
  else QMLOG(" Configure Load From Nothing! ");
  for (const Field& field : kFields) {
    if (field.label != nullptr) QMLOG(field.label << FieldText(*this, field));
  }
  return 1;
}
