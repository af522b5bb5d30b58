/*
 * Stores a fog grid as a four-byte count followed by one byte per cell, and reads it back.
 * WriteFogFile and ReadFogFile convert between values and bytes in memory; SaveFogFile and
 * LoadFogFile wrap them with the disk access. Failures come back as false or an empty optional
 * with a text in error, while a count of zero is a valid, empty grid.
 */
#include "fog/FogFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <string_view>
#include <unistd.h>

#include "engine/io/Files.h"

namespace Vaskor {
namespace {
constexpr size_t kCountBytes = 4;

std::string Fail(const char* what, const std::string& path, int err) {
    return std::string(what) + " " + path + ": " + engine::Files::ErrnoText(err);
}
} // namespace

std::vector<uint8_t> WriteFogFile(std::span<const uint8_t> values) {
    const auto n = static_cast<uint32_t>(values.size());
    std::vector<uint8_t> bytes(kCountBytes + values.size());
    // Lowest byte first, whatever the host's byte order: 300 values give 2C 01 00 00.
    for (size_t i = 0; i < kCountBytes; ++i) bytes[i] = static_cast<uint8_t>(n >> (8 * i));
    if (!values.empty()) std::memcpy(bytes.data() + kCountBytes, values.data(), values.size());
    return bytes;
}

std::optional<std::vector<uint8_t>> ReadFogFile(std::span<const uint8_t> bytes, std::string& error) {
    if (bytes.size() < kCountBytes) {
        error = "the fog file has no count (" + std::to_string(bytes.size()) + " bytes)";
        return std::nullopt;
    }
    uint32_t raw = 0;
    for (size_t i = 0; i < kCountBytes; ++i) raw |= uint32_t(bytes[i]) << (8 * i);
    const auto count = static_cast<int32_t>(raw);
    if (count < 0) {
        error = "the fog file's count is negative (" + std::to_string(count) + ")";
        return std::nullopt;
    }
    const size_t present = bytes.size() - kCountBytes;
    // Only too few bytes are an error. Extra ones are ignored, because saving 10 values over a
    // file of 100 leaves 90 old ones behind them.
    if (static_cast<size_t>(count) > present) {
        error = "the fog file is cut short: its count is " + std::to_string(count) + " but only " +
                std::to_string(present) + " bytes follow";
        return std::nullopt;
    }
    return std::vector<uint8_t>(bytes.begin() + kCountBytes, bytes.begin() + kCountBytes + count);
}

bool SaveFogFile(const std::string& path, std::span<const uint8_t> values, std::string& error) {
    // The reader takes the count as a signed 32-bit number, so a larger one could not be read
    // back.
    if (values.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        error = "cannot write " + path + ": " + std::to_string(values.size()) + " cells do not fit its count";
        return false;
    }
    const std::vector<uint8_t> bytes = WriteFogFile(values);
    // No O_TRUNC: the file is overwritten from its start and keeps whatever lies past the new grid.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = Fail("cannot open", path, errno);
        return false;
    }
    const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!engine::Files::WriteFully(fd, view) || ::fsync(fd) != 0) {
        // Kept before close, which may overwrite errno.
        const int err = errno;
        ::close(fd);
        error = Fail("cannot write", path, err);
        return false;
    }
    // Some file systems report a failed write only at close.
    if (::close(fd) != 0) {
        error = Fail("cannot write", path, errno);
        return false;
    }
    return true;
}

std::optional<std::vector<uint8_t>> LoadFogFile(const std::string& path, bool& missing, std::string& error) {
    std::string bytes;
    if (!engine::Files::ReadAll(path, bytes, error, &missing)) {
        // A missing file is told apart from a failed read by the flag and an empty error.
        if (missing) error.clear();
        return std::nullopt;
    }
    auto values = ReadFogFile(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), error);
    if (!values) error = path + ": " + error;
    return values;
}

} // namespace Vaskor
