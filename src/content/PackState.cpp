/*
 * Stores per-platform bundle records as JSON and provides the hashing and file replacement that go
 * with them. Load gives the records of one platform, or none when the file cannot be used; Save
 * reads the file again, replaces that platform's section and hands the text to
 * WriteFileAtomically. InputHasher collects fields through any number of Add calls and ends with
 * one Finish, while Sha256Hex hashes a single block.
 */
#include "content/PackState.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

namespace content {
namespace fs = std::filesystem;
namespace {
// Load drops the records of a file with another number, and Save starts such a file anew, so a
// change to the record layout needs a new number here.
constexpr int kStateVersion = 1;

// High half of the byte first: 0x3a gives "3a".
std::string Hex(const unsigned char* bytes, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// Returns null in two cases that callers tell apart by *problem: it stays untouched when the file
// cannot be opened and is set when the content is no JSON object. problem must not be null.
nlohmann::json ReadJson(const std::string& path, std::string* problem) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nlohmann::json();
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // With exceptions off, bad text yields a discarded value instead of a throw.
    nlohmann::json json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded() || !json.is_object()) {
        *problem = "not a JSON object";
        return nlohmann::json();
    }
    return json;
}
} // namespace

std::string Sha256Hex(std::span<const uint8_t> bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // The buffer has room for the largest digest; size receives the real length, 32 bytes for
    // SHA-256, which gives 64 hex digits.
    if (!EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr))
        throw std::runtime_error("SHA-256 failed");
    return Hex(digest, size);
}

InputHasher::InputHasher() : mContext(EVP_MD_CTX_new()) {
    if (!mContext || !EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(mContext), EVP_sha256(), nullptr)) {
        // A constructor that throws gets no destructor call, so the context is released here;
        // freeing null is allowed.
        EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(mContext));
        throw std::runtime_error("SHA-256 failed");
    }
}

InputHasher::~InputHasher() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(mContext)); }

void InputHasher::Add(uint64_t value) {
    unsigned char bytes[8];
    // Lowest byte first whatever the machine's own order, so equal input gives equal keys
    // everywhere: 258 is fed as 02 01 and six zero bytes.
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(mContext), bytes, sizeof bytes);
}

void InputHasher::Add(std::string_view field) {
    // The cast selects the integer overload, which makes the length prefix eight bytes wide on
    // every platform.
    Add(static_cast<uint64_t>(field.size()));
    EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(mContext), field.data(), field.size());
}

// Ends the hash: the context takes no further Add and no second Finish afterwards.
std::string InputHasher::Finish() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(mContext), digest, &size))
        throw std::runtime_error("SHA-256 failed");
    return Hex(digest, size);
}

PackState PackState::Load(const std::string& path, const std::string& platform, std::string* note) {
    PackState state;
    std::string problem;
    nlohmann::json json = ReadJson(path, &problem);
    // Also clears the records read so far, so one bad record discards the whole section and no
    // half-read state is used.
    auto unusable = [&](const std::string& why) {
        if (note) *note = path + " " + why + "; every bundle is written again";
        state.bundles.clear();
        return state;
    };
    if (!problem.empty()) return unusable("is " + problem);
    // No file that could be opened, as on a first pack: an empty state, and no note.
    if (json.is_null()) return state;
    if (json.value("version", 0) != kStateVersion) return unusable("has another version");
    auto platforms = json.find("platforms");
    if (platforms == json.end() || !platforms->is_object()) return unusable("has no platforms");
    auto section = platforms->find(platform);
    // Only other platforms were packed into this folder so far, which is no problem to report
    // either.
    if (section == platforms->end()) return state;
    if (!section->is_object()) return unusable("has a bad section for " + platform);
    for (const auto& [name, record] : section->items()) {
        if (!record.is_object()) return unusable("has a bad record for " + name);
        BundleRecord r;
        // at() throws on a missing field and get() on a wrong type; both derive from the exception
        // caught below.
        try {
            r.inputKey = record.at("inputKey").get<std::string>();
            r.fileHash = record.at("fileHash").get<std::string>();
            r.size = record.at("size").get<uint64_t>();
            r.crc = record.at("crc").get<uint32_t>();
            r.entries = record.at("entries").get<size_t>();
        } catch (const nlohmann::json::exception&) {
            return unusable("has a bad record for " + name);
        }
        state.bundles.emplace(name, std::move(r));
    }
    return state;
}

void PackState::Save(const std::string& path, const std::string& platform) const {
    std::string ignored;
    // Read again so that the sections of other platforms survive. If the file is unusable, the
    // check below replaces it with an empty one of the current version.
    nlohmann::json json = ReadJson(path, &ignored);
    if (!json.is_object() || json.value("version", 0) != kStateVersion || !json.contains("platforms") ||
        !json["platforms"].is_object())
        json = nlohmann::json{{"version", kStateVersion}, {"platforms", nlohmann::json::object()}};
    // Built from nothing, so bundles that are no longer in the map disappear from the file.
    nlohmann::json section = nlohmann::json::object();
    for (const auto& [name, r] : bundles)
        section[name] = {{"inputKey", r.inputKey},
                         {"fileHash", r.fileHash},
                         {"size", r.size},
                         {"crc", r.crc},
                         {"entries", r.entries}};
    json["platforms"][platform] = std::move(section);
    std::string text = json.dump(1) + "\n";

    WriteFileAtomically(path, text);
}

void WriteFileAtomically(const std::string& path, std::string_view text) {
    fs::path target(path);
    // In the same folder as the target, so the rename stays within one file system. Until then the
    // old file keeps its content.
    fs::path temporary = target;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Brings buffered write errors, such as a full disk, to light before the stream is tested.
        // The enclosing block then closes the file ahead of the rename.
        out.flush();
        if (!out) {
            out.close();
            std::error_code ignored;
            fs::remove(temporary, ignored);
            throw std::runtime_error("cannot write " + temporary.string());
        }
    }
    std::error_code ec;
    fs::rename(temporary, target, ec);
    if (ec) {
        // Copied first, because the removal below reuses ec.
        std::string why = ec.message();
        fs::remove(temporary, ec);
        throw std::runtime_error("cannot write " + path + ": " + why);
    }
}

} // namespace content
