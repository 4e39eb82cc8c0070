// A small reader of PE files for the tests: headers, sections, data directories and imports.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qktest {

struct PeSection {
  std::string name;
  std::uint32_t virtualAddress = 0, virtualSize = 0, rawOffset = 0, rawSize = 0, characteristics = 0;
};

struct PeImport {
  std::string dll;
  std::vector<std::string> functions;  // by name; "#n" for an ordinal
};

struct PeFile {
  std::uint16_t machine = 0;
  std::uint16_t characteristics = 0;
  std::uint32_t timeDateStamp = 0;
  std::uint16_t magic = 0;  // 0x10B PE32, 0x20B PE32+
  std::uint32_t entryPoint = 0;
  std::uint16_t subsystem = 0;
  std::uint16_t dllCharacteristics = 0;
  struct Directory {
    std::uint32_t rva = 0, size = 0;
  };
  std::vector<Directory> directories;
  std::vector<PeSection> sections;
  std::vector<PeImport> imports;
};

// Reads and checks a PE file; on failure returns false and says why in `error`.
bool ReadPeFile(const std::wstring &path, PeFile &pe, std::string &error);

}  // namespace qktest
