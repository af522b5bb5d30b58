/*
 * Reads go through one checked open and one block loop: ReadAll appends the blocks that ReadBlocks
 * hands it, and ReadBlocks gets its descriptor from OpenRegular. The atomic writers differ only in
 * how they name and create a temporary beside the target, then share FinishAtomic for the write,
 * flush, rename and folder flush. Failures travel as false or -1 plus text built from errno, so
 * errno has to be read before any cleanup call can change it. Fd owns each descriptor until it is
 * closed or released to the caller.
 */
#include "engine/io/Files.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace engine {
namespace {
// Closes the descriptor on every path out of a function.
class Fd {
public:
    explicit Fd(int fd) : mFd(fd) {}
    ~Fd() {
        if (mFd >= 0) ::close(mFd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return mFd; }
    // Hands the descriptor over: it stays open.
    void Release() { mFd = -1; }
    // Closes now so the caller sees the error of the close.
    int Close() {
        // Needs an open descriptor. The member becomes -1 even when close fails, so the destructor
        // cannot close a number that may since have been reused.
        int rc = ::close(mFd);
        mFd = -1;
        return rc;
    }

private:
    int mFd;
};

std::string Fail(const char* what, const std::string& path, int err) {
    return std::string(what) + " " + path + ": " + Files::ErrnoText(err);
}

// ReadBlocks compares the reason with this text to recognise a refusal by kind.
constexpr const char* kNotRegular = "not a regular file";

// Fills the open temporary, flushes it, renames it over `path` and flushes the folder; the
// temporary is removed on every failure.
bool FinishAtomic(Fd& fd, const std::string& temp, const std::string& path, std::string_view bytes,
                  std::string& error) {
    // The data is flushed before the rename, otherwise a power loss could leave the new name on
    // incomplete contents.
    if (!Files::WriteFully(fd.Get(), bytes) || ::fsync(fd.Get()) != 0) {
        error = Fail("cannot write", temp, errno);
        fd.Close();
        ::unlink(temp.c_str());
        return false;
    }
    if (fd.Close() != 0) {
        error = Fail("cannot write", temp, errno);
        ::unlink(temp.c_str());
        return false;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        error = Fail("cannot replace", path, errno);
        ::unlink(temp.c_str());
        return false;
    }
    // Without this the rename may still be only in memory when the device loses power.
    std::string folder = std::filesystem::path(path).parent_path().string();
    // A bare name such as "settings.dat" has an empty parent, which open would reject.
    if (folder.empty()) folder = ".";
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A failure here comes after the rename: the result is false, yet `path` already holds the new
    // bytes.
    if (dir.Get() < 0 || ::fsync(dir.Get()) != 0) {
        error = Fail("cannot flush the folder", folder, errno);
        return false;
    }
    return true;
}
} // namespace

std::string Files::ErrnoText(int err) { return std::strerror(err); }

bool Files::ReadAll(const std::string& path, std::string& out, std::string& error, bool* missing) {
    out.clear();
    return ReadBlocks(
        path, [&](const char* data, size_t size) { out.append(data, size); }, error, missing);
}

int Files::OpenRegular(const std::string& path, uint64_t& size, std::string& reason, bool* missing) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // Written only when stat fails, so the caller sets the starting value, as ReadBlocks does.
        if (missing) *missing = errno == ENOENT || errno == ENOTDIR;
        reason = ErrnoText(errno);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        reason = kNotRegular;
        return -1;
    }
    // O_NONBLOCK keeps the open from waiting if a FIFO took the path's place after the stat.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0) {
        reason = ErrnoText(errno);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        reason = kNotRegular;
        return -1;
    }
    size = static_cast<uint64_t>(st.st_size);
    const int opened = fd.Get();
    // Without the release, the destructor would close the descriptor being returned.
    fd.Release();
    return opened;
}

bool Files::ReadBlocks(const std::string& path, const std::function<void(const char*, size_t)>& block,
                       std::string& error, bool* missing) {
    if (missing) *missing = false;
    uint64_t size = 0;
    std::string reason;
    Fd fd(OpenRegular(path, size, reason, missing));
    if (fd.Get() < 0) {
        // A folder is said as the system says it; the check is only made on this error path.
        std::error_code ec;
        if (reason == kNotRegular && std::filesystem::is_directory(path, ec)) reason = ErrnoText(EISDIR);
        error = "cannot read " + path + ": " + reason;
        return false;
    }
    char buffer[64 * 1024];
    for (;;) {
        // Reads until end of file rather than trusting the size from the open, so growth in
        // between is included. With full reads, 150000 bytes arrive as 65536, 65536 and 18928.
        ssize_t n = ::read(fd.Get(), buffer, sizeof(buffer));
        if (n < 0) {
            if (errno == EINTR) continue;
            // Blocks already handed over stay with the callback, so ReadAll can fail with part of
            // the file in `out`.
            error = Fail("cannot read", path, errno);
            return false;
        }
        if (n == 0) break;
        block(buffer, static_cast<size_t>(n));
    }
    return true;
}

bool Files::WriteFully(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

bool Files::WriteAll(const std::string& path, std::string_view bytes, std::string& error) {
    // O_TRUNC empties the old file at once, so a later failure leaves it empty or partial.
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd.Get() < 0 || !Files::WriteFully(fd.Get(), bytes)) {
        error = Fail("cannot write", path, errno);
        return false;
    }
    if (fd.Close() != 0) {
        error = Fail("cannot write", path, errno);
        return false;
    }
    return true;
}

bool Files::WriteAtomic(const std::string& path, std::string_view bytes, std::string& error) {
    const std::string temp = path + ".tmp";
    // The fixed name lets O_TRUNC reuse a leftover from a crash, but requires one writer at a time
    // per path.
    Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd.Get() < 0) {
        error = Fail("cannot write", temp, errno);
        return false;
    }
    return FinishAtomic(fd, temp, path, bytes, error);
}

bool Files::WriteAtomicUnique(const std::string& path, std::string_view bytes, std::string& error) {
    static std::atomic<uint64_t> counter{0};
    static const uint64_t salt = std::random_device{}();
    for (int attempt = 0;; ++attempt) {
        char suffix[64];
        // Multiplying by an odd constant maps distinct counts to distinct 64-bit values, so names
        // never repeat within a process until the counter wraps. The first count is 0, which gives
        // the salt itself.
        std::snprintf(suffix, sizeof suffix, ".tmp.%ld.%llx", static_cast<long>(::getpid()),
                      static_cast<unsigned long long>(salt ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull)));
        const std::string temp = path + suffix;
        Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        if (fd.Get() < 0) {
            // Only a taken name is retried, with the next count: attempts 0 to 15 may continue,
            // and the 17th open reports its error.
            if (errno == EEXIST && attempt < 16) continue;
            error = Fail("cannot write", temp, errno);
            return false;
        }
        return FinishAtomic(fd, temp, path, bytes, error);
    }
}

void Files::RemoveStaleTemporaries(const std::string& path) {
    namespace fs = std::filesystem;
    fs::path target(path);
    fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    // The final dot leaves out WriteAtomic's own "<path>.tmp".
    const std::string prefix = target.filename().string() + ".tmp.";
    std::error_code ec;
    // Names are collected first because removing entries during the walk could affect what the
    // iterator returns.
    std::vector<fs::path> stale;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        if (it->path().filename().string().starts_with(prefix)) stale.push_back(it->path());
    for (const auto& file : stale) fs::remove(file, ec);
}

} // namespace engine
