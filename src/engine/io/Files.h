#pragma once
// Whole-file reads and writes with errors that name the path and the reason. WriteAtomic is the one
// to use for files that must survive the process being killed mid-save.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace engine {

class Files {
public:
    // Reads every byte of `path`, which must be a regular file (a FIFO or device is refused, never
    // waited on). On failure returns false and sets `error` to "cannot read <path>: <reason>", and
    // `missing` when nothing is there at all.
    static bool ReadAll(const std::string& path, std::string& out, std::string& error, bool* missing = nullptr);
    // Opens `path` for reading when it is a regular file, without ever blocking: the kind is checked
    // before the open (opening a FIFO otherwise waits for a writer that may never come) and again on the
    // descriptor (the path may be swapped in between). Returns the descriptor, which the caller closes,
    // with its size; or -1 with `reason` ("not a regular file", or the system's text) and, when nothing
    // is there at all, `missing` set.
    static int OpenRegular(const std::string& path, uint64_t& size, std::string& reason, bool* missing = nullptr);

    // The same checks and errors, but hands the bytes over in blocks of at most 64 KiB as they are read,
    // so a file of any size is read in constant memory.
    static bool ReadBlocks(const std::string& path, const std::function<void(const char*, size_t)>& block,
                           std::string& error, bool* missing = nullptr);

    // Creates or truncates `path` and writes `bytes` (no durability promise).
    static bool WriteAll(const std::string& path, std::string_view bytes, std::string& error);
    // Writes every byte to an open descriptor, going on after short writes and interrupts; errno
    // tells why when it answers false.
    static bool WriteFully(int fd, std::string_view bytes);

    // Replaces `path` with `bytes` so that a crash at any moment leaves either the old or the new file:
    // writes <path>.tmp, flushes it to the disk, renames it over `path`, then flushes the folder so the
    // rename itself is durable. The folder must exist.
    static bool WriteAtomic(const std::string& path, std::string_view bytes, std::string& error);

    // WriteAtomic with a temporary named <path>.tmp.<unique>, made with O_EXCL, so writers in several
    // processes never write into each other's temporary. A crash can leave such a file behind; the
    // caller that serialises its writers (a lock) may sweep them with RemoveStaleTemporaries.
    static bool WriteAtomicUnique(const std::string& path, std::string_view bytes, std::string& error);
    // Removes every <path>.tmp.* file; only safe while no other writer of `path` can be running.
    static void RemoveStaleTemporaries(const std::string& path);

    // Text of errno for messages.
    static std::string ErrnoText(int err);
};

} // namespace engine
