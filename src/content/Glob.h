#pragma once
// File patterns of bundles.json, matched against "/"-separated paths below SRC/art/: "*" is any run of
// characters within one folder or file name, "?" one such character, and a path part "**" any number of
// folders (none included), so "Prefab/**" is every file below Prefab and "a/**/b.png" matches "a/b.png".
// Matching is case-sensitive, as asset paths are.
#include <string>
#include <vector>

namespace content {

class Glob {
public:
    // Throws std::runtime_error naming the pattern when it is empty, absolute, has an empty, "." or
    // ".." part, a backslash, or "**" inside a longer part.
    explicit Glob(const std::string& pattern);

    bool Matches(const std::string& path) const;
    const std::string& Pattern() const { return mPattern; }

private:
    std::string mPattern;
    std::vector<std::string> tParts;
};

} // namespace content
