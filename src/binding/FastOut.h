#pragma once
// The block a state's fast thunks and their Lua wrappers share (see FastCall.h).
#include <cstddef>
#include <cstdint>
#include <string>

namespace binding {

// Shared between the thunks and the wrappers of one state; the cdef in FastCall.cpp mirrors it.
struct FastOut {
    double num;
    const char* str;
    size_t len;
    uint32_t slot, gen; // a handle result; gen 0 is nil
    int32_t flag;       // a boolean result
    int32_t depth;      // thunks running
    int32_t pending;    // work deferred until the running thunk returns
    int32_t reentered;  // a call into Lua was refused while a thunk ran
    char message[1024]; // the text of a C++ exception
    std::string* text;  // holds a string result until the wrapper copies it
};

} // namespace binding
