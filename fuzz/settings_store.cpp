// Reads arbitrary bytes as a settings store file: the reader must refuse or accept them without
// crashing or reading out of bounds, and whatever it accepts must write back to a file that reads
// the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/io/SettingsStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using engine::SettingsStore;
    SettingsStore::Map values;
    std::string error;
    if (!SettingsStore::Parse(std::string_view(reinterpret_cast<const char*>(data), size), values, error)) {
        if (error.empty()) __builtin_trap(); // every refusal carries its reason
        return 0;
    }
    // Compared as bytes: a float entry may be NaN, which never equals itself.
    std::string written = SettingsStore::Serialize(values);
    SettingsStore::Map again;
    if (!SettingsStore::Parse(written, again, error)) __builtin_trap();
    if (SettingsStore::Serialize(again) != written) __builtin_trap();
    return 0;
}
