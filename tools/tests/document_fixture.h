// Documents for the tests of the converters and their callers.
#pragma once
#include <QFile>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

namespace doctest_fixture {

// A whole file's bytes; empty when it cannot be read.
inline std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return in ? std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) : std::string();
}

// The smallest whole compound file (the Word 97-2003 container): its
// header, one sector of the allocation table and one of the directory.
inline std::string CompoundFile() {
  std::string file(1536, '\xFF');
  file.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<char>(v >> (8 * i));
  };
  file[28] = '\xFE', file[29] = '\xFF', file[30] = 9, file[31] = 0;  // byte order, 512-byte sectors
  put32(44, 1);  // sectors of the allocation table
  put32(48, 1);  // first directory sector
  put32(76, 0);  // the allocation table's sector
  return file;
}

}  // namespace doctest_fixture
