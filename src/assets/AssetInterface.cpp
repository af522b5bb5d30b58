#include "assets/AssetInterface.h"

#include <algorithm>
#include <filesystem>

#include "assets/BundleLookup.h"
#include "engine/bundle/BundleData.h"
#include "engine/core/AssetLinks.h"
#include "engine/core/Log.h"
#include "engine/io/Files.h"
#include "engine/io/UpdateRecord.h"

// Held on the heap and never destroyed: bundles still open at exit must not be torn down after the
// engine's object registry is gone.
std::unique_ptr<engine::AssetBundle>& AssetInterface::mManifestAB = *new std::unique_ptr<engine::AssetBundle>();
engine::BundleManifest* AssetInterface::mABManifest = nullptr;
std::unordered_map<std::string, std::unique_ptr<engine::AssetBundle>>& AssetInterface::tAssetBundle =
    *new std::unordered_map<std::string, std::unique_ptr<engine::AssetBundle>>();

namespace {
std::string ToLowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size())
        text.replace(pos, from.size(), to);
    return text;
}

// Joins like a path combine: no separator added when the first part already ends in one.
std::string Combine(const std::string& first, const std::string& second) {
    if (first.empty()) return second;
    char last = first.back();
    return (last == '/' || last == '\\') ? first + second : first + "/" + second;
}

std::string CurrentPlatformName() {
    return AssetInterface::GetPlatformName(engine::Platform::Current().platform).value_or("");
}

// Length of the UTF-8 sequence starting with this byte (1 for a stray continuation byte).
size_t Utf8Length(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}
} // namespace

std::string AssetInterface::ContentOverrideFolder() { return UAsset::ContentOverrideFolder(); }

std::string AssetInterface::PackagedBundleFolder() {
    return Combine(engine::Platform::Current().streamingAssetsPath, "AssetBundles/" + CurrentPlatformName());
}

namespace {
// GetRealNameAB, told whether the override file's folder exists: when it does not, neither does the file.
std::string RealName(const std::string& abName, bool overrideFolderExists) {
    std::string base = AssetInterface::PackagedBundleFolder() + "/";
    std::string path = overrideFolderExists ? UAsset::LookUpBundleFile(abName, base) : base + abName;
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}
} // namespace

std::string AssetInterface::GetRealNameAB(const std::string& abName) { return RealName(abName, true); }

std::optional<std::string> AssetInterface::GetPlatformName(engine::RuntimePlatform platform) {
    using engine::RuntimePlatform;
    switch (platform) {
    case RuntimePlatform::Android: return "Android";
    case RuntimePlatform::IPhonePlayer: return "iOS";
    case RuntimePlatform::WindowsPlayer:
    case RuntimePlatform::WindowsEditor: return "Windows";
    case RuntimePlatform::OSXPlayer: return "OSX";
    default: return std::nullopt;
    }
}

namespace {
// Reads the platform bundle at path into data; the reason it gives no manifest, or empty when it
// does. Checked on the raw data because the bundle's own loading logs each failure on a line of its own.
std::string ReadManifestBundle(const std::string& path, std::shared_ptr<const engine::BundleData>& data) {
    std::string problem;
    data = engine::BundleData::ReadFile(path, &problem);
    if (!data) return problem;
    auto index = data->Find(engine::BundleManifest::kAssetName);
    if (!index || data->Entries()[*index].type != engine::AssetType::BundleManifest)
        return "bundle " + path + " holds no " + engine::BundleManifest::kAssetName;
    std::string bytes;
    if (!data->Extract(*index, bytes, &problem)) return problem;
    if (!engine::BundleManifest::FromJson(bytes, "'" + std::string(engine::BundleManifest::kAssetName) + "'", &problem))
        return "bundle " + path + ": " + problem;
    return {};
}

// "a, b, c", or the first few and how many there are in all: a broken install may list thousands.
std::string NameList(const std::vector<std::string>& names) {
    constexpr size_t kShown = 10;
    std::string text;
    for (size_t i = 0; i < names.size() && i < kShown; ++i) text += (i ? ", " : "") + names[i];
    if (names.size() > kShown) text += ", ... (" + std::to_string(names.size()) + " in all)";
    return text;
}

// Each dependency cycle once, as "a -> b -> a", found by a depth-first walk over the direct lists.
std::vector<std::string> DependencyCycles(const engine::BundleManifest& manifest) {
    enum class Mark { New, OnPath, Done };
    const auto& bundles = manifest.GetAllAssetBundles();
    std::unordered_map<std::string, Mark> marks;
    std::vector<std::string> cycles;
    struct Frame {
        const std::string* name;
        size_t next;
    };
    for (const auto& root : bundles) {
        if (marks[root] != Mark::New) continue;
        // Iterative, so a long chain of dependencies cannot exhaust the stack.
        std::vector<Frame> path{{&root, 0}};
        marks[root] = Mark::OnPath;
        while (!path.empty()) {
            Frame& top = path.back();
            const auto& deps = manifest.GetDirectDependencies(*top.name);
            if (top.next == deps.size()) {
                marks[*top.name] = Mark::Done;
                path.pop_back();
                continue;
            }
            const std::string& dep = deps[top.next++];
            Mark& mark = marks[dep];
            if (mark == Mark::New) {
                mark = Mark::OnPath;
                path.push_back({&dep, 0});
            } else if (mark == Mark::OnPath) {
                std::string cycle;
                auto from = std::find_if(path.begin(), path.end(), [&](const Frame& f) { return *f.name == dep; });
                for (auto it = from; it != path.end(); ++it) cycle += *it->name + " -> ";
                cycles.push_back(cycle + dep);
            }
        }
    }
    return cycles;
}

// What is wrong with a manifest that still loads: bundles it lists that are not there, dependency
// cycles. Empty when nothing is.
std::string ManifestDoubts(const engine::BundleManifest& manifest) {
    std::vector<std::string> missing;
    std::error_code ec;
    for (const auto& name : manifest.GetAllAssetBundles())
        if (!std::filesystem::is_regular_file(AssetInterface::GetRealNameAB(name), ec)) missing.push_back(name);
    std::vector<std::string> cycles = DependencyCycles(manifest);
    std::string doubts;
    if (!missing.empty()) doubts = "listed bundles not found: " + NameList(missing);
    if (!cycles.empty()) doubts += (doubts.empty() ? "" : "; ") + std::string("dependency cycles: ") + NameList(cycles);
    return doubts;
}
} // namespace

void AssetInterface::LoadAssetBundleManifest() {
    if (mManifestAB) mManifestAB->Unload(true);
    mManifestAB.reset();
    mABManifest = nullptr;
    ClearLuaBundle();

    auto platformName = GetPlatformName(engine::Platform::Current().platform);
    if (!platformName) {
        engine::Log::Error(std::string("no bundle platform for the running platform ") +
                           engine::RuntimePlatformName(engine::Platform::Current().platform) +
                           "; the bundle manifest is not loaded");
        return;
    }
    std::string path = GetRealNameAB(*platformName);
    // Scripts need no manifest, so start-up goes on without one; one line says which file failed.
    std::shared_ptr<const engine::BundleData> data;
    if (std::string problem = ReadManifestBundle(path, data); !problem.empty()) {
        engine::Log::Error("no bundle manifest: " + problem);
        return;
    }
    mManifestAB = std::make_unique<engine::AssetBundle>(std::move(data));
    // The manifest is held here by a plain pointer: unloading unused assets must see it as in use.
    static const uint64_t rootSource = engine::AddAssetRootSource([](const engine::AssetVisitor& visit) {
        if (mABManifest) visit(mABManifest);
    });
    (void)rootSource;
    mABManifest = mManifestAB->LoadAsset<engine::BundleManifest>(engine::BundleManifest::kAssetName);
    if (!mABManifest) return; // not expected after the check; the bundle has logged why
    if (std::string doubts = ManifestDoubts(*mABManifest); !doubts.empty())
        engine::Log::Warning("bundle manifest " + path + ": " + doubts);
}

std::vector<std::string> AssetInterface::GetAllDependencies(const std::string& abName) {
    if (!mABManifest) return {};
    return mABManifest->GetAllDependencies(abName);
}

std::string AssetInterface::LuaBundleName(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash);
    std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
    std::replace(dir.begin(), dir.end(), '\\', '/');

    std::string flat = ReplaceAll(dir, "Assets/", "");
    std::replace(flat.begin(), flat.end(), '/', '_');
    std::string name = "lua/" + ToLowerAscii(flat);

    if (dir.find("Config") != std::string::npos && !fileName.empty()) {
        size_t lastDot = fileName.rfind('.');
        std::string withoutExtension = lastDot == std::string::npos ? fileName : fileName.substr(0, lastDot);
        if (withoutExtension == "ConstantCfg.lua")
            name += "_" + ToLowerAscii(withoutExtension.substr(0, withoutExtension.find('.')));
        else
            name += "_" + ToLowerAscii(fileName.substr(0, Utf8Length(static_cast<unsigned char>(fileName[0]))));
    }
    return name;
}

namespace {
std::string Slashed(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// Whether a bundle file lies in the packaged bundle folder and not in the content override folder.
bool IsPackaged(const std::string& file) {
    std::string packaged = Slashed(AssetInterface::PackagedBundleFolder());
    if (!packaged.ends_with('/')) packaged += '/';
    return file.starts_with(packaged) && !file.starts_with(Slashed(AssetInterface::ContentOverrideFolder()));
}

struct BundleLocation {
    std::string file;
    bool bPackaged = false;
};

// Bundle name -> bundle file, as GetRealNameAB answered it since the locations were last forgotten.
// Start-up reads hundreds of scripts from a few bundles; asking the file system where each one's
// bundle lives every time costs more than compiling it. The override folder only changes through an
// update, which calls ForgetBundleLocations (or ClearLuaBundle) afterwards.
std::unordered_map<std::string, BundleLocation>& RealNames() {
    static auto* names = new std::unordered_map<std::string, BundleLocation>();
    return *names;
}

// Override folder (up to and including its last "/") -> whether it exists, remembered with the bundle
// locations: script bundles share the folder "lua/", which is missing until an update brings scripts, so
// one look-up spares one per bundle.
std::unordered_map<std::string, bool>& OverrideFolders() {
    static auto* folders = new std::unordered_map<std::string, bool>();
    return *folders;
}

std::string RealNameOfScriptBundle(const std::string& name) {
    const size_t slash = name.find_last_of("/\\");
    std::string folder =
        AssetInterface::ContentOverrideFolder() + name.substr(0, slash == std::string::npos ? 0 : slash + 1);
    auto known = OverrideFolders().find(folder);
    if (known == OverrideFolders().end()) {
        std::error_code ec;
        const bool exists = std::filesystem::is_directory(folder, ec);
        known = OverrideFolders().emplace(std::move(folder), exists).first;
    }
    return RealName(name, known->second);
}

// The bundle of the last script directory asked for: scripts come folder by folder, so most requests
// skip building the bundle name and both look-ups. Directories under "Config" spread over bundles by
// file name and are not remembered. Forgotten with the bundle locations.
struct LastDirectory {
    bool bValid = false;
    std::string dir; // the asset path up to its last "/"
    engine::AssetBundle* bundle = nullptr;
    bool bPackaged = false;
    bool bVerified = false;
};
LastDirectory& LastScriptDirectory() {
    static auto* last = new LastDirectory();
    return *last;
}

// Opened script bundles (by file) that a signed update installed, as its record vouches; forgotten
// with the bundles.
std::unordered_map<std::string, bool>& VerifiedBundles() {
    static auto* verified = new std::unordered_map<std::string, bool>();
    return *verified;
}

// A bundle of the override folder. The bytes checked against the update record are the bytes opened,
// so a file swapped after the check cannot borrow its trust.
std::shared_ptr<const engine::BundleData> ReadUpdatedBundle(const std::string& file, bool& verified, std::string* error,
                                                            bool* missing) {
    verified = false;
    const std::string overrideFolder = Slashed(AssetInterface::ContentOverrideFolder());
    const std::string updateFolder = engine::Platform::Current().persistentDataPath + "/UpdateData";
    if (!file.starts_with(overrideFolder)) return engine::BundleData::ReadFile(file, error, missing);
    const std::string relative = "Resources/" + file.substr(overrideFolder.size());
    engine::UpdateRecord record = engine::UpdateRecord::Load(updateFolder);
    const engine::UpdateRecord::File* entry = record.Find(relative);
    if (!entry || !entry->bVerified) return engine::BundleData::ReadFile(file, error, missing);
    std::string bytes, problem;
    if (!engine::Files::ReadAll(file, bytes, problem)) return engine::BundleData::ReadFile(file, error, missing);
    verified = record.VouchesFor(relative, bytes);
    return engine::BundleData::Parse(std::vector<uint8_t>(bytes.begin(), bytes.end()), file, error);
}

std::string_view DirectoryOf(const std::string& path) {
    for (size_t i = path.size(); i > 0; --i)
        if (path[i - 1] == '/' || path[i - 1] == '\\') return std::string_view(path).substr(0, i - 1);
    return {};
}

// The opened script bundle that holds a Lua file's asset path, opening it on first use; null when it
// cannot be opened.
engine::AssetBundle* ScriptBundleOf(const std::string& path, bool* packaged, bool* verified = nullptr) {
    LastDirectory& last = LastScriptDirectory();
    const std::string_view dir = DirectoryOf(path);
    if (last.bValid && dir == last.dir) {
        if (packaged) *packaged = last.bPackaged;
        if (verified) *verified = last.bVerified;
        return last.bundle;
    }
    const std::string name = AssetInterface::LuaBundleName(path);
    auto known = RealNames().find(name);
    if (known == RealNames().end()) {
        std::string file = RealNameOfScriptBundle(name);
        bool inPackage = IsPackaged(file);
        known = RealNames().emplace(name, BundleLocation{std::move(file), inPackage}).first;
    }
    const std::string& file = known->second.file;
    auto it = AssetInterface::tAssetBundle.find(file);
    if (it == AssetInterface::tAssetBundle.end()) {
        // A missing bundle is an ordinary miss (the binding layer reports the file); a bundle that is
        // there but cannot be read is worth an error of its own.
        std::string error;
        bool missing = false, fromVerifiedUpdate = false;
        auto data = known->second.bPackaged ? engine::BundleData::ReadFile(file, &error, &missing)
                                            : ReadUpdatedBundle(file, fromVerifiedUpdate, &error, &missing);
        if (!data) {
            if (!missing) engine::Log::Error(error);
            return nullptr;
        }
        it = AssetInterface::tAssetBundle.emplace(file, std::make_unique<engine::AssetBundle>(std::move(data))).first;
        VerifiedBundles()[file] = fromVerifiedUpdate;
    }
    const bool bundleVerified = VerifiedBundles()[file];
    last.bValid = dir.find("Config") == std::string_view::npos;
    last.dir.assign(dir);
    last.bundle = it->second.get();
    last.bPackaged = known->second.bPackaged;
    last.bVerified = bundleVerified;
    if (packaged) *packaged = known->second.bPackaged;
    if (verified) *verified = bundleVerified;
    return it->second.get();
}
} // namespace

engine::TextAsset* AssetInterface::LoadLuaAssetFromBundle(const std::string& path) {
    engine::AssetBundle* bundle = ScriptBundleOf(path, nullptr);
    if (!bundle) return nullptr;
    return dynamic_cast<engine::TextAsset*>(bundle->LoadAsset(path, engine::AssetType::Text));
}

std::optional<AssetInterface::LuaScriptEntry> AssetInterface::FindLuaScript(const std::string& path) {
    bool packaged = false, verified = false;
    engine::AssetBundle* bundle = ScriptBundleOf(path, &packaged, &verified);
    if (!bundle || !bundle->Data()) return std::nullopt;
    auto index = bundle->Data()->Find(path);
    if (!index || bundle->Data()->Entries()[*index].type != engine::AssetType::Text) return std::nullopt;
    return LuaScriptEntry{bundle->Data(), *index, packaged, verified};
}

void AssetInterface::ClearLuaBundle() {
    for (auto& [file, bundle] : tAssetBundle) bundle->Unload(true);
    tAssetBundle.clear();
    VerifiedBundles().clear();
    ForgetBundleLocations();
}

void AssetInterface::ForgetBundleLocations() {
    RealNames().clear();
    OverrideFolders().clear();
    LastScriptDirectory() = LastDirectory();
}

engine::Object* AssetInterface::EditorLoadAsset(const std::string&) { return nullptr; }

void AssetInterface::Shutdown() {
    if (mManifestAB) mManifestAB->Unload(true);
    mManifestAB.reset();
    mABManifest = nullptr;
    ClearLuaBundle();
}
