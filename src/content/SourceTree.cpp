/*
 * Lists the content files below one folder of SRC and reads them. ListSourceFiles walks the tree,
 * resolves each candidate to its real path and refuses anything outside the resolved SRC. Its map
 * pairs the name relative to the folder with both paths, and ReadSourceFile is meant for the
 * resolved one.
 */
#include "content/SourceTree.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>

namespace content {
namespace fs = std::filesystem;
namespace {
// Both paths canonical.
bool IsInside(const fs::path& path, const fs::path& folder) {
    // Compares whole path parts, not text: "/src2/a" seen from "/src" is "../src2/a" and so
    // outside, though the strings share a beginning. The folder itself gives "." and counts as
    // inside; paths with no relation give an empty result.
    fs::path relative = path.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}
} // namespace

std::map<std::string, SourceFile> ListSourceFiles(const fs::path& src, const std::string& label,
                                                  const std::function<void(const std::string&)>& report) {
    auto say = [&](const std::string& text) {
        if (report) report(text);
    };
    fs::path root = src / label;
    std::error_code ec;
    if (!fs::is_directory(root, ec)) throw std::runtime_error(root.string() + ": no such folder");
    // Everything packed must lie inside SRC once links are resolved: a link out of the tree would
    // ship whatever it points at (and fs::relative would name it with "../" parts).
    const fs::path srcReal = fs::canonical(src, ec);
    if (ec) throw std::runtime_error("cannot resolve the source folder " + src.string() + ": " + ec.message());
    // Three outcomes: the real path, nothing when the path cannot be resolved, or a throw when it
    // leads outside SRC. Callers decide whether "nothing" matters.
    auto resolveInside = [&](const fs::path& path) {
        std::error_code resolveError;
        fs::path real = fs::canonical(path, resolveError);
        if (resolveError) return std::optional<fs::path>();
        if (!IsInside(real, srcReal))
            throw std::runtime_error(path.string() + " resolves to " + real.string() + ", outside the source folder " +
                                     srcReal.string() + "; only files inside it are packed");
        return std::optional<fs::path>(real);
    };
    // The folder may itself be a link, so it is held to the same rule before the walk.
    resolveInside(root);

    std::map<std::string, SourceFile> files;
    // A failed step sets ec and ends the loop; the check after the loop turns that into an error,
    // so a partial list is not returned.
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        std::string leaf = it->path().filename().string();
        if (!leaf.empty() && leaf[0] == '.') {
            // Editor and version-control litter (.git, .swp files) is not content.
            if (it->is_directory(ec)) it.disable_recursion_pending();
            continue;
        }
        std::string relative = it->path().lexically_relative(root).generic_string();
        std::error_code kindError;
        // Links are handled before the regular-file test, because that test follows them. A link
        // to a folder outside SRC therefore throws in resolveInside and is not merely skipped.
        if (it->is_symlink(kindError)) {
            std::optional<fs::path> target = resolveInside(it->path());
            if (!target) {
                say("skipped " + label + "/" + relative + " (a broken link)");
                continue;
            }
            if (fs::is_directory(*target, kindError)) {
                say("skipped " + label + "/" + relative + " (a link to a folder; links to folders are not followed)");
                continue;
            }
        }
        if (!it->is_regular_file(kindError)) continue;
        std::optional<fs::path> real = resolveInside(it->path());
        // The entry was just seen as a regular file, so failing to resolve it is an error here,
        // unlike a broken link.
        if (!real) throw std::runtime_error("cannot resolve " + it->path().string());
        files.emplace(relative, SourceFile{it->path(), *real});
    }
    if (ec) throw std::runtime_error("cannot list " + root.string() + ": " + ec.message());
    return files;
}

std::string ReadSourceFile(const fs::path& path) {
    // Binary mode keeps line endings and bytecode unchanged on every platform.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::runtime_error("cannot read " + path.string());
    return bytes;
}

} // namespace content
