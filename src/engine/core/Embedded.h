#pragma once
// Files compiled into the program (see cmake/Embed.cmake): the binding layer's base scripts and the
// default client configuration travel with the binary.
#include <span>
#include <string_view>

namespace engine {

struct EmbeddedFile {
    std::string_view path; // relative to the embedded folder, "/"-separated
    std::string_view data;
};

namespace embedded {
std::span<const EmbeddedFile> BaseScripts();   // src/binding/lua
std::span<const EmbeddedFile> DefaultConfig(); // config/
} // namespace embedded

} // namespace engine
