/*
 * Gives scripts a set of static helpers for paths, number conversion, scene objects, digests,
 * logging, settings and files. Most are thin layers over the engine, while the conversions carry
 * their own rounding and range rules in the unnamed namespace. Bad numbers, null objects and
 * failed file operations generally end in an exception whose text names the operation, whereas a
 * lookup that finds nothing returns null or an empty optional. Apart from the random generator,
 * the helpers keep no state here and read the platform, the settings and the script client afresh
 * on each call.
 */
#include "scripting/Util.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <malloc.h>
#include <memory>
#include <random>
#include <stdexcept>

#include <openssl/evp.h>

#include "assets/AssetManager.h"
#include "assets/AssetPath.h"
#include "binding/LuaClient.h"
#include "engine/bundle/TextAsset.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/io/Files.h"
#include "engine/io/Reachability.h"
#include "engine/io/SettingsStore.h"
#include "scripting/XmlFiles.h"
#include "settings/AppConst.h"

namespace Vaskor {
namespace {
namespace fs = std::filesystem;
using engine::RuntimePlatform;

std::string LowerAppName() {
    std::string name = AppConst::AppName;
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 127 may be.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name;
}

bool IsConsole(RuntimePlatform) { return false; } // no console platforms are built

// Being marked as not returning, it lets callers use a value after their check without a dummy
// return.
[[noreturn]] void Fail(const char* operation, const std::string& what) {
    throw std::runtime_error(std::string("Vaskor.Util.") + operation + ": " + what);
}

// Nearest integer, halves to the even neighbour, whatever the floating-point rounding mode is.
double RoundHalfEven(double v) {
    // With floor as the base, negatives follow the same rule: 2.5 gives 2, 3.5 gives 4, and -2.5
    // has low -3, which is odd, so it gives -2. Infinities come out unchanged and are left for the
    // caller to reject.
    double low = std::floor(v);
    double fraction = v - low; // exact for every finite double
    if (fraction > 0.5) return low + 1;
    if (fraction < 0.5) return low;
    return std::fmod(low, 2.0) == 0 ? low : low + 1;
}

std::string Quote(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Returns a view into the same characters, valid only as long as the caller's text.
std::string_view Trim(std::string_view text) {
    auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

// Decimal text of a number, with an optional sign; the whole text must be used.
template <class T>
T ParseNumber(const char* operation, std::string_view text, const char* kind) {
    // from_chars accepts a minus but neither a plus nor leading spaces, so both are removed first.
    // " +5 " gives 5, while "+-1" is emptied and so rejected.
    std::string_view digits = Trim(text);
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
        if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits = {}; // "+-1"
    }
    T value{};
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Syntax is judged before range, so "99999999999x" is reported as not a number, and only a
    // well-formed value that is too large is called out of range. The end test refuses trailing
    // text such as "12x".
    if (digits.empty() || ec == std::errc::invalid_argument || end != digits.data() + digits.size())
        Fail(operation, Quote(text) + " is not " + kind);
    if (ec == std::errc::result_out_of_range) Fail(operation, Quote(text) + " is out of range");
    return value;
}

std::string FormatNumber(double value) {
    char buffer[64];
    // Seventeen significant digits are enough to tell any two doubles apart, so the message shows
    // the exact value that was refused.
    std::snprintf(buffer, sizeof(buffer), "%.17g", value);
    return buffer;
}

template <class T>
T RoundToInteger(const char* operation, double value, const char* range) {
    if (std::isnan(value)) Fail(operation, "NaN is not a number");
    double rounded = RoundHalfEven(value);
    // Both bounds are exact powers of two (or one below), so the comparisons are exact.
    constexpr double kLow = static_cast<double>(std::numeric_limits<T>::min());
    // The upper limit is the negated minimum because the largest int64_t has no exact double. For
    // int32_t, 2147483647.4 rounds to 2147483647 and passes, while 2147483647.5 rounds to
    // 2147483648 and fails.
    constexpr double kHighExclusive = -kLow;
    // Written as a negated "in range" test after rounding, so the cast below only sees values that
    // fit. Infinities fail here as well.
    if (!(rounded >= kLow && rounded < kHighExclusive))
        Fail(operation, FormatNumber(value) + " is out of the " + range + " range");
    return static_cast<T>(rounded);
}

float ToFloat32(double value) {
    // Values past the float range become infinities (as the hardware would round them), without
    // the undefined behaviour of an out-of-range cast.
    constexpr double kOverflow = 0x1.ffffffp+127; // FLT_MAX plus half of its last step
    // Between FLT_MAX and the halfway point a value rounds back to FLT_MAX; from the halfway point
    // on it becomes an infinity. NaN and infinities skip this block and convert as they are.
    if (std::isfinite(value) && std::fabs(value) > FLT_MAX) {
        if (std::fabs(value) >= kOverflow) return value > 0 ? HUGE_VALF : -HUGE_VALF;
        return value > 0 ? FLT_MAX : -FLT_MAX;
    }
    return static_cast<float>(value);
}

// Keeps two decimals, halves going to even: 0.125 becomes 12.5, then 12, then 0.12.
double RoundFloat(float f) {
    // From 1e16 on a double has no decimals left to round.
    if (!std::isfinite(f) || std::fabs(f) >= 1e16) return f;
    // f has 24 significant bits, so f * 100 is exact in a double and only the rounding decides.
    return RoundHalfEven(static_cast<double>(f) * 100.0) / 100.0;
}

std::mt19937& Generator() {
    // Seeded once, on the first call, and then shared by all callers. Only that initialisation is
    // synchronised, so draws must not run on several threads at once.
    static std::mt19937 generator{std::random_device{}()};
    return generator;
}

std::string Hex(const unsigned char* digest, unsigned length) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (unsigned i = 0; i < length; ++i) {
        // The high half of the byte comes first and leading zeros stay, so byte 10 becomes "0a"
        // and the text always has two characters per byte.
        out.push_back(kDigits[digest[i] >> 4]);
        out.push_back(kDigits[digest[i] & 0xF]);
    }
    return out;
}

// Streams bytes into an MD5 context; feed() may be called many times.
class Md5 {
public:
    Md5() : mCtx(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
        if (!mCtx || EVP_DigestInit_ex(mCtx.get(), EVP_md5(), nullptr) != 1)
            throw std::runtime_error("MD5 is not available");
    }
    void Feed(const void* data, size_t size) {
        if (EVP_DigestUpdate(mCtx.get(), data, size) != 1) throw std::runtime_error("MD5 update failed");
    }
    // Ends the digest, so call it once, after the last Feed. Inside the class the name Hex means
    // this method, hence the qualified call to the free function.
    std::string Hex() {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned length = 0;
        if (EVP_DigestFinal_ex(mCtx.get(), digest, &length) != 1) throw std::runtime_error("MD5 final failed");
        return Vaskor::Hex(digest, length);
    }

private:
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> mCtx;
};

engine::Transform* RequireTransform(const char* operation, engine::GameObject* go) {
    if (!go) Fail(operation, "the object is null or destroyed");
    return go->transform();
}

// A null parent is an ordinary case, since an object at the root has none, and gives the same null
// as a path that is not found.
engine::GameObject* FindBelow(engine::Transform* parent, const std::string& path) {
    if (!parent) return nullptr;
    engine::Transform* found = parent->Find(path);
    return found ? found->gameObject() : nullptr;
}

std::string ReadOrFail(const char* operation, const std::string& path) {
    std::string bytes, error;
    if (!engine::Files::ReadAll(path, bytes, error)) Fail(operation, error);
    return bytes;
}
} // namespace

std::string Util::DataPath() {
    const auto& platform = engine::Platform::Current();
    std::string game = LowerAppName();
    // Mobile is tested first, so DebugMode has no effect there. Each branch ends in a slash
    // because callers append file names directly.
    if (platform.IsMobile()) return platform.persistentDataPath + "/" + game + "/";
    if (AppConst::DebugMode) return platform.dataPath + "/StreamingAssets/";
    if (platform.platform == RuntimePlatform::OSXEditor) {
        const std::string& data = platform.dataPath;
        size_t slash = data.rfind('/');
        // Replaces the last folder of dataPath with the application's name: "/work/proj/Assets"
        // and "game" give "/work/proj/game/". Keeping slash + 1 characters preserves the
        // separator.
        return (slash == std::string::npos ? std::string() : data.substr(0, slash + 1)) + game + "/";
    }
    return "c:/" + game + "/";
}

std::string Util::GetRelativePath() {
    const auto& platform = engine::Platform::Current();
    if (platform.IsEditor()) {
        std::string cwd = std::filesystem::current_path().string();
        // The result is a URL, which needs forward slashes, while the working directory may
        // contain backslashes.
        std::replace(cwd.begin(), cwd.end(), '\\', '/');
        return "file://" + cwd + "/Assets/StreamingAssets/";
    }
    if (platform.IsMobile() || IsConsole(platform.platform)) return "file:///" + DataPath();
    return "file://" + platform.streamingAssetsPath + "/";
}

std::string Util::AppContentPath() {
    const auto& platform = engine::Platform::Current();
    if (platform.platform == RuntimePlatform::IPhonePlayer) return platform.dataPath + "/Raw/";
    // On Android the bundled files sit inside the application package, so this is a URL into an
    // archive and ordinary file calls cannot open it.
    if (platform.platform == RuntimePlatform::Android) return "jar:file://" + platform.dataPath + "!/assets/";
    return platform.dataPath + "/StreamingAssets/";
}

int Util::getDevieceType() {
    switch (engine::Platform::Current().platform) {
    case RuntimePlatform::WindowsPlayer: return 2;
    case RuntimePlatform::Android: return 3;
    case RuntimePlatform::IPhonePlayer: return 4;
    // Editors and every platform not listed above share the value 1.
    default: return 1;
    }
}

void Util::ClearMemory() {
    // Scripts are collected before malloc_trim, so that memory they release can go back to the
    // system in the same call. Without a client only the trim happens.
    if (binding::LuaClient* host = binding::LuaClient::Current()) host->LuaGC();
    malloc_trim(0);
}

// Conversions

int32_t Util::Int(double value) { return RoundToInteger<int32_t>("Int", value, "32-bit integer"); }
// Text is stricter than a number: Int("2.5") throws because parsing stops at the point, while
// Int(2.5) rounds to 2.
int32_t Util::Int(std::string_view text) { return ParseNumber<int32_t>("Int", text, "an integer"); }
int64_t Util::Long(double value) { return RoundToInteger<int64_t>("Long", value, "64-bit integer"); }
int64_t Util::Long(std::string_view text) { return ParseNumber<int64_t>("Long", text, "an integer"); }
// Narrows to float first and then rounds to two decimals, so the result is what a float would have
// held, returned as a double.
double Util::Float(double value) { return RoundFloat(ToFloat32(value)); }
double Util::Float(std::string_view text) { return Float(ParseNumber<double>("Float", text, "a number")); }

float Util::RandomFromBits(float min, float max, uint32_t bits) {
    // The divisor is the largest 32-bit value, so bits 0 gives t = 0 and all bits set gives t = 1;
    // both ends can be returned.
    double t = static_cast<double>(bits) / 4294967295.0;
    // lerp hits both ends exactly at t = 0 and t = 1.
    float v = ToFloat32(std::lerp(static_cast<double>(min), static_cast<double>(max), t));
    // The ends are sorted because std::clamp requires low <= high, which lets callers pass min and
    // max in either order.
    float low = std::min(min, max), high = std::max(min, max);
    return std::clamp(v, low, high);
}

float Util::Random(float min, float max) { return RandomFromBits(min, max, static_cast<uint32_t>(Generator()())); }

std::string Util::Uid(std::string_view uid) {
    // Keeps what follows the last underscore: "player_12_7" gives "7", "player" is returned whole,
    // and "player_" gives an empty string.
    size_t underscore = uid.rfind('_');
    return std::string(underscore == std::string_view::npos ? uid : uid.substr(underscore + 1));
}

int64_t Util::GetTime() {
    using namespace std::chrono;
    // Milliseconds of wall-clock time, which can jump when the system clock is set, so a
    // difference of two values is not a reliable duration.
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

bool Util::NetAvailable() { return engine::Reachability::Current() != engine::Reachability::NotReachable; }
bool Util::IsWifi() { return engine::Reachability::Current() == engine::Reachability::ViaLocalAreaNetwork; }

// Objects

engine::GameObject* Util::Child(engine::GameObject* go, const std::string& subnode) {
    return FindBelow(RequireTransform("Child", go), subnode);
}
engine::GameObject* Util::Child(engine::Transform* go, const std::string& subnode) {
    // Checked here because RequireTransform only takes a GameObject; the message matches the one
    // from the other overload.
    if (!go) Fail("Child", "the object is null or destroyed");
    return FindBelow(go, subnode);
}
engine::GameObject* Util::Peer(engine::GameObject* go, const std::string& subnode) {
    // The search starts at the parent, so subnode begins with the sibling's own name. A null
    // object throws, but an object without a parent gives null.
    return FindBelow(RequireTransform("Peer", go)->parent(), subnode);
}
engine::GameObject* Util::Peer(engine::Transform* go, const std::string& subnode) {
    if (!go) Fail("Peer", "the object is null or destroyed");
    return FindBelow(go->parent(), subnode);
}

void Util::ClearChild(engine::Transform* go) {
    if (!go) return;
    // Counting down keeps the remaining indexes valid whether Destroy detaches a child at once or
    // later.
    for (int i = go->childCount() - 1; i >= 0; --i)
        if (engine::Transform* child = go->GetChild(i)) engine::Object::Destroy(child->gameObject());
}

// Digests

std::string Util::md5(std::string_view source) {
    Md5 digest;
    digest.Feed(source.data(), source.size());
    return digest.Hex();
}

std::string Util::md5file(const std::string& file) {
    // Block by block: a file of any size takes the same little memory.
    Md5 digest;
    std::string error;
    // A read error throws even if some blocks were already fed, so the digest of a partial file is
    // never returned.
    if (!engine::Files::ReadBlocks(
            file, [&](const char* data, size_t size) { digest.Feed(data, size); }, error))
        throw std::runtime_error("md5file() fail, error:" + error);
    return digest.Hex();
}

// Logging

std::string Util::TimeStamp(const std::tm& localTime) {
    char buffer[16];
    // Uses the 12-hour clock without a day-half mark, so 15:04:05 is written "03:04:05". Those
    // eight characters and the terminator fit the buffer.
    std::strftime(buffer, sizeof(buffer), "%I:%M:%S", &localTime);
    return buffer;
}

namespace {
std::string Stamped(std::string_view text) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's own struct, so threads logging together do not share the
    // static one that localtime uses.
    localtime_r(&now, &local);
    return Util::TimeStamp(local) + "\t" + std::string(text);
}
} // namespace

void Util::LogWarning(std::string_view message) { engine::Log::Warning(Stamped(message)); }
void Util::LogError(std::string_view str) { engine::Log::Error(Stamped(str)); }

// Scripts

binding::CallResult Util::CallMethod(const std::string& module, const std::string& func,
                                     std::span<const binding::ScriptValue> args) {
    // The host is the binding layer's current client; its CallFunction is the host's.
    binding::LuaClient* host = binding::LuaClient::Current();
    // The function is looked up by its joined name, such as "Game.OnStart". With no client running
    // the caller gets Missing, not an exception.
    return host ? host->CallFunction(module + "." + func, args) : binding::CallResult::Missing;
}

// Settings

int32_t Util::GetIntByKey(const std::string& key) { return engine::SettingsStore::GetInt(key); }
bool Util::HasKey(const std::string& key) { return engine::SettingsStore::HasKey(key); }
std::string Util::GetStringByKey(const std::string& key) { return engine::SettingsStore::GetString(key); }

void Util::SetIntByKey(const std::string& key, int32_t value) {
    // Deleting first lets a key change its type.
    engine::SettingsStore::DeleteKey(key);
    engine::SettingsStore::SetInt(key, value);
    // Saved on each change, so setting many keys in a loop also saves that many times.
    engine::SettingsStore::Save();
}

void Util::SetStringByKey(const std::string& key, const std::string& value) {
    engine::SettingsStore::DeleteKey(key);
    engine::SettingsStore::SetString(key, value);
    engine::SettingsStore::Save();
}

// Unlike the two setters, this and RemoveDataByKey do not call Save() themselves.
void Util::ClearPlayerData() { engine::SettingsStore::DeleteAll(); }
void Util::RemoveDataByKey(const std::string& key) { engine::SettingsStore::DeleteKey(key); }

// XML files

void Util::CreateXmlFile(const std::string& fileName) { XmlFiles::Create(fileName); }
void Util::UpdateXml(const std::string& fileName, const std::string& key, const std::string& value) {
    XmlFiles::Update(fileName, key, value);
}
std::string Util::GetXmlValue(const std::string& fileName, const std::string& key) {
    return XmlFiles::GetValue(fileName, key);
}

// Files and folders

std::string Util::GetFileText(const std::string& path) { return ReadOrFail("GetFileText", path); }

std::optional<std::string> Util::ReadFromFile(const std::string& path) {
    // Goes through the asset system, not the file system. An unmapped path and an asset that does
    // not load both give an empty optional, whereas GetFileText throws.
    std::optional<std::string> assetPath = UAsset::AssetPath::ActualPath(path);
    if (!assetPath) return std::nullopt;
    auto* text = UAsset::AssetManager::LoadAsset<engine::TextAsset>(*assetPath);
    if (!text) return std::nullopt;
    return std::string(text->text());
}

void Util::ReplaceScene(const std::string& sceneName, int addType) {
    // 2 adds the scene to those loaded and 1 replaces them; any other value, 0 included, unloads
    // the named scene.
    if (addType == 2)
        engine::SceneManager::LoadScene(sceneName, engine::LoadSceneMode::Additive);
    else if (addType == 1)
        engine::SceneManager::LoadScene(sceneName, engine::LoadSceneMode::Single);
    else
        engine::SceneManager::UnloadSceneAsync(sceneName);
}

void Util::CheckForCreateDir(const std::string& path) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) return;
    // Creates missing parent folders too and overwrites ec, so an error left by the test above
    // does not count.
    fs::create_directories(path, ec);
    if (ec) Fail("CheckForCreateDir", "cannot create " + path + ": " + ec.message());
}

bool Util::CheckForCrateFile(const std::string& path) {
    std::error_code ec;
    fs::file_status status = fs::status(path, ec);
    if (fs::is_directory(status)) Fail("CheckForCrateFile", path + " is a folder");
    // True means the file was already there and is left untouched; false means an empty one has
    // just been created.
    if (fs::exists(status)) return true;
    std::string error;
    if (!engine::Files::WriteAll(path, {}, error)) Fail("CheckForCrateFile", error);
    return false;
}

std::string Util::ReadBytesFile(const std::string& path) { return ReadOrFail("ReadBytesFile", path); }

void Util::WriteBytesFile(std::string_view tData, const std::string& path) {
    std::string error;
    if (!engine::Files::WriteAll(path, tData, error)) Fail("WriteBytesFile", error);
}

void Util::DeleteFileOrDirectory(const std::string& path) {
    std::error_code ec;
    // A missing path or a plain file is silently left alone. For a folder only the contents go,
    // and the folder itself stays.
    if (!fs::is_directory(path, ec)) return;
    // Collect first: removing while iterating would invalidate the iterator.
    std::vector<fs::path> entries;
    // A failed increment(ec) also ends the loop, so ec is checked afterwards; otherwise a partial
    // listing would pass for a complete one.
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
    if (ec) Fail("DeleteFileOrDirectory", "cannot list " + path + ": " + ec.message());
    for (const fs::path& entry : entries) {
        // Removes subfolders with their contents. The first failure stops the work, and entries
        // deleted before it stay deleted.
        fs::remove_all(entry, ec);
        if (ec) Fail("DeleteFileOrDirectory", "cannot delete " + entry.string() + ": " + ec.message());
    }
}

} // namespace Vaskor
