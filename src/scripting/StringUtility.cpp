#include "scripting/StringUtility.h"

namespace Vaskor {

std::vector<std::string> StringUtility::Split(std::string_view s, char spliter) {
    std::vector<std::string> fields;
    size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == ' ') {
            ++i;
        } else if (c == '"') {
            const size_t close = s.find('"', i + 1);
            if (close == std::string_view::npos) {
                ++i;
                continue;
            }
            fields.emplace_back(s.substr(i + 1, close - i - 1));
            i = close + 1;
        } else if (c == spliter) {
            fields.emplace_back();
            ++i;
        } else {
            const size_t end = s.find(spliter, i);
            if (end == std::string_view::npos) {
                fields.emplace_back(s.substr(i));
                break;
            }
            fields.emplace_back(s.substr(i, end - i));
            i = end + 1;
        }
    }
    return fields;
}

} // namespace Vaskor
