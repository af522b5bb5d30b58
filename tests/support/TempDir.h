#pragma once
// A fresh folder under the system temp folder, removed with everything in it when the test ends.
#include <filesystem>
#include <string>

namespace testing_support {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return mPath; }
    std::string Str() const { return mPath.string(); }
    std::filesystem::path operator/(const std::string& child) const { return mPath / child; }

    // Writes a file (making its folders) and returns its path.
    std::filesystem::path Write(const std::string& relative, std::string_view contents) const;

private:
    std::filesystem::path mPath;
};

std::string ReadFile(const std::filesystem::path& path);

// The repository's root folder.
inline std::filesystem::path SourceDir() { return VASKOR_SOURCE_DIR; }

} // namespace testing_support
