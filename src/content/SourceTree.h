#pragma once
// The files of one folder of SRC (lua/, art/), found the same way for every content source: hidden
// files and folders are left out, links are resolved and must lead inside SRC, links to folders are
// not followed. Files are named by where they stand, never by where a link leads.
#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace content {

struct SourceFile {
    std::filesystem::path path; // where it stands, for messages
    std::filesystem::path real; // what is read: the resolved path that was checked
};

// relative path below root ("a/b.lua", "/"-separated) -> file, sorted. label names root in progress
// lines ("lua" gives "skipped lua/x (a broken link)"). Throws std::runtime_error naming the path when
// root is missing, or anything resolves outside src.
std::map<std::string, SourceFile> ListSourceFiles(const std::filesystem::path& src, const std::string& label,
                                                  const std::function<void(const std::string&)>& report);

// The whole file; throws std::runtime_error naming it.
std::string ReadSourceFile(const std::filesystem::path& path);

} // namespace content
