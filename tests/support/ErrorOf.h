#pragma once
// The message of the exception a call throws, or "<no error>" when it throws none.
#include <exception>
#include <functional>
#include <string>

namespace testing_support {

inline std::string ErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<no error>";
}

} // namespace testing_support
