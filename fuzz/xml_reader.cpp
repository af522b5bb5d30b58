// Reads arbitrary bytes as an XML settings file, reads every key, sets one, and writes it back: the
// reader must refuse or accept without crashing, and an accepted file must save to one that reads
// back with the value that was set.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scripting/XmlFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using Vaskor::XmlFiles;
    pugi::xml_document doc;
    std::string error;
    if (!XmlFiles::Parse(std::string_view(reinterpret_cast<const char*>(data), size), doc, error)) {
        if (error.empty()) __builtin_trap();
        return 0;
    }
    std::vector<std::string> keys;
    for (pugi::xml_node child : doc.child("data").children())
        if (child.type() == pugi::node_element) keys.push_back(child.name());
    for (const std::string& key : keys) (void)XmlFiles::GetText(doc, key);

    const std::string value = "v <&> ]]> \"'";
    const std::string key = !keys.empty() && XmlFiles::IsValidKey(keys.front()) ? keys.front() : "fuzz_key";
    XmlFiles::SetText(doc, key, value);
    pugi::xml_document back;
    if (!XmlFiles::Parse(XmlFiles::Serialize(doc), back, error)) __builtin_trap();
    if (XmlFiles::GetText(back, key) != value) __builtin_trap();
    return 0;
}
