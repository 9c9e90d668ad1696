/*
 * Keeps a date and a version in a small JSON object on disk. MarkRunDay and RecordVersion follow
 * the same path: read the object or start an empty one, compare their own members, and write the
 * whole object back only when something differs.
 */
#include "GalogFile.h"

#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

#include <ctime>
#include <filesystem>
#include <sstream>

#include "platform/CloexecStreams.h"
#include "platform/AtomicFile.h"

namespace {

// A missing file, text that does not parse and a JSON value that is not an object all end in the
// empty object. The catch is needed because jsoncpp can throw while parsing, for example on
// nesting that is too deep.
Json::Value ReadObject(const std::string& path) {
  platform::InputFile file(path);
  std::stringstream text;
  if (file.is_open()) text << file.stream().rdbuf();
  const std::string content = text.str();
  Json::Value value;
  try {
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream stream(content);
    if (Json::parseFromStream(builder, stream, &value, &errors) && value.isObject()) return value;
  } catch (...) {
  }
  return Json::Value(Json::objectValue);
}

void WriteObject(const std::string& path, const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "\t";
  builder["commentStyle"] = "None";
  platform::ReplaceFileContent(path, Json::writeString(builder, value) + "\n");
}

// On a const object, operator[] returns null for a missing member instead of adding it, so a
// missing or non-integer member simply does not match.
bool HoldsInt(const Json::Value& object, const char* name, int expected) {
  const Json::Value& member = object[name];
  return member.isInt() && member.asInt() == expected;
}

}  // namespace

CalendarDay LocalToday() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

bool MarkRunDay(const std::string& path, const CalendarDay& today) {
  const bool exists = std::filesystem::exists(path);
  Json::Value object = exists ? ReadObject(path) : Json::Value(Json::objectValue);
  // Only equality counts, so a clock set back to yesterday also makes a new day.
  if (exists && HoldsInt(object, "year", today.year) && HoldsInt(object, "month", today.month) &&
      HoldsInt(object, "day", today.day)) {
    return false;
  }
  object["year"] = today.year;
  object["month"] = today.month;
  object["day"] = today.day;
  WriteObject(path, object);
  return true;
}

void RecordVersion(const std::string& path, const std::string& version) {
  const bool exists = std::filesystem::exists(path);
  Json::Value object = exists ? ReadObject(path) : Json::Value(Json::objectValue);
  // On an object without "version" this adds a null member, which fails isString and is then
  // overwritten below.
  const Json::Value& stored = object["version"];
  if (exists && stored.isString() && stored.asString() == version) return;
  object["version"] = version;
  WriteObject(path, object);
}
