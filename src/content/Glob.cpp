/*
 * Checks file patterns and matches them against "/"-separated paths. The constructor cuts the
 * pattern into parts and throws on a malformed one, so Matches can count on non-empty parts and on
 * "**" standing alone. Matches cuts the path the same way and fills a table over both lists,
 * asking MatchPart about single names.
 */
#include "content/Glob.h"

#include <stdexcept>

namespace content {
namespace {
// Empty parts are kept: "a//b" gives "a", "", "b", and "Prefab/" ends in "". The constructor needs
// them to reject such patterns.
std::vector<std::string> Split(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t end = path.find('/', start);
        parts.push_back(path.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

// One path part against one pattern part ("*" and "?" only). Iterative with one backtrack point, so a
// pattern of many stars cannot take exponential time.
bool MatchPart(const std::string& pattern, const std::string& text) {
    size_t p = 0, t = 0, starP = std::string::npos, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starT = t;
        } else if (starP != std::string::npos) {
            // Back to the last star, which takes one more character: for "a*c" and "abcc" it grows
            // from "b" to "bc".
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}
} // namespace

Glob::Glob(const std::string& pattern) : mPattern(pattern) {
    auto fail = [&](const std::string& problem) { throw std::runtime_error("pattern '" + pattern + "' " + problem); };
    // Tested first, since front() on an empty string is undefined.
    if (pattern.empty()) fail("is empty");
    if (pattern.find('\\') != std::string::npos) fail("contains a backslash (use '/')");
    if (pattern.front() == '/') fail("is absolute (patterns are relative to SRC/art/)");
    tParts = Split(pattern);
    for (const auto& part : tParts) {
        if (part.empty() || part == "." || part == "..") fail("has an empty, '.' or '..' path part");
        if (part != "**" && part.find("**") != std::string::npos) fail("has '**' inside a longer path part");
    }
}

bool Glob::Matches(const std::string& path) const {
    std::vector<std::string> parts = Split(path);
    // match[i][j]: pattern parts from i match path parts from j; filled from the end.
    const size_t np = tParts.size(), nt = parts.size();
    std::vector<std::vector<char>> match(np + 1, std::vector<char>(nt + 1, 0));
    match[np][nt] = 1;
    for (size_t i = np; i-- > 0;) {
        for (size_t j = nt + 1; j-- > 0;) {
            if (tParts[i] == "**")
                match[i][j] = match[i + 1][j] || (j < nt && match[i][j + 1]);
            else
                match[i][j] = j < nt && match[i + 1][j + 1] && MatchPart(tParts[i], parts[j]);
        }
    }
    return match[0][0];
}

} // namespace content
