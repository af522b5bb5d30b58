// Reads arbitrary bytes as a scripted-input file: the reader must refuse with a message naming the
// file and a line, or accept events that are within their limits and that read back the same from the
// lines Format writes for them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/input/InputScript.h"

namespace {

std::string Lines(const engine::InputScript& script) {
    std::string out;
    for (const engine::ScriptedInput& e : script.events()) out += engine::InputScript::Format(e) + "\n";
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto script = engine::InputScript::Parse(text, "fuzz.txt", error);
    if (!script) {
        if (error.rfind("fuzz.txt:", 0) != 0) __builtin_trap();
        return 0;
    }
    for (const engine::ScriptedInput& e : script->events()) {
        if (e.frame < 1 || e.lastFrame < e.frame || e.lastFrame > engine::InputScript::kMaxFrame) __builtin_trap();
        if (e.finger < 0 || e.finger > engine::InputScript::kMaxFinger) __builtin_trap();
        if (!(e.position.x <= engine::InputScript::kMaxCoordinate &&
              e.position.x >= -engine::InputScript::kMaxCoordinate))
            __builtin_trap();
        if (!(e.position.y <= engine::InputScript::kMaxCoordinate &&
              e.position.y >= -engine::InputScript::kMaxCoordinate))
            __builtin_trap();
        if (e.lastFrame > e.frame) (void)script->EventsAt(e.lastFrame);
    }
    const std::string lines = Lines(*script);
    auto again = engine::InputScript::Parse(lines, "again.txt", error);
    if (!again || Lines(*again) != lines) __builtin_trap();
    return 0;
}
