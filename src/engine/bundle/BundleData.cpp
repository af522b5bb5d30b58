#include "engine/bundle/BundleData.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace engine {
namespace {
namespace bf = bundle_format;
constexpr uint32_t kAmbiguous = std::numeric_limits<uint32_t>::max();
// Fuzzing builds accept any checksum so mutated tables of contents get past the CRC to the parser.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
constexpr bool kIgnoreChecksums = true;
#else
constexpr bool kIgnoreChecksums = false;
#endif

// Bounds-checked little-endian reads over the table of contents; the first failure sticks.
class Cursor {
public:
    Cursor(const uint8_t* data, size_t size) : mData(data), mLeft(size) {}
    bool Ok() const { return bOk; }
    size_t Left() const { return mLeft; }

    uint64_t ReadUInt(size_t width) {
        if (!Need(width)) return 0;
        uint64_t value = 0;
        for (size_t i = 0; i < width; ++i) value |= uint64_t(mData[i]) << (8 * i);
        Skip(width);
        return value;
    }
    bool ReadString(std::string& out) {
        size_t length = static_cast<size_t>(ReadUInt(2));
        if (!Need(length)) return false;
        out.assign(reinterpret_cast<const char*>(mData), length);
        Skip(length);
        return true;
    }

private:
    bool Need(size_t n) {
        if (!bOk || n > mLeft) bOk = false;
        return bOk;
    }
    void Skip(size_t n) {
        mData += n;
        mLeft -= n;
    }
    const uint8_t* mData;
    size_t mLeft;
    bool bOk = true;
};

uint32_t ReadLE32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t ReadLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

bool Fail(std::string* error, const std::string& source, const std::string& problem) {
    if (error) *error = "cannot open bundle " + source + ": " + problem;
    return false;
}

std::string Quoted(const std::string& name) {
    // Hostile names can be long; a message only needs enough to find the entry.
    return "'" + (name.size() > 200 ? name.substr(0, 200) + "..." : name) + "'";
}

std::string FileNameOf(const std::string& name) {
    size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}
} // namespace

std::shared_ptr<const BundleData> BundleData::ReadFile(const std::string& path, std::string* error) {
    auto fail = [&](const std::string& problem) {
        Fail(error, path, problem);
        return nullptr;
    };
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(std::strerror(errno));
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return fail("not a regular file");
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            std::string problem = n < 0 ? std::string(std::strerror(errno)) : "file shrank while being read";
            ::close(fd);
            return fail(problem);
        }
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    return Parse(std::move(bytes), path, error);
}

std::shared_ptr<const BundleData> BundleData::Parse(std::vector<uint8_t> bytes, const std::string& source,
                                                    std::string* error) {
    auto fail = [&](const std::string& problem) {
        Fail(error, source, problem);
        return nullptr;
    };
    const size_t fileSize = bytes.size();
    if (fileSize < bf::kHeaderSize || std::memcmp(bytes.data(), bf::kMagic, sizeof bf::kMagic) != 0) {
        if (fileSize >= sizeof bf::kMagic && std::memcmp(bytes.data(), bf::kMagic, sizeof bf::kMagic) == 0)
            return fail("truncated header (" + std::to_string(fileSize) + " bytes)");
        return fail("not a bundle file (bad magic)");
    }
    const uint8_t* header = bytes.data();
    uint16_t version = ReadLE16(header + 4);
    uint16_t flags = ReadLE16(header + 6);
    uint32_t entryCount = ReadLE32(header + 8);
    uint32_t tocSize = ReadLE32(header + 12);
    uint32_t tocCrc = ReadLE32(header + 16);
    if (version != bf::kVersion) return fail("unsupported format version " + std::to_string(version));
    if (flags != 0) return fail("unknown header flags " + std::to_string(flags));
    if (ReadLE32(header + 20) != 0) return fail("reserved header field is not zero");
    if (tocSize > fileSize - bf::kHeaderSize)
        return fail("truncated: table of contents needs " + std::to_string(tocSize) + " bytes, " +
                    std::to_string(fileSize - bf::kHeaderSize) + " present");
    const uint8_t* toc = header + bf::kHeaderSize;
    if (static_cast<uint32_t>(crc32(0L, toc, tocSize)) != tocCrc && !kIgnoreChecksums)
        return fail("table of contents CRC-32 mismatch");
    // Each entry takes at least kMinEntrySize bytes: bounds the count before anything is reserved.
    if (uint64_t(entryCount) * bf::kMinEntrySize > tocSize)
        return fail("entry count " + std::to_string(entryCount) + " does not fit the table of contents");

    std::shared_ptr<BundleData> data(new BundleData());
    data->mSource = source;
    data->mDataStart = bf::kHeaderSize + tocSize;
    const uint64_t dataSize = fileSize - data->mDataStart;

    Cursor cursor(toc, tocSize);
    if (!cursor.ReadString(data->mBundleName)) return fail("table of contents ends inside the bundle name");
    if (!bf::IsCleanUtf8(data->mBundleName)) return fail("bundle name is not valid UTF-8");
    uint64_t depCount = cursor.ReadUInt(2);
    if (!cursor.Ok() || depCount * 2 > cursor.Left()) return fail("dependency count does not fit the table of contents");
    data->tDependencies.resize(static_cast<size_t>(depCount));
    for (auto& dep : data->tDependencies) {
        if (!cursor.ReadString(dep)) return fail("table of contents ends inside a dependency name");
        if (dep.empty() || !bf::IsCleanUtf8(dep)) return fail("invalid dependency name " + Quoted(dep));
    }

    data->tEntries.resize(entryCount);
    data->tByName.reserve(entryCount);
    for (uint32_t i = 0; i < entryCount; ++i) {
        BundleEntry& entry = data->tEntries[i];
        std::string where = "entry " + std::to_string(i);
        if (!cursor.ReadString(entry.name)) return fail("table of contents ends inside " + where);
        if (entry.name.empty()) return fail(where + " has an empty name");
        if (!bf::IsCleanUtf8(entry.name)) return fail(where + " has a name that is not valid UTF-8");
        where += " " + Quoted(entry.name);
        uint8_t type = static_cast<uint8_t>(cursor.ReadUInt(1));
        entry.flags = static_cast<uint8_t>(cursor.ReadUInt(1));
        uint64_t reserved = cursor.ReadUInt(2);
        entry.offset = cursor.ReadUInt(8);
        entry.storedSize = cursor.ReadUInt(8);
        entry.rawSize = cursor.ReadUInt(8);
        entry.crc32 = static_cast<uint32_t>(cursor.ReadUInt(4));
        if (!cursor.Ok()) return fail("table of contents ends inside " + where);
        auto knownType = AssetTypeFromByte(type);
        if (!knownType) return fail(where + " has unknown asset type " + std::to_string(type));
        entry.type = *knownType;
        if ((entry.flags & ~bf::kKnownEntryFlags) != 0 || reserved != 0)
            return fail(where + " has unknown flags");
        if (entry.offset > dataSize || entry.storedSize > dataSize - entry.offset)
            return fail(where + " lies past the end of the file (truncated?)");
        if (entry.IsCompressed()) {
            if (entry.rawSize > bf::kMaxRawSize || entry.rawSize > entry.storedSize * bf::kMaxInflateRatio + 64)
                return fail(where + " claims an impossible raw size " + std::to_string(entry.rawSize));
        } else if (entry.rawSize != entry.storedSize) {
            return fail(where + " is stored uncompressed but its sizes differ");
        }
        if (!data->tByName.emplace(entry.name, i).second) return fail("duplicate " + where);
    }
    if (cursor.Left() != 0) return fail(std::to_string(cursor.Left()) + " unused bytes at the end of the table of contents");

    // Entries must not share bytes: the writer never does that, so it means corruption.
    std::vector<uint32_t> order(entryCount);
    for (uint32_t i = 0; i < entryCount; ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](uint32_t a, uint32_t b) { return data->tEntries[a].offset < data->tEntries[b].offset; });
    for (size_t k = 1; k < order.size(); ++k) {
        const BundleEntry& prev = data->tEntries[order[k - 1]];
        const BundleEntry& next = data->tEntries[order[k]];
        if (prev.storedSize > 0 && next.storedSize > 0 && prev.offset + prev.storedSize > next.offset)
            return fail("entries " + Quoted(prev.name) + " and " + Quoted(next.name) + " overlap");
    }

    for (uint32_t i = 0; i < entryCount; ++i) {
        auto [it, inserted] = data->tByFileName.emplace(FileNameOf(data->tEntries[i].name), i);
        if (!inserted) it->second = kAmbiguous;
    }
    data->tBytes = std::move(bytes);
    return data;
}

std::optional<size_t> BundleData::Find(const std::string& name) const {
    if (auto it = tByName.find(name); it != tByName.end()) return it->second;
    if (auto it = tByFileName.find(name); it != tByFileName.end() && it->second != kAmbiguous) return it->second;
    return std::nullopt;
}

bool BundleData::Extract(size_t index, std::string& out, std::string* error) const {
    const BundleEntry& entry = tEntries.at(index);
    auto fail = [&](const std::string& problem) {
        if (error) *error = "bundle " + mSource + ": asset " + Quoted(entry.name) + " " + problem;
        return false;
    };
    const uint8_t* stored = tBytes.data() + mDataStart + entry.offset;
    out.resize(static_cast<size_t>(entry.rawSize));
    auto* raw = reinterpret_cast<Bytef*>(out.data());
    if (entry.IsCompressed()) {
        uLongf rawLength = static_cast<uLongf>(entry.rawSize);
        uLong storedLength = static_cast<uLong>(entry.storedSize);
        // zlib wants a non-null output pointer even for empty output.
        Bytef dummy = 0;
        int rc = uncompress2(entry.rawSize ? raw : &dummy, &rawLength, stored, &storedLength);
        if (rc != Z_OK) {
            out.clear();
            if (rc == Z_BUF_ERROR && rawLength == entry.rawSize && storedLength < entry.storedSize)
                return fail("inflates to more than its recorded size " + std::to_string(entry.rawSize));
            return fail(rc == Z_DATA_ERROR  ? "cannot be inflated (corrupt data)"
                        : rc == Z_BUF_ERROR ? "cannot be inflated (compressed data cut short)"
                                            : "cannot be inflated (zlib error " + std::to_string(rc) + ")");
        }
        if (rawLength != entry.rawSize) {
            out.clear();
            return fail("inflates to " + std::to_string(rawLength) + " bytes, " + std::to_string(entry.rawSize) +
                        " recorded");
        }
        if (storedLength != entry.storedSize) {
            out.clear();
            return fail("has data after its compressed stream");
        }
    } else if (entry.rawSize) {
        std::memcpy(raw, stored, static_cast<size_t>(entry.rawSize));
    }
    if (static_cast<uint32_t>(crc32_z(0L, raw, static_cast<size_t>(entry.rawSize))) != entry.crc32 && !kIgnoreChecksums) {
        out.clear();
        return fail("is corrupt (CRC-32 mismatch)");
    }
    return true;
}

} // namespace engine
