/*
 * Keeps a JSON map from relative path to digest and verified flag, and checks bytes against it.
 * Load fills the map from the folder, Set and Find work on it in memory, and Save writes it back
 * whole, so a change made with Set reaches the disk when Save is called. VouchesFor hashes the
 * caller's bytes through OpenSSL and compares the hex text with the stored entry.
 */
#include "engine/io/UpdateRecord.h"

#include <openssl/evp.h>

#include <nlohmann/json.hpp>

#include "engine/io/Files.h"

#include <filesystem>

namespace engine {

UpdateRecord UpdateRecord::Load(const std::string& folder, std::string* error) {
    UpdateRecord record;
    const std::string path = folder + "/" + kFileName;
    std::string text, readError;
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link goes on to the read below instead
    // of passing quietly for a folder without a record.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return record;
    if (!Files::ReadAll(path, text, readError)) {
        if (error) *error = readError;
        return record;
    }
    // With exceptions off, malformed text gives a discarded value, which is not an object, so the
    // next check catches bad syntax and a wrong layout alike.
    nlohmann::json json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!json.is_object() || !json.contains("files") || !json["files"].is_object()) {
        if (error) *error = path + " is not an update record";
        return record;
    }
    for (const auto& [name, entry] : json["files"].items()) {
        if (!entry.is_object()) continue;
        File file;
        // A missing or mistyped field keeps its default, an empty digest or false, and VouchesFor
        // refuses both.
        if (auto it = entry.find("sha256"); it != entry.end() && it->is_string()) file.sha256 = *it;
        if (auto it = entry.find("verified"); it != entry.end() && it->is_boolean()) file.bVerified = *it;
        record.tFiles[name] = std::move(file);
    }
    return record;
}

bool UpdateRecord::Save(const std::string& folder, std::string* error) const {
    // Starting from object() makes an empty map save as {} and not as null, which Load would
    // reject.
    nlohmann::json files = nlohmann::json::object();
    for (const auto& [name, file] : tFiles) files[name] = {{"sha256", file.sha256}, {"verified", file.bVerified}};
    nlohmann::json json = {{"version", 1}, {"files", std::move(files)}};
    std::string problem;
    if (!Files::WriteAtomic(folder + "/" + kFileName, json.dump(1), problem)) {
        if (error) *error = problem;
        return false;
    }
    return true;
}

const UpdateRecord::File* UpdateRecord::Find(const std::string& relativePath) const {
    auto it = tFiles.find(relativePath);
    return it == tFiles.end() ? nullptr : &it->second;
}

bool UpdateRecord::VouchesFor(const std::string& relativePath, std::string_view bytes) const {
    const File* file = Find(relativePath);
    return file && file->bVerified && !file->sha256.empty() && file->sha256 == Sha256Hex(bytes);
}

std::string UpdateRecord::Sha256Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // High half first, so the byte 0x3f becomes "3f"; the 32 bytes of SHA-256 give 64
        // characters.
        hex.push_back(kHex[digest[i] >> 4]);
        hex.push_back(kHex[digest[i] & 15]);
    }
    return hex;
}

} // namespace engine
