// Card folders for the benchmarks, written byte by byte as a recorder
// leaves them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace benchcard {

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
// A card folder of `count` ADPCM2 recordings with titles, readings and
// dates (May 2024, the day following the number).
void MakeFolder(const std::string& folder, int count);

}  // namespace benchcard
