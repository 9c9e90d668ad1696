// Version record of an executable: the ".qm_version" section that our own
// builds carry (see platform/VersionStamp.cpp), found through the ELF64
// section headers.
#include "FuntionImpl.h"

#include <elf.h>

#include <cstdio>
#include <cstring>
#include <istream>
#include <map>
#include <sstream>
#include <vector>

#include "platform/CloexecStreams.h"

namespace {

constexpr const char* kSectionName = ".qm_version";
constexpr std::uint64_t kMaxStampSize = 64 * 1024;
constexpr std::uint64_t kMaxNamesSize = 1024 * 1024;
constexpr std::uint64_t kMaxSections = 65536;

// Reads size bytes at offset, only when they lie inside the file.
bool ReadAt(std::istream& in, std::uint64_t fileSize, std::uint64_t offset, void* out, std::uint64_t size) {
  // Written as a subtraction because offset + size could wrap around in 64 bits. With fileSize 100
  // and offset 90, a size of 20 exceeds the 10 bytes left and is refused.
  if (offset > fileSize || size > fileSize - offset) return false;
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(static_cast<char*>(out), static_cast<std::streamsize>(size));
  return static_cast<bool>(in);
}

bool ReadHeader(std::istream& in, std::uint64_t fileSize, Elf64_Ehdr& header) {
  if (!ReadAt(in, fileSize, 0, &header, sizeof header)) return false;
  // The later reads copy bytes straight into Elf64 structs, so class, byte order and entry size
  // must match them exactly; e_shoff 0 means there is no section table.
  return std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_ident[EI_CLASS] == ELFCLASS64 &&
         header.e_ident[EI_DATA] == ELFDATA2LSB && header.e_shoff != 0 &&
         header.e_shentsize == sizeof(Elf64_Shdr);
}

// Section headers, with the extended numbering of very large files resolved.
bool ReadSections(std::istream& in, std::uint64_t fileSize, const Elf64_Ehdr& header,
                  std::vector<Elf64_Shdr>& sections, std::uint64_t& namesIndex) {
  Elf64_Shdr first{};
  if (!ReadAt(in, fileSize, header.e_shoff, &first, sizeof first)) return false;
  // A count too large for e_shnum is stored as 0 there, with the real one in sh_size of the first
  // header; likewise SHN_XINDEX sends the names index to sh_link.
  const std::uint64_t count = header.e_shnum != 0 ? header.e_shnum : first.sh_size;
  namesIndex = header.e_shstrndx != SHN_XINDEX ? header.e_shstrndx : first.sh_link;
  // Checked before the resize, and it lets the caller index sections[namesIndex] without a test of
  // its own.
  if (count == 0 || count > kMaxSections || namesIndex >= count) return false;
  sections.resize(count);
  return ReadAt(in, fileSize, header.e_shoff, sections.data(), count * sizeof(Elf64_Shdr));
}

bool ReadSectionData(std::istream& in, std::uint64_t fileSize, const Elf64_Shdr& section,
                     std::uint64_t limit, std::string& data) {
  if (section.sh_type == SHT_NOBITS || section.sh_size > limit) return false;
  data.assign(section.sh_size, '\0');
  return ReadAt(in, fileSize, section.sh_offset, data.data(), section.sh_size);
}

// The text of the version section; empty for a file without one.
std::string ReadStampSection(const std::string& path) {
  platform::InputFile file(path);
  std::istream& in = file.stream();
  if (!in) return {};
  const auto end = in.seekg(0, std::ios::end).tellg();
  if (end <= 0) return {};
  const auto fileSize = static_cast<std::uint64_t>(end);
  Elf64_Ehdr header{};
  std::vector<Elf64_Shdr> sections;
  std::uint64_t namesIndex = 0;
  std::string names;
  if (!ReadHeader(in, fileSize, header) || !ReadSections(in, fileSize, header, sections, namesIndex) ||
      !ReadSectionData(in, fileSize, sections[namesIndex], kMaxNamesSize, names)) {
    return {};
  }
  for (const Elf64_Shdr& section : sections) {
    // The offset check keeps the pointer inside names, and the string's own terminator stops
    // strcmp even when the table does not end in a zero byte.
    if (section.sh_name >= names.size() || std::strcmp(names.c_str() + section.sh_name, kSectionName) != 0) continue;
    std::string data;
    if (!ReadSectionData(in, fileSize, section, kMaxStampSize, data)) return {};
    return data.substr(0, data.find('\0'));
  }
  return {};
}

// Splits each line at its first '=', so "A=b=c" gives A the value "b=c". Lines without one are
// skipped and a repeated key keeps its last value.
std::map<std::string, std::string> ParseStamp(const std::string& text) {
  std::map<std::string, std::string> values;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return values;
}

}  // namespace

VersionStrings GetVersionStrings(const std::string& path) {
  // Must stay non-const: operator[] inserts an empty string for a missing key, which is also how a
  // file without the section yields four empty fields.
  auto values = ParseStamp(ReadStampSection(path));
  return {values["ProductName"], values["ProductVersion"], values["LegalCopyright"], values["FileDescription"]};
}

std::string GetFileVersionString(const std::string& path) {
  const std::string version = ParseStamp(ReadStampSection(path))["FileVersion"];
  int parts[4] = {0, 0, 0, 0};
  if (std::sscanf(version.c_str(), "%d.%d.%d.%d", &parts[0], &parts[1], &parts[2], &parts[3]) < 1) return {};
  char text[64];
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", parts[0], parts[1], parts[2], parts[3]);
  return text;
}
