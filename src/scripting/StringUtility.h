#pragma once
// The field splitter of the comma-separated data files: one line in, its fields out.
#include <string>
#include <string_view>
#include <vector>

namespace Vaskor {

class StringUtility {
public:
    // Fields of `s` separated by `spliter`. Spaces before a field are dropped; a field in double
    // quotes is the text between them (separators included); a quote without its partner is dropped
    // and the line read on. Two separators in a row give an empty field, a separator at the end of
    // the line none, and a separator right after a closing quote an empty one (the quoted field
    // already ended there).
    static std::vector<std::string> Split(std::string_view s, char spliter);
};

} // namespace Vaskor
