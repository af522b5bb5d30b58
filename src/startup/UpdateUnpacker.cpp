/*
 * Unpacks a ZIP archive held in memory into a folder, one file for each call of Next, so the
 * caller can spread the work out. Next walks the entries in archive order, passes over refused
 * names, creates folders on the way and hands each file to WriteFile. That writes a temporary file
 * beside the target, renames it into place and records its path and SHA-256. The caller repeats
 * Next until it returns End or Failed.
 */
#include "startup/UpdateUnpacker.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/io/Files.h"
#include "engine/io/UpdateRecord.h"

namespace Vaskor {
namespace fs = std::filesystem;

namespace {

// Two lowercase digits a byte, high half first: 0xA3 becomes "a3", and a SHA-256 digest 64
// characters.
std::string Hex(const unsigned char* digest, unsigned length) {
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned i = 0; i < length; ++i) {
        hex.push_back(kHex[digest[i] >> 4]);
        hex.push_back(kHex[digest[i] & 15]);
    }
    return hex;
}

struct DigestFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
} // namespace

std::unique_ptr<UpdateUnpacker> UpdateUnpacker::Open(std::string bytes, std::string folder, std::string* error) {
    auto reader = engine::ZipReader::Open(std::move(bytes), error);
    if (!reader) return nullptr;
    std::unique_ptr<UpdateUnpacker> unpacker(new UpdateUnpacker());
    unpacker->mReader = std::move(reader);
    unpacker->mFolder = std::move(folder);
    return unpacker;
}

// Returns the name with "/" separators and without empty or "." segments, or an empty string when
// it is refused. "a\.\b//c.txt" becomes "a/b/c.txt"; "a/../b" is refused outright rather than
// resolved.
std::string UpdateUnpacker::SafeRelativePath(const std::string& name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\') return {};
    if (name.size() >= 2 && name[1] == ':') return {}; // a drive ("C:...")
    if (name.find('\0') != std::string::npos) return {};
    // Both separators count: an archive made elsewhere may use either.
    std::string relative;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        std::string segment = name.substr(start, end - start);
        if (segment == "..") return {};
        if (!segment.empty() && segment != ".") relative += (relative.empty() ? "" : "/") + segment;
        start = end + 1;
    }
    // Compared after the clean-up, so "./" in front of the update record's name does not get an
    // archive entry written over that record.
    if (relative.empty() || relative == engine::UpdateRecord::kFileName) return {};
    return relative;
}

UpdateUnpacker::Result UpdateUnpacker::Next(int64_t& curLen, std::string* error) {
    while (mNext < mReader->EntryCount()) {
        // Advanced before any work, so a call after a failure goes on with the following entry.
        const size_t index = mNext++;
        engine::ZipReader::Entry entry;
        std::string problem;
        if (!mReader->GetEntry(index, entry, &problem)) {
            if (error) *error = problem;
            return Result::Failed;
        }
        const std::string relative = SafeRelativePath(entry.name);
        if (relative.empty()) {
            if (!entry.name.empty()) ++nSkipped;
            continue;
        }
        // Folders do not end the call: one call may create several before it writes a file.
        if (entry.bDirectory) {
            std::error_code ec;
            fs::create_directories(fs::path(mFolder) / relative, ec);
            if (ec) {
                if (error) *error = entry.name + ": cannot create the folder: " + ec.message();
                return Result::Failed;
            }
            continue;
        }
        if (!WriteFile(index, relative, curLen, &problem)) {
            if (error) *error = entry.name + ": " + problem;
            return Result::Failed;
        }
        return Result::File;
    }
    return Result::End;
}

// The path must come from SafeRelativePath, and error must not be null, as it is written without a
// check.
bool UpdateUnpacker::WriteFile(size_t index, const std::string& relative, int64_t& curLen, std::string* error) {
    const fs::path target = fs::path(mFolder) / relative;
    // Archives list a folder's files together: its folders are made once, not asked for per file.
    if (target.parent_path() != mLastFolder) {
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        if (ec) {
            *error = "cannot create the folder " + target.parent_path().string() + ": " + ec.message();
            return false;
        }
        // Remembered only once creation succeeded, so a failed folder is tried again.
        mLastFolder = target.parent_path();
    }
    std::string problem;
    auto stream = mReader->OpenEntry(index, &problem);
    if (!stream) {
        *error = problem;
        return false;
    }
    // Being in the target's own folder keeps the later rename within one file system, where it
    // replaces the target in a single step.
    const std::string temp = target.string() + ".part";
    // O_TRUNC clears what an interrupted run left behind; O_NOFOLLOW makes the open fail if a
    // symbolic link sits at the temporary name.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = "cannot create " + temp + ": " + engine::Files::ErrnoText(errno);
        return false;
    }
    std::unique_ptr<EVP_MD_CTX, DigestFree> digest(EVP_MD_CTX_new());
    bool ok = digest && EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) == 1;
    // Read through the small buffer; written out in larger blocks, a system call per 1 KiB being most of
    // the cost of a file.
    constexpr size_t kWriteBlock = 64 * 1024;
    char buffer[kBufferSize];
    std::string pending;
    pending.reserve(kWriteBlock);
    auto flush = [&] {
        if (!engine::Files::WriteFully(fd, pending)) {
            *error = "cannot write " + temp + ": " + engine::Files::ErrnoText(errno);
            return false;
        }
        pending.clear();
        return true;
    };
    while (ok) {
        int64_t n = stream->Read(buffer, sizeof buffer);
        if (n < 0) {
            *error = stream->error();
            ok = false;
            break;
        }
        if (n == 0) break;
        // Counted when read, not when written, so a file that fails midway leaves its bytes in the
        // progress.
        curLen += n;
        EVP_DigestUpdate(digest.get(), buffer, static_cast<size_t>(n));
        pending.append(buffer, static_cast<size_t>(n));
        if (pending.size() >= kWriteBlock && !flush()) ok = false;
    }
    // Writes the tail shorter than a block; an empty file has none and is still created.
    if (ok && !pending.empty() && !flush()) ok = false;
    // A file already installed is replaced only by a new one that is on the disk: without the flush a
    // power loss right after the rename could leave neither.
    struct stat existing;
    if (ok && ::lstat(target.c_str(), &existing) == 0 && ::fsync(fd) != 0) {
        *error = "cannot flush " + temp + ": " + engine::Files::ErrnoText(errno);
        ok = false;
    }
    // Closed on failure as well, to release the descriptor, but an earlier error message is kept.
    if (::close(fd) != 0 && ok) {
        *error = "cannot write " + temp + ": " + engine::Files::ErrnoText(errno);
        ok = false;
    }
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
        *error = "cannot install " + target.string() + ": " + engine::Files::ErrnoText(errno);
        ok = false;
    }
    // The rename is the last step that can fail, so a file already at the target is untouched here
    // and only the temporary one is removed.
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    unsigned char sum[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_DigestFinal_ex(digest.get(), sum, &length);
    // Recorded after the rename, so the list holds only files that are in place.
    tInstalled.push_back({relative, Hex(sum, length)});
    return true;
}

} // namespace Vaskor
