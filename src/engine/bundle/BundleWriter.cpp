/*
 * Collects asset entries in memory, compresses them as they are added, and lays them out as one
 * file image: header, table of contents, data. Both Add forms and AddBytecode end in AddEntry,
 * which finishes its checks before storing anything, so a refused entry leaves the writer
 * unchanged. ToBytes does not alter the writer and can be called repeatedly; Write hands its
 * result to WriteBytes, which puts the file in place by renaming.
 */
#include "engine/bundle/BundleWriter.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

namespace engine {
namespace {
namespace bf = bundle_format;

// Writes the lowest byte first whatever the host's byte order: 0x0102 with width 2 becomes 02 01.
// Higher bits are dropped without an error, so the value has to fit the width.
void PutUInt(std::vector<uint8_t>& out, uint64_t value, size_t width) {
    for (size_t i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The length takes two bytes, which is enough because each string written has passed CheckName and
// its 0xFFFF limit.
void PutString(std::vector<uint8_t>& out, const std::string& text) {
    PutUInt(out, text.size(), 2);
    out.insert(out.end(), text.begin(), text.end());
}

// Accepts an empty name, which a bundle may have; callers that need a non-empty one test for that
// themselves. Length is checked first, and that message quotes just the first 80 bytes.
void CheckName(const std::string& name, const char* what) {
    if (name.size() > bf::kMaxNameLength)
        throw std::invalid_argument(std::string(what) + " longer than " + std::to_string(bf::kMaxNameLength) +
                                    " bytes: " + name.substr(0, 80) + "...");
    if (!bf::IsCleanUtf8(name))
        throw std::invalid_argument(std::string(what) + " is not valid UTF-8 or contains a NUL byte");
}

std::string ErrnoText() { return std::strerror(errno); }
} // namespace

BundleWriter::BundleWriter(std::string bundleName) : mBundleName(std::move(bundleName)) {
    CheckName(mBundleName, "bundle name");
}

void BundleWriter::SetDependencies(std::vector<std::string> dependencies) {
    // The count is stored in two bytes. All checks come before the move at the end, so a throw
    // keeps the previous list.
    if (dependencies.size() > 0xFFFF) throw std::invalid_argument("bundle " + mBundleName + ": too many dependencies");
    for (const auto& dep : dependencies) {
        if (dep.empty()) throw std::invalid_argument("bundle " + mBundleName + ": empty dependency name");
        CheckName(dep, "dependency name");
    }
    tDependencies = std::move(dependencies);
}

void BundleWriter::Add(const std::string& name, AssetType type, std::string_view bytes, Compression compression) {
    Add(name, type, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), compression);
}

// The flag is not part of the duplicate key, so one name cannot hold both a plain text entry and a
// bytecode entry.
void BundleWriter::AddBytecode(const std::string& name, std::string_view bytes, Compression compression) {
    AddEntry(name, AssetType::Text, bf::kEntryBytecode,
             std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), compression);
}

void BundleWriter::Add(const std::string& name, AssetType type, std::span<const uint8_t> bytes,
                       Compression compression) {
    AddEntry(name, type, 0, bytes, compression);
}

void BundleWriter::AddEntry(const std::string& name, AssetType type, uint8_t flags, std::span<const uint8_t> bytes,
                            Compression compression) {
    if (name.empty()) throw std::invalid_argument("bundle " + mBundleName + ": empty asset name");
    CheckName(name, "asset name");
    if (bytes.size() > bf::kMaxRawSize)
        throw std::invalid_argument("bundle " + mBundleName + ": asset " + name + " is too large");
    // A name may be used once per type: an image gives a texture entry and a sprite entry of its path.
    std::string key = name + '\0' + static_cast<char>(type);
    // CheckName has ruled out NUL in names, so the separator makes each name and type pair a
    // distinct key.
    if (tNames.count(key))
        throw std::invalid_argument("bundle " + mBundleName + ": asset " + name + " added twice as " +
                                    std::string(AssetTypeName(type)));

    Entry entry{name, type, flags, bytes.size(), {}};
    if (compression != Compression::None) {
        // compressBound gives the worst-case size for the buffer; compress2 then overwrites
        // packedSize with the length really used, hence the resize below.
        uLongf packedSize = compressBound(static_cast<uLong>(bytes.size()));
        std::vector<uint8_t> packed(packedSize);
        int rc =
            compress2(packed.data(), &packedSize, bytes.data(), static_cast<uLong>(bytes.size()), Z_BEST_COMPRESSION);
        if (rc != Z_OK) throw std::runtime_error("bundle " + mBundleName + ": cannot compress " + name);
        packed.resize(packedSize);
        // Auto keeps the packed form only if it is strictly smaller. An empty entry still packs to
        // a few bytes of zlib framing, so Auto stores it raw, while Zlib stores the packed form
        // regardless.
        if (compression == Compression::Zlib || packed.size() < bytes.size()) {
            entry.flags |= bf::kEntryZlib;
            entry.stored = std::move(packed);
        }
    }
    if (!(entry.flags & bf::kEntryZlib)) entry.stored.assign(bytes.begin(), bytes.end());
    tNames.insert(std::move(key));
    tEntries.push_back(std::move(entry));
}

// The table of contents is built first because the header in front of it carries its size and
// checksum.
std::vector<uint8_t> BundleWriter::ToBytes() const {
    std::vector<uint8_t> toc;
    PutString(toc, mBundleName);
    PutUInt(toc, tDependencies.size(), 2);
    for (const auto& dep : tDependencies) PutString(toc, dep);
    // Offsets count from the start of the data area, not of the file, and entries follow each
    // other without padding: stored sizes 100 and 40 give offsets 0 and 100.
    uint64_t offset = 0;
    for (const auto& entry : tEntries) {
        PutString(toc, entry.name);
        PutUInt(toc, static_cast<uint8_t>(entry.type), 1);
        PutUInt(toc, entry.flags, 1);
        PutUInt(toc, 0, 2);
        PutUInt(toc, offset, 8);
        PutUInt(toc, entry.stored.size(), 8);
        PutUInt(toc, entry.rawSize, 8);
        // The hash covers the bytes as stored, so a compressed entry can be checked before it is
        // inflated.
        PutUInt(toc, bf::EntryHash(entry.stored.data(), entry.stored.size()), 8);
        offset += entry.stored.size();
    }
    if (toc.size() > 0xFFFFFFFFu) throw std::runtime_error("bundle " + mBundleName + ": table of contents too large");

    std::vector<uint8_t> out;
    out.reserve(bf::kHeaderSize + toc.size() + offset);
    // The header fields add up to kHeaderSize: 4 + 2 + 2 + 4 + 4 + 4 + 4 = 24. A change to one of
    // them has to keep that sum.
    out.insert(out.end(), bf::kMagic, bf::kMagic + sizeof bf::kMagic);
    PutUInt(out, bf::kVersion, 2);
    PutUInt(out, 0, 2);
    PutUInt(out, tEntries.size(), 4);
    PutUInt(out, toc.size(), 4);
    // This checksum covers the table of contents alone; the data is covered by the hash of each
    // entry.
    PutUInt(out, static_cast<uint32_t>(crc32_z(0L, toc.data(), toc.size())), 4);
    PutUInt(out, 0, 4);
    out.insert(out.end(), toc.begin(), toc.end());
    for (const auto& entry : tEntries) out.insert(out.end(), entry.stored.begin(), entry.stored.end());
    return out;
}

void BundleWriter::Write(const std::string& path) const { WriteBytes(path, ToBytes()); }

// Until the final rename the target is untouched, so a failure leaves an earlier file as it was.
// Folders created on the way stay behind.
void BundleWriter::WriteBytes(const std::string& path, std::span<const uint8_t> bytes) {
    namespace fs = std::filesystem;
    fs::path target(path);
    std::error_code ec;
    if (target.has_parent_path()) {
        fs::create_directories(target.parent_path(), ec);
        if (ec)
            throw std::runtime_error("cannot create folder " + target.parent_path().string() + " for bundle " + path +
                                     ": " + ec.message());
    }
    // Unique per process and call, so parallel writers in one folder never share a temporary file.
    static std::atomic<unsigned> counter{0};
    std::string temp = path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot write bundle " + path + ": " + ErrnoText());
    size_t done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than asked, so the loop resumes at done. An interrupted call
        // is retried, and a result of zero counts as failure, since retrying it could loop
        // forever.
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Taken before close and unlink, either of which may overwrite errno.
            std::string problem = ErrnoText();
            ::close(fd);
            ::unlink(temp.c_str());
            throw std::runtime_error("cannot write bundle " + path + ": " + problem);
        }
        done += static_cast<size_t>(n);
    }
    // Flushing before the rename keeps a crash from leaving the final name on a file whose data
    // never reached the disk.
    bool synced = ::fsync(fd) == 0;
    std::string problem = synced ? "" : ErrnoText();
    // close runs in either case because it is the left operand, and it can report a late write
    // error. If fsync failed first, its message is kept.
    if (::close(fd) != 0 && synced) synced = false, problem = ErrnoText();
    if (!synced) {
        ::unlink(temp.c_str());
        throw std::runtime_error("cannot write bundle " + path + ": " + problem);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        problem = ErrnoText();
        ::unlink(temp.c_str());
        throw std::runtime_error("cannot write bundle " + path + ": " + problem);
    }
}

} // namespace engine
