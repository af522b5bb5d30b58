#pragma once
// Compiling scripts to LuaJIT bytecode for `vaskor pack --bytecode`.
#include <string>
#include <string_view>

namespace content {

// The bytecode of source compiled under chunkName ("@a/b"); with strip, without debug information
// (smaller, but tracebacks lose their lines). Throws std::runtime_error with the compiler's message
// (which names the chunk and line) when source does not compile or is not source text.
std::string CompileToBytecode(std::string_view source, const std::string& chunkName, bool strip);

} // namespace content
