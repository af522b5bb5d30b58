#include "engine/io/Files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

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
    // Closes now so the caller sees the error of the close.
    int Close() {
        int rc = ::close(mFd);
        mFd = -1;
        return rc;
    }

private:
    int mFd;
};

bool WriteFully(int fd, std::string_view bytes) {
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

std::string Fail(const char* what, const std::string& path, int err) {
    return std::string(what) + " " + path + ": " + Files::ErrnoText(err);
}
} // namespace

std::string Files::ErrnoText(int err) { return std::strerror(err); }

bool Files::ReadAll(const std::string& path, std::string& out, std::string& error) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) {
        error = Fail("cannot read", path, errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) == 0 && S_ISDIR(st.st_mode)) {
        error = Fail("cannot read", path, EISDIR);
        return false;
    }
    out.clear();
    char buffer[64 * 1024];
    for (;;) {
        ssize_t n = ::read(fd.Get(), buffer, sizeof(buffer));
        if (n < 0) {
            if (errno == EINTR) continue;
            error = Fail("cannot read", path, errno);
            return false;
        }
        if (n == 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

bool Files::WriteAll(const std::string& path, std::string_view bytes, std::string& error) {
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd.Get() < 0 || !WriteFully(fd.Get(), bytes)) {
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
    {
        Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (fd.Get() < 0) {
            error = Fail("cannot write", temp, errno);
            return false;
        }
        if (!WriteFully(fd.Get(), bytes) || ::fsync(fd.Get()) != 0) {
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
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        error = Fail("cannot replace", path, errno);
        ::unlink(temp.c_str());
        return false;
    }
    // Without this the rename may still be only in memory when the device loses power.
    std::string folder = std::filesystem::path(path).parent_path().string();
    if (folder.empty()) folder = ".";
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() < 0 || ::fsync(dir.Get()) != 0) {
        error = Fail("cannot flush the folder", folder, errno);
        return false;
    }
    return true;
}

} // namespace engine
