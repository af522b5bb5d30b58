#pragma once
// Small XML settings files in the writable data folder: a root element "data" with one child element
// per key, holding the value as text. Files are named relative to the data folder and may not leave
// it; keys must be XML element names. A file that is not such a document is reported and never
// rewritten.
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace Vaskor {

class XmlFiles {
public:
    // The full path of `fileName` in the data folder; throws for empty, absolute or escaping names.
    static std::string FullPath(const std::string& fileName);

    // Creates the file with an empty "data" root when it does not exist.
    static void Create(const std::string& fileName);
    // Sets the text of data/<key>, appending the element when missing, and saves. A missing file logs
    // "xml file is not exist !!! <full path>" and changes nothing.
    static void Update(const std::string& fileName, const std::string& key, const std::string& value);
    // The text of data/<key>; empty when the element or the file is missing (the latter logged).
    static std::string GetValue(const std::string& fileName, const std::string& key);

    // In-memory steps, shared with the file operations above.
    // Parses `bytes`; false with the reason when it is not XML or its root is not "data".
    static bool Parse(std::string_view bytes, pugi::xml_document& doc, std::string& error);
    static std::string GetText(const pugi::xml_document& doc, std::string_view key);
    static void SetText(pugi::xml_document& doc, std::string_view key, std::string_view value);
    static std::string Serialize(const pugi::xml_document& doc);
    static void MakeEmpty(pugi::xml_document& doc);
    // Letters, digits, '_', '-', '.' (and UTF-8 bytes), not starting with a digit, '-' or '.'.
    static bool IsValidKey(std::string_view key);
};

} // namespace Vaskor
