#pragma once
// Whole-file reads and writes with errors that name the path and the reason. WriteAtomic is the one
// to use for files that must survive the process being killed mid-save.
#include <string>
#include <string_view>

namespace engine {

class Files {
public:
    // Reads every byte of `path`. On failure returns false and sets `error` to "cannot read <path>:
    // <reason>".
    static bool ReadAll(const std::string& path, std::string& out, std::string& error);

    // Creates or truncates `path` and writes `bytes` (no durability promise).
    static bool WriteAll(const std::string& path, std::string_view bytes, std::string& error);

    // Replaces `path` with `bytes` so that a crash at any moment leaves either the old or the new file:
    // writes <path>.tmp, flushes it to the disk, renames it over `path`, then flushes the folder so the
    // rename itself is durable. The folder must exist.
    static bool WriteAtomic(const std::string& path, std::string_view bytes, std::string& error);

    // Text of errno for messages.
    static std::string ErrnoText(int err);
};

} // namespace engine
