/*
 * Keeps small key and value settings as XML files, working on a whole document at a time. An
 * operation turns the file name into a full path, loads and checks the document, then reads or
 * changes it in memory, and a change is written back whole. Nothing is cached between calls, so
 * each one sees the file as it is on disk. Bad names and keys throw, while read, parse and write
 * failures are only logged.
 */
#include "scripting/XmlFiles.h"

#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/io/Files.h"

namespace Vaskor {
namespace {
namespace fs = std::filesystem;
// Parse refuses any other root, so changing this would make existing files unusable.
constexpr char kRoot[] = "data";
// Whitespace-only text is a value too (a key set to " "), as long as it is the element's only child.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_ws_pcdata_single;

// Looked up on each call, so a changed persistentDataPath applies from the next operation; the
// platform's default serves while it is empty.
std::string DataFolder() {
    const std::string& folder = engine::Platform::Current().persistentDataPath;
    return folder.empty() ? engine::Platform::DefaultPersistentDataPath() : folder;
}

// The key becomes an element name as it stands, and one like "a b" would be saved as XML that does
// not read back as that key.
void CheckKey(const char* operation, std::string_view key) {
    if (!XmlFiles::IsValidKey(key))
        throw std::runtime_error(std::string(operation) + ": \"" + std::string(key) +
                                 "\" is not a valid XML element name");
}

// Reads and parses an existing file; logs and answers false when it cannot be used.
bool Load(const std::string& path, pugi::xml_document& doc) {
    std::string bytes, error;
    // Parse runs only after a successful read, so error holds the reason of whichever step failed.
    if (!engine::Files::ReadAll(path, bytes, error) || !XmlFiles::Parse(bytes, doc, error)) {
        engine::Log::Error("xml file " + path + " cannot be used: " + error);
        return false;
    }
    return true;
}

// The error_code overload does not throw; a failed query counts as a missing file.
bool Exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

// Update and GetValue do not create the file, so Create has to come first.
void NotExist(const std::string& path) { engine::Log::Error("xml file is not exist !!! " + path); }

void Write(const std::string& path, const pugi::xml_document& doc) {
    std::string error;
    if (!engine::Files::WriteAtomicUnique(path, XmlFiles::Serialize(doc), error))
        engine::Log::Error("xml file: " + error);
}
} // namespace

bool XmlFiles::IsValidKey(std::string_view key) {
    if (key.empty()) return false;
    for (size_t i = 0; i < key.size(); ++i) {
        // As a signed char, UTF-8 bytes would be negative and fail the 0x80 test.
        unsigned char c = static_cast<unsigned char>(key[i]);
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
        bool later = (c >= '0' && c <= '9') || c == '-' || c == '.';
        // Digits, '-' and '.' count only after the first byte: "a1" passes, "1a" does not.
        if (!letter && !(i > 0 && later)) return false;
    }
    return true;
}

std::string XmlFiles::FullPath(const std::string& fileName) {
    fs::path name(fileName);
    // Normalising first exposes names that climb out: "a/../b" becomes "b" and is accepted,
    // "a/../../b" becomes "../b" and is refused. A name such as "a/.." shrinks to "." and names no
    // file.
    fs::path normal = name.lexically_normal();
    bool escapes = fileName.empty() || name.is_absolute() || name.has_root_path() || normal.empty() || normal == "." ||
                   *normal.begin() == ".." || fileName.find('\0') != std::string::npos;
    if (escapes)
        throw std::runtime_error("xml file name \"" + fileName + "\" is refused: it must name a file inside " +
                                 DataFolder());
    return (fs::path(DataFolder()) / normal).string();
}

bool XmlFiles::Parse(std::string_view bytes, pugi::xml_document& doc, std::string& error) {
    pugi::xml_parse_result result = doc.load_buffer(bytes.data(), bytes.size(), kParseOptions);
    if (!result) {
        error =
            std::string("malformed XML (") + result.description() + " at offset " + std::to_string(result.offset) + ")";
        return false;
    }
    pugi::xml_node root = doc.document_element();
    // A missing root is a null handle whose name is empty, so it fails here too and the message
    // tells the two cases apart.
    if (std::string_view(root.name()) != kRoot) {
        error = root ? "the root element is \"" + std::string(root.name()) + "\", not \"data\""
                     : std::string("there is no root element");
        return false;
    }
    return true;
}

// A missing element and an empty one both give an empty string.
std::string XmlFiles::GetText(const pugi::xml_document& doc, std::string_view key) {
    pugi::xml_node node = doc.child(kRoot).child(std::string(key).c_str());
    return node ? node.text().get() : std::string();
}

// Expects a document with a "data" root, as Parse and MakeEmpty leave it. With duplicate keys only
// the first element changes, which is also the one GetText reads.
void XmlFiles::SetText(pugi::xml_document& doc, std::string_view key, std::string_view value) {
    pugi::xml_node root = doc.child(kRoot);
    std::string name(key);
    pugi::xml_node node = root.child(name.c_str());
    if (!node) node = root.append_child(name.c_str());
    // Replace every child so the element holds exactly the new text.
    while (node.first_child()) node.remove_child(node.first_child());
    node.append_child(pugi::node_pcdata).set_value(std::string(value).c_str());
}

std::string XmlFiles::Serialize(const pugi::xml_document& doc) {
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

void XmlFiles::MakeEmpty(pugi::xml_document& doc) {
    doc.reset();
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "utf-8";
    doc.append_child(kRoot);
}

void XmlFiles::Create(const std::string& fileName) {
    std::string path = FullPath(fileName);
    if (Exists(path)) return;
    std::error_code ec;
    // Needed for names with sub-folders, such as "sub/a.xml". A failure here is not reported
    // itself, but shows up as the logged write error.
    fs::create_directories(fs::path(path).parent_path(), ec);
    pugi::xml_document doc;
    MakeEmpty(doc);
    Write(path, doc);
}

void XmlFiles::Update(const std::string& fileName, const std::string& key, const std::string& value) {
    std::string path = FullPath(fileName);
    // Checked before the disk is touched, so a bad key throws even when the file is missing.
    CheckKey("UpdateXml", key);
    if (!Exists(path)) return NotExist(path);
    pugi::xml_document doc;
    if (!Load(path, doc)) return;
    SetText(doc, key, value);
    Write(path, doc);
}

std::string XmlFiles::GetValue(const std::string& fileName, const std::string& key) {
    std::string path = FullPath(fileName);
    CheckKey("GetXmlValue", key);
    if (!Exists(path)) {
        NotExist(path);
        return {};
    }
    pugi::xml_document doc;
    // An unusable file reads as empty, just like a missing key; only the log tells them apart.
    if (!Load(path, doc)) return {};
    return GetText(doc, key);
}

} // namespace Vaskor
