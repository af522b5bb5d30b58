#include "engine/bundle/BundleData.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include <unistd.h>
#include <xxhash.h>
#include <zlib.h>

#include "engine/io/Files.h"

namespace engine {
namespace {
namespace bf = bundle_format;
constexpr uint32_t kAmbiguous = std::numeric_limits<uint32_t>::max();
constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
// Files up to this size are read whole in one call; larger ones header and table first.
constexpr uint64_t kWholeReadSize = 256 * 1024;
// What a larger file's first read takes: the header and, for most bundles, the whole table of contents.
constexpr size_t kFirstReadSize = 4096;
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

    // Reserves n bytes for the unchecked reads that follow; false (and sticky) when fewer are left.
    bool Need(size_t n) {
        if (!bOk || n > mLeft) bOk = false;
        return bOk;
    }
    template <size_t kWidth>
    uint64_t ReadUInt() {
        if (!Need(kWidth)) return 0;
        return Take<kWidth>();
    }
    // After Need: a fixed width is a single load once the loop is unrolled.
    template <size_t kWidth>
    uint64_t Take() {
        uint64_t value = 0;
        for (size_t i = 0; i < kWidth; ++i) value |= uint64_t(mData[i]) << (8 * i);
        Skip(kWidth);
        return value;
    }
    bool ReadString(std::string& out) {
        std::string_view view;
        if (!ReadView(view)) return false;
        out.assign(view);
        return true;
    }
    bool ReadView(std::string_view& out) {
        size_t length = static_cast<size_t>(ReadUInt<2>());
        if (!Need(length)) return false;
        out = {reinterpret_cast<const char*>(mData), length};
        Skip(length);
        return true;
    }

private:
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

std::string Quoted(std::string_view name) {
    // Hostile names can be long; a message only needs enough to find the entry.
    return "'" + (name.size() > 200 ? std::string(name.substr(0, 200)) + "..." : std::string(name)) + "'";
}

std::string_view FileNameOf(std::string_view name) {
    size_t slash = name.rfind('/');
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

size_t NameHash(std::string_view name) { return static_cast<size_t>(XXH3_64bits(name.data(), name.size())); }
} // namespace

namespace {
// The header's fields, checked against the size of the whole file.
struct Header {
    uint32_t entryCount = 0;
    uint32_t tocSize = 0;
    uint32_t tocCrc = 0;
};

// `available` bytes of the file's start (at most the header) against the file's size; the problem or none.
std::optional<std::string> CheckHeader(const uint8_t* bytes, size_t available, uint64_t fileSize, Header& out) {
    const bool magicOk = available >= sizeof bf::kMagic && std::memcmp(bytes, bf::kMagic, sizeof bf::kMagic) == 0;
    if (fileSize < bf::kHeaderSize || !magicOk) {
        if (magicOk) return "truncated header (" + std::to_string(fileSize) + " bytes)";
        return std::string("not a bundle file (bad magic)");
    }
    uint16_t version = ReadLE16(bytes + 4);
    uint16_t flags = ReadLE16(bytes + 6);
    out.entryCount = ReadLE32(bytes + 8);
    out.tocSize = ReadLE32(bytes + 12);
    out.tocCrc = ReadLE32(bytes + 16);
    if (version == 1)
        return std::string("format version 1 is no longer read (its entries carry CRC-32 checksums); pack the "
                           "content again");
    if (version != bf::kVersion) return "unsupported format version " + std::to_string(version);
    if (flags != 0) return "unknown header flags " + std::to_string(flags);
    if (ReadLE32(bytes + 20) != 0) return std::string("reserved header field is not zero");
    if (out.tocSize > fileSize - bf::kHeaderSize)
        return "truncated: table of contents needs " + std::to_string(out.tocSize) + " bytes, " +
               std::to_string(fileSize - bf::kHeaderSize) + " present";
    if (bf::kHeaderSize + uint64_t(out.tocSize) > bf::kMaxReadSize)
        return "table of contents of " + std::to_string(out.tocSize) + " bytes is larger than a bundle may be";
    return std::nullopt;
}

// Reads exactly `size` bytes at `offset`; the problem or none.
std::optional<std::string> ReadAt(int fd, uint8_t* out, size_t size, uint64_t offset) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::pread(fd, out + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::string(std::strerror(errno));
        if (n == 0) return std::string("file shrank while being read");
        done += static_cast<size_t>(n);
    }
    return std::nullopt;
}

// Closes the descriptor on every path out.
struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};
} // namespace

std::shared_ptr<const BundleData> BundleData::ReadFile(const std::string& path, std::string* error, bool* missing) {
    auto fail = [&](const std::string& problem) {
        Fail(error, path, problem);
        return nullptr;
    };
    // A FIFO or device in place of a bundle is refused without waiting on it.
    uint64_t fileSize = 0;
    std::string reason;
    FdCloser file{Files::OpenRegular(path, fileSize, reason, missing)};
    if (file.fd < 0) return fail(reason);
    try {
        if (fileSize <= kWholeReadSize) {
            // A small file (script bundles are) in one read: the checks below run on the bytes read,
            // and the data is served from the same buffer.
            const size_t size = static_cast<size_t>(fileSize);
            std::unique_ptr<uint8_t[]> whole(new uint8_t[size ? size : 1]);
            if (auto problem = ReadAt(file.fd, whole.get(), size, 0)) return fail(*problem);
            std::shared_ptr<BundleData> data;
            if (auto problem = Index(whole.get(), size, path, data)) return fail(*problem);
            data->tArea = std::move(whole);
            data->mData = data->tArea.get() + data->mDataStart;
            return data;
        }
        // Header and table of contents first, each checked against the file's size, so the data is
        // read only for a file that can be a bundle, and only as far as its entries reach. One read
        // of the first block usually brings both.
        uint8_t first[kFirstReadSize];
        const size_t firstBytes = static_cast<size_t>(std::min<uint64_t>(fileSize, kFirstReadSize));
        if (auto problem = ReadAt(file.fd, first, firstBytes, 0)) return fail(*problem);
        Header fields;
        if (auto problem = CheckHeader(first, firstBytes, fileSize, fields)) return fail(*problem);

        std::shared_ptr<BundleData> data(new BundleData());
        data->mSource = path;
        // Kept: the entries' names are views into it.
        const size_t tocEnd = bf::kHeaderSize + size_t(fields.tocSize);
        data->tToc.reset(new uint8_t[fields.tocSize ? fields.tocSize : 1]);
        const size_t have = std::min(firstBytes, tocEnd) - bf::kHeaderSize;
        std::memcpy(data->tToc.get(), first + bf::kHeaderSize, have);
        if (auto problem = ReadAt(file.fd, data->tToc.get() + have, fields.tocSize - have, bf::kHeaderSize + have))
            return fail(*problem);
        uint64_t usedEnd = 0;
        if (auto problem =
                data->ParseTable(fields.entryCount, fields.tocSize, fields.tocCrc, data->tToc.get(), fileSize, usedEnd))
            return fail(*problem);
        // One buffer of exactly the data the entries reach, filled by the reads themselves: zero-filling
        // it first would touch every page twice. What the first read brought of it is copied.
        const size_t areaSize = static_cast<size_t>(usedEnd);
        data->tArea.reset(new uint8_t[areaSize ? areaSize : 1]);
        const size_t already = tocEnd < firstBytes ? std::min(firstBytes - tocEnd, areaSize) : 0;
        if (already) std::memcpy(data->tArea.get(), first + tocEnd, already);
        if (auto problem = ReadAt(file.fd, data->tArea.get() + already, areaSize - already, tocEnd + already))
            return fail(*problem);
        data->mData = data->tArea.get();
        return data;
    } catch (const std::bad_alloc&) {
        return fail("not enough memory to read it (" + std::to_string(fileSize) + " bytes)");
    } catch (const std::length_error&) {
        return fail("not enough memory to read it (" + std::to_string(fileSize) + " bytes)");
    }
}

std::shared_ptr<const BundleData> BundleData::Parse(std::vector<uint8_t> bytes, const std::string& source,
                                                    std::string* error) {
    auto fail = [&](const std::string& problem) {
        Fail(error, source, problem);
        return nullptr;
    };
    const size_t fileSize = bytes.size();
    try {
        std::shared_ptr<BundleData> data;
        if (auto problem = Index(bytes.data(), fileSize, source, data)) return fail(*problem);
        data->tBytes = std::move(bytes);
        data->mData = data->tBytes.data() + data->mDataStart;
        return data;
    } catch (const std::bad_alloc&) {
        return fail("not enough memory to index it (" + std::to_string(fileSize) + " bytes)");
    }
}

std::optional<std::string> BundleData::Index(const uint8_t* bytes, size_t size, const std::string& source,
                                             std::shared_ptr<BundleData>& out) {
    Header fields;
    if (auto problem = CheckHeader(bytes, std::min(size, bf::kHeaderSize), size, fields)) return problem;
    std::shared_ptr<BundleData> data(new BundleData());
    data->mSource = source;
    uint64_t usedEnd = 0;
    if (auto problem =
            data->ParseTable(fields.entryCount, fields.tocSize, fields.tocCrc, bytes + bf::kHeaderSize, size, usedEnd))
        return problem;
    out = std::move(data);
    return std::nullopt;
}

std::optional<std::string> BundleData::ParseTable(uint32_t entryCount, uint32_t tocSize, uint32_t tocCrc,
                                                  const uint8_t* toc, uint64_t fileSize, uint64_t& usedEnd) {
    if (static_cast<uint32_t>(crc32_z(0L, toc, tocSize)) != tocCrc && !kIgnoreChecksums)
        return std::string("table of contents CRC-32 mismatch");
    // Each entry takes at least kMinEntrySize bytes: bounds the count before anything is reserved.
    if (uint64_t(entryCount) * bf::kMinEntrySize > tocSize)
        return "entry count " + std::to_string(entryCount) + " does not fit the table of contents";

    mDataStart = bf::kHeaderSize + tocSize;
    const uint64_t dataSize = fileSize - mDataStart;

    Cursor cursor(toc, tocSize);
    if (!cursor.ReadString(mBundleName)) return std::string("table of contents ends inside the bundle name");
    if (!bf::IsCleanUtf8(mBundleName)) return std::string("bundle name is not valid UTF-8");
    uint64_t depCount = cursor.ReadUInt<2>();
    if (!cursor.Ok() || depCount * 2 > cursor.Left())
        return std::string("dependency count does not fit the table of contents");
    tDependencies.resize(static_cast<size_t>(depCount));
    for (auto& dep : tDependencies) {
        if (!cursor.ReadString(dep)) return std::string("table of contents ends inside a dependency name");
        if (dep.empty() || !bf::IsCleanUtf8(dep)) return "invalid dependency name " + Quoted(dep);
    }

    tEntries.resize(entryCount);
    // At most half full, so a miss ends after a probe or two.
    size_t slots = 1;
    while (slots < 2 * size_t(entryCount)) slots <<= 1;
    tNameSlots.assign(entryCount ? slots : 0, 0);
    tSameName.assign(entryCount, kNone);
    usedEnd = 0;
    // The packer writes entries in data order; only a table that is not needs sorting for the overlap check.
    bool inOrder = true;
    uint64_t lastEnd = 0;
    for (uint32_t i = 0; i < entryCount; ++i) {
        BundleEntry& entry = tEntries[i];
        // Built only for a message: most bundles have no problem to report.
        auto where = [&](bool named = true) {
            std::string text = "entry " + std::to_string(i);
            return named ? text + " " + Quoted(entry.name) : text;
        };
        std::string_view name;
        if (!cursor.ReadView(name)) return "table of contents ends inside " + where(false);
        if (name.empty()) return where(false) + " has an empty name";
        if (!bf::IsCleanUtf8(name)) return where(false) + " has a name that is not valid UTF-8";
        entry.name = name;
        constexpr size_t kFixed = bf::kMinEntrySize - 2; // everything after the name
        if (!cursor.Need(kFixed)) return "table of contents ends inside " + where();
        uint8_t type = static_cast<uint8_t>(cursor.Take<1>());
        entry.flags = static_cast<uint8_t>(cursor.Take<1>());
        uint64_t reserved = cursor.Take<2>();
        entry.offset = cursor.Take<8>();
        entry.storedSize = cursor.Take<8>();
        entry.rawSize = cursor.Take<8>();
        entry.hash = cursor.Take<8>();
        auto knownType = AssetTypeFromByte(type);
        if (!knownType) return where() + " has unknown asset type " + std::to_string(type);
        entry.type = *knownType;
        if ((entry.flags & ~bf::kKnownEntryFlags) != 0 || reserved != 0) return where() + " has unknown flags";
        if (entry.IsBytecode() && entry.type != AssetType::Text)
            return where() + " is marked as a script but is not text";
        if (entry.offset > dataSize || entry.storedSize > dataSize - entry.offset)
            return where() + " lies past the end of the file (truncated?)";
        if (entry.IsCompressed()) {
            if (entry.rawSize > bf::kMaxRawSize || entry.rawSize > entry.storedSize * bf::kMaxInflateRatio + 64)
                return where() + " claims an impossible raw size " + std::to_string(entry.rawSize);
        } else if (entry.rawSize != entry.storedSize) {
            return where() + " is stored uncompressed but its sizes differ";
        }
        if (!AddName(i)) return "duplicate " + where();
        const uint64_t end = entry.offset + entry.storedSize;
        if (entry.storedSize > 0) {
            if (entry.offset < lastEnd) inOrder = false;
            lastEnd = end;
        }
        usedEnd = std::max(usedEnd, end);
    }
    if (cursor.Left() != 0) return std::to_string(cursor.Left()) + " unused bytes at the end of the table of contents";
    // What an open keeps in memory; a file may be larger (bytes after the last entry are not read).
    if (mDataStart + usedEnd > bf::kMaxReadSize)
        return "its entries span " + std::to_string(mDataStart + usedEnd) + " bytes, more than the " +
               std::to_string(bf::kMaxReadSize) + " a bundle may hold";
    if (inOrder) return std::nullopt; // each non-empty entry starts at or after the end of the one before

    // Entries must not share bytes: the writer never does that, so it means corruption. Empty entries
    // hold no bytes and are left out, so they cannot stand between two entries that overlap.
    std::vector<uint32_t> order;
    order.reserve(entryCount);
    for (uint32_t i = 0; i < entryCount; ++i)
        if (tEntries[i].storedSize > 0) order.push_back(i);
    std::sort(order.begin(), order.end(),
              [&](uint32_t a, uint32_t b) { return tEntries[a].offset < tEntries[b].offset; });
    for (size_t k = 1; k < order.size(); ++k) {
        const BundleEntry& prev = tEntries[order[k - 1]];
        const BundleEntry& next = tEntries[order[k]];
        if (prev.offset + prev.storedSize > next.offset)
            return "entries " + Quoted(prev.name) + " and " + Quoted(next.name) + " overlap";
    }

    return std::nullopt;
}

// A name may come back with another type (an image's texture and its sprite): the entries of one
// name are chained in stored order, at most one per type, so a chain is short.
bool BundleData::AddName(uint32_t index) {
    const std::string_view name = tEntries[index].name;
    const size_t mask = tNameSlots.size() - 1;
    for (size_t i = NameHash(name) & mask;; i = (i + 1) & mask) {
        uint32_t& slot = tNameSlots[i];
        if (slot == 0) {
            slot = index + 1;
            return true;
        }
        if (tEntries[slot - 1].name != name) continue;
        uint32_t last = slot - 1;
        for (;;) {
            if (tEntries[last].type == tEntries[index].type) return false;
            if (tSameName[last] == kNone) break;
            last = tSameName[last];
        }
        tSameName[last] = index;
        return true;
    }
}

std::optional<size_t> BundleData::FindFullName(std::string_view name) const {
    if (tNameSlots.empty()) return std::nullopt;
    const size_t mask = tNameSlots.size() - 1;
    for (size_t i = NameHash(name) & mask;; i = (i + 1) & mask) {
        const uint32_t slot = tNameSlots[i];
        if (slot == 0) return std::nullopt;
        if (tEntries[slot - 1].name == name) return slot - 1;
    }
}

std::optional<size_t> BundleData::FindExact(std::string_view name, std::optional<AssetType> type) const {
    auto first = FindFullName(name);
    if (!first) return std::nullopt;
    return OfType(static_cast<uint32_t>(*first), type);
}

std::optional<size_t> BundleData::OfType(uint32_t first, std::optional<AssetType> type) const {
    if (!type) return first;
    for (uint32_t i = first; i != kNone; i = tSameName[i])
        if (tEntries[i].type == *type) return i;
    return std::nullopt;
}

std::optional<size_t> BundleData::Find(const std::string& name, std::optional<AssetType> type) const {
    if (auto first = FindFullName(name)) return OfType(static_cast<uint32_t>(*first), type);
    // Built on the first look-up by file name: scripts are always asked for by their full names.
    // Entries sharing one full name count once; two different full names make the file name ambiguous.
    std::call_once(mFileNamesOnce, [this] {
        tByFileName.reserve(tEntries.size());
        for (uint32_t i = 0; i < tEntries.size(); ++i) {
            auto [it, inserted] = tByFileName.emplace(FileNameOf(tEntries[i].name), i);
            if (!inserted && it->second != kAmbiguous && tEntries[it->second].name != tEntries[i].name)
                it->second = kAmbiguous;
        }
    });
    if (auto it = tByFileName.find(name); it != tByFileName.end() && it->second != kAmbiguous)
        return OfType(it->second, type);
    return std::nullopt;
}

bool BundleData::FailEntry(const BundleEntry& entry, const std::string& problem, std::string* error) const {
    if (error) *error = "bundle " + mSource + ": asset " + Quoted(entry.name) + " " + problem;
    return false;
}

bool BundleData::CheckHash(const BundleEntry& entry, std::string* error) const {
    if (bf::EntryHash(StoredBytes(entry), static_cast<size_t>(entry.storedSize)) != entry.hash && !kIgnoreChecksums)
        return FailEntry(entry, "is corrupt (checksum mismatch)", error);
    return true;
}

bool BundleData::View(size_t index, std::span<const uint8_t>& out, std::string* error) const {
    const BundleEntry& entry = tEntries.at(index);
    if (entry.IsCompressed()) return FailEntry(entry, "is compressed and has no stored view", error);
    if (!CheckHash(entry, error)) return false;
    out = {StoredBytes(entry), static_cast<size_t>(entry.storedSize)};
    return true;
}

bool BundleData::ExtractTo(size_t index, uint8_t* raw, std::string* error) const {
    const BundleEntry& entry = tEntries.at(index);
    // The stored bytes are checked before zlib ever sees them.
    if (!CheckHash(entry, error)) return false;
    const uint8_t* stored = StoredBytes(entry);
    if (!entry.IsCompressed()) {
        if (entry.rawSize) std::memcpy(raw, stored, static_cast<size_t>(entry.rawSize));
        return true;
    }
    uLongf rawLength = static_cast<uLongf>(entry.rawSize);
    uLong storedLength = static_cast<uLong>(entry.storedSize);
    // zlib wants a non-null output pointer even for empty output.
    Bytef dummy = 0;
    int rc = uncompress2(entry.rawSize ? raw : &dummy, &rawLength, stored, &storedLength);
    if (rc != Z_OK) {
        if (rc == Z_BUF_ERROR && rawLength == entry.rawSize && storedLength < entry.storedSize)
            return FailEntry(entry, "inflates to more than its recorded size " + std::to_string(entry.rawSize), error);
        return FailEntry(entry,
                         rc == Z_DATA_ERROR  ? "cannot be inflated (corrupt data)"
                         : rc == Z_BUF_ERROR ? "cannot be inflated (compressed data cut short)"
                                             : "cannot be inflated (zlib error " + std::to_string(rc) + ")",
                         error);
    }
    if (rawLength != entry.rawSize)
        return FailEntry(entry,
                         "inflates to " + std::to_string(rawLength) + " bytes, " + std::to_string(entry.rawSize) +
                             " recorded",
                         error);
    if (storedLength != entry.storedSize) return FailEntry(entry, "has data after its compressed stream", error);
    return true;
}

bool BundleData::Extract(size_t index, std::string& out, std::string* error) const {
    const BundleEntry& entry = tEntries.at(index);
    try {
        // Written by the extraction; resize_and_overwrite would spare the zero fill but needs C++23.
        out.resize(static_cast<size_t>(entry.rawSize));
    } catch (const std::bad_alloc&) {
        out.clear();
        return FailEntry(entry, "needs " + std::to_string(entry.rawSize) + " bytes, more than can be allocated", error);
    }
    if (!ExtractTo(index, reinterpret_cast<uint8_t*>(out.data()), error)) {
        out.clear();
        return false;
    }
    return true;
}

} // namespace engine
