#pragma once
// The saved fog grid ("fogvalue.dat"): a signed 32-bit little-endian count n, then n bytes, one per
// cell, row-major (255 full fog, 0 visible). A file is rewritten from its start without being
// shortened, so an older, longer file keeps bytes after 4 + n; reading goes by the count and ignores
// them.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Vaskor {

inline constexpr const char* kFogFileName = "fogvalue.dat";

// The file's bytes for a grid.
std::vector<uint8_t> WriteFogFile(std::span<const uint8_t> values);

// The grid a file holds, or none with `error` set when the count is missing, negative or larger than
// the bytes that follow it. Bytes past the count are ignored.
std::optional<std::vector<uint8_t>> ReadFogFile(std::span<const uint8_t> bytes, std::string& error);

// Writes the file at `path` from its start, creating it when missing and never truncating it; the bytes
// are flushed and the file closed. False with `error` naming the path and the reason.
bool SaveFogFile(const std::string& path, std::span<const uint8_t> values, std::string& error);

// Reads the file at `path`: none with `missing` set when there is no file, none with `error` when it
// cannot be read or does not hold a grid.
std::optional<std::vector<uint8_t>> LoadFogFile(const std::string& path, bool& missing, std::string& error);

} // namespace Vaskor
