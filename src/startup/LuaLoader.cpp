/*
 * Turns a script name into an asset path, finds that entry in the bundles and delivers its
 * unscrambled bytes. ReadFile returns a copy still scrambled, while ReadChunk unscrambles into a
 * buffer reused by the next read and may rewrite the chunk name inside bytecode.
 */
#include "startup/LuaLoader.h"

#include <cstring>

#include "assets/AssetInterface.h"
#include "assets/RefactoringContent.h"
#include "engine/bundle/TextAsset.h"
#include "engine/core/Log.h"

namespace Vaskor {
namespace {
// LuaJIT's bytecode header: ESC 'L' 'J', version, ULEB128 flags, then (unless stripped) the ULEB128
// length and bytes of the chunk name.
constexpr unsigned kStripped = 0x02;

// Low seven bits come first: 0x96 0x01 gives 22 + (1 << 7) = 150. Fails when the bytes run out or
// a fifth byte still has its continuation bit set; pos has moved by then.
bool ReadUleb(std::string_view bytes, size_t& pos, uint64_t& value) {
    value = 0;
    for (int shift = 0; shift < 35; shift += 7) {
        if (pos >= bytes.size()) return false;
        uint8_t b = static_cast<uint8_t>(bytes[pos++]);
        value |= uint64_t(b & 0x7F) << shift;
        if (!(b & 0x80)) return true;
    }
    return false;
}

// The do loop makes zero still write one byte; 150 is written as 0x96 0x01.
void PutUleb(std::string& out, uint64_t value) {
    do {
        uint8_t b = value & 0x7F;
        value >>= 7;
        out.push_back(static_cast<char>(value ? b | 0x80 : b));
    } while (value);
}
} // namespace

std::string LuaLoader::AssetPath(const std::string& fileName) {
    std::string path = "Assets/Lua/" + fileName;
    if (!path.ends_with(".lua")) path += ".lua";
    return path + ".bytes";
}

std::optional<std::string> LuaLoader::ReadFile(const std::string& fileName) {
    engine::TextAsset* asset = AssetInterface::LoadLuaAssetFromBundle(AssetPath(fileName));
    if (!asset) return std::nullopt;
    return std::string(asset->text()); // a copy: the chunk filter unscrambles it in place
}

bool LuaLoader::RenameBytecodeChunk(std::string& bytes, std::string_view fileName) {
    if (bytes.size() < 5 || std::memcmp(bytes.data(), "\x1bLJ", 3) != 0) return false;
    // Skips the three signature bytes and the version byte, so the flags are read next.
    size_t pos = 4;
    uint64_t flags = 0, nameLength = 0;
    if (!ReadUleb(bytes, pos, flags) || (flags & kStripped)) return false;
    const size_t nameAt = pos;
    // pos never passes the end, so the subtraction cannot wrap, and a length running beyond the
    // chunk is refused.
    if (!ReadUleb(bytes, pos, nameLength) || nameLength > bytes.size() - pos) return false;
    std::string_view name = std::string_view(bytes).substr(pos, nameLength);
    if (name.size() == fileName.size() + 1 && name[0] == '@' && name.substr(1) == fileName) return true;
    // Rebuilt rather than patched: a new name can change the size of its length prefix too, as
    // when 127 grows to 128 and needs two bytes.
    std::string renamed(bytes, 0, nameAt);
    PutUleb(renamed, fileName.size() + 1);
    renamed.push_back('@');
    renamed.append(fileName);
    renamed.append(bytes, pos + nameLength, std::string::npos);
    bytes = std::move(renamed);
    return true;
}

bool LuaLoader::ReadChunk(const std::string& fileName, binding::ScriptChunk& out) {
    // Built in a buffer kept between reads: start-up asks for hundreds of scripts.
    mPath.assign("Assets/Lua/").append(fileName);
    if (!mPath.ends_with(".lua")) mPath.append(".lua");
    mPath.append(".bytes");
    std::optional<AssetInterface::LuaScriptEntry> script = AssetInterface::FindLuaScript(mPath);
    if (!script) return false;
    const engine::BundleEntry& entry = script->data->Entries()[script->index];
    const std::string& factor = RefactoringContent::Factor();
    std::string problem;
    mBuffer.resize(static_cast<size_t>(entry.rawSize));
    auto* dest = reinterpret_cast<uint8_t*>(mBuffer.data());
    // A compressed entry is extracted first and unscrambled in place; a stored one is unscrambled
    // while it is copied, which saves a pass and leaves the bundle's bytes as they are.
    if (entry.IsCompressed()) {
        if (!script->data->ExtractTo(script->index, dest, &problem)) {
            engine::Log::Error(problem);
            return false;
        }
        RefactoringContent::Transform(std::span(dest, mBuffer.size()), factor);
    } else {
        std::span<const uint8_t> stored;
        if (!script->data->View(script->index, stored, &problem)) {
            engine::Log::Error(problem);
            return false;
        }
        RefactoringContent::TransformCopy(stored, dest, factor);
    }
    const bool trusted = entry.IsBytecode() && (script->bPackaged || script->bVerifiedUpdate);
    // The result is ignored on purpose: a chunk that cannot be renamed keeps the name it has and
    // is still delivered.
    if (trusted) RenameBytecodeChunk(mBuffer, fileName);
    out = binding::ScriptChunk{mBuffer, true, trusted};
    return true;
}

} // namespace Vaskor
