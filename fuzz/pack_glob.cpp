// The file patterns of bundles.json: input is "pattern\npath". A pattern is refused with a message or
// accepted; matching never crashes, and a pattern without wildcards matches exactly itself.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "content/Glob.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t split = input.find('\n');
    std::string pattern = input.substr(0, split);
    std::string path = split == std::string::npos ? pattern : input.substr(split + 1);
    if (path.size() > 1024 || pattern.size() > 1024) return 0;
    try {
        content::Glob glob(pattern);
        bool matches = glob.Matches(path);
        if (pattern.find_first_of("*?") == std::string::npos && matches != (pattern == path)) __builtin_trap();
        if (pattern.find_first_of("*?") == std::string::npos && !glob.Matches(pattern)) __builtin_trap();
    } catch (const std::runtime_error& e) {
        if (std::string(e.what()).empty()) __builtin_trap();
    }
    return 0;
}
