#include "engine/io/SettingsStore.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>
#include <zlib.h>

#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/core/Subsystems.h"
#include "engine/io/Files.h"

namespace engine {
namespace {
constexpr char kMagic[4] = {'V', 'S', 'K', 'S'};
constexpr uint32_t kVersion = 1;
constexpr uint8_t kTypeInt = 1, kTypeFloat = 2, kTypeString = 3;
// Fuzzing builds accept any checksum so mutated inputs reach the entry parser.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
constexpr bool kIgnoreChecksum = true;
#else
constexpr bool kIgnoreChecksum = false;
#endif

uint32_t Crc(std::string_view bytes) {
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes lengths as uInt; feed it in slices so huge inputs stay correct.
    const auto* p = reinterpret_cast<const Bytef*>(bytes.data());
    size_t left = bytes.size();
    while (left > 0) {
        uInt n = static_cast<uInt>(std::min<size_t>(left, 1u << 30));
        crc = crc32(crc, p, n);
        p += n;
        left -= n;
    }
    return static_cast<uint32_t>(crc);
}

void PutU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Bounds-checked reads; the first failure sticks.
class Reader {
public:
    explicit Reader(std::string_view bytes) : mBytes(bytes) {}
    bool Ok() const { return bOk; }
    size_t Left() const { return mBytes.size() - mPos; }
    uint8_t U8() {
        if (!Need(1)) return 0;
        return static_cast<uint8_t>(mBytes[mPos++]);
    }
    uint32_t U32() {
        if (!Need(4)) return 0;
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t(static_cast<uint8_t>(mBytes[mPos + i])) << (8 * i);
        mPos += 4;
        return v;
    }
    std::string_view Bytes(size_t n) {
        if (!Need(n)) return {};
        std::string_view s = mBytes.substr(mPos, n);
        mPos += n;
        return s;
    }

private:
    bool Need(size_t n) {
        if (!bOk || Left() < n) bOk = false;
        return bOk;
    }
    std::string_view mBytes;
    size_t mPos = 0;
    bool bOk = true;
};

struct State {
    bool bLoaded = false;
    std::string folder; // the data folder the memory belongs to
    SettingsStore::Map values;
    // What this process changed since its last save, replayed over the file at the next save: a value
    // to store, or none for a removal; bCleared: everything was removed first.
    std::map<std::string, std::optional<SettingsStore::Value>, std::less<>> tPending;
    bool bCleared = false;
    bool bDamageLogged = false; // the file was found damaged when it was read
};

State& S() {
    static State& state = *new State; // never destroyed, like the part table that resets and saves it
    // Joined on first use: a store never touched has nothing to forget or to save.
    static const bool joined =
        (Subsystems::Register({"SettingsStore", &SettingsStore::Reset, nullptr, [] { SettingsStore::SavePending(); }}),
         true);
    (void)joined;
    return state;
}

std::string CurrentFolder() {
    const std::string& folder = Platform::Current().persistentDataPath;
    return folder.empty() ? Platform::DefaultPersistentDataPath() : folder;
}

std::string FileIn(const std::string& folder) { return folder + "/" + SettingsStore::kFileName; }

// Reads the store file into `out`: false with the reason when it is there but cannot be read or parsed.
bool ReadStore(const std::string& path, SettingsStore::Map& out, std::string& error) {
    out.clear();
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return true;
    std::string bytes;
    if (!Files::ReadAll(path, bytes, error) || !SettingsStore::Parse(bytes, out, error)) {
        out.clear();
        return false;
    }
    return true;
}

// Makes sure memory holds the store of the current data folder.
State& Loaded() {
    State& s = S();
    std::string folder = CurrentFolder();
    if (s.bLoaded && s.folder == folder) return s;
    s = State{};
    s.bLoaded = true;
    s.folder = folder;
    const std::string path = FileIn(folder);
    std::string error;
    if (!ReadStore(path, s.values, error)) {
        s.bDamageLogged = true;
        Log::Error("settings store " + path + " is damaged (" + error + "); reading it as empty, it is kept as " +
                   path + ".corrupt at the next save");
    }
    return s;
}

bool HasPending(const State& s) { return s.bLoaded && (s.bCleared || !s.tPending.empty()); }

template <class T>
const T* Find(std::string_view key) {
    State& s = Loaded();
    auto it = s.values.find(key);
    return it == s.values.end() ? nullptr : std::get_if<T>(&it->second);
}

void Put(std::string_view key, SettingsStore::Value value) {
    State& s = Loaded();
    s.values.insert_or_assign(std::string(key), value);
    s.tPending.insert_or_assign(std::string(key), std::move(value));
}

// An exclusive advisory lock on a file beside the store, held until destroyed. Every save of every
// process takes it, so no two read-merge-write cycles overlap.
class SaveLock {
public:
    ~SaveLock() {
        if (mFd >= 0) ::close(mFd); // closing the descriptor releases the lock
    }
    bool Acquire(const std::string& path, std::string& error) {
        mFd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (mFd < 0) {
            error = "cannot open the lock file " + path + ": " + Files::ErrnoText(errno);
            return false;
        }
        while (::flock(mFd, LOCK_EX) != 0) {
            if (errno == EINTR) continue;
            error = "cannot lock " + path + ": " + Files::ErrnoText(errno);
            return false;
        }
        return true;
    }

private:
    int mFd = -1;
};

// Writes the changes of `s` into the store file of the folder they were made in.
bool SaveState(State& s) {
    const std::string path = FileIn(s.folder);
    std::error_code ec;
    std::filesystem::create_directories(s.folder, ec);
    if (ec) {
        Log::Error("settings store: cannot create the folder " + s.folder + ": " + ec.message());
        return false;
    }
    std::string error;
    SaveLock lock;
    if (!lock.Acquire(path + SettingsStore::kLockSuffix, error)) {
        Log::Error("settings store: " + error);
        return false;
    }
    // Under the lock no other save is writing, so any temporary still there was left by a crash.
    Files::RemoveStaleTemporaries(path);

    // What is on disk now, which may hold another process's saves since this one read the file.
    SettingsStore::Map merged;
    if (!ReadStore(path, merged, error)) {
        if (!s.bDamageLogged)
            Log::Error("settings store " + path + " was found damaged (" + error + ") when saving; it is kept as " +
                       path + ".corrupt");
        // The damaged file is evidence of what went wrong; keep it beside the new one.
        const std::string aside = path + ".corrupt";
        std::filesystem::remove(aside, ec);
        std::filesystem::create_hard_link(path, aside, ec);
        if (ec) std::filesystem::copy_file(path, aside, std::filesystem::copy_options::overwrite_existing, ec);
        if (ec && std::filesystem::exists(path)) {
            Log::Error("settings store: cannot keep the damaged " + path + " aside (" + ec.message() +
                       "); it is not replaced");
            return false;
        }
    }
    if (s.bCleared) merged.clear();
    for (const auto& [key, change] : s.tPending) {
        if (change)
            merged.insert_or_assign(key, *change);
        else if (auto it = merged.find(key); it != merged.end())
            merged.erase(it);
    }
    if (!Files::WriteAtomicUnique(path, SettingsStore::Serialize(merged), error)) {
        Log::Error("settings store: " + error);
        return false;
    }
    s.values = std::move(merged);
    s.tPending.clear();
    s.bCleared = false;
    s.bDamageLogged = false;
    return true;
}
} // namespace

int32_t SettingsStore::GetInt(std::string_view key, int32_t defaultValue) {
    const int32_t* v = Find<int32_t>(key);
    return v ? *v : defaultValue;
}

float SettingsStore::GetFloat(std::string_view key, float defaultValue) {
    const float* v = Find<float>(key);
    return v ? *v : defaultValue;
}

std::string SettingsStore::GetString(std::string_view key, std::string_view defaultValue) {
    const std::string* v = Find<std::string>(key);
    return v ? *v : std::string(defaultValue);
}

bool SettingsStore::HasKey(std::string_view key) {
    State& s = Loaded();
    return s.values.find(key) != s.values.end();
}

void SettingsStore::SetInt(std::string_view key, int32_t value) { Put(key, value); }
void SettingsStore::SetFloat(std::string_view key, float value) { Put(key, value); }
void SettingsStore::SetString(std::string_view key, std::string_view value) { Put(key, std::string(value)); }

void SettingsStore::DeleteKey(std::string_view key) {
    State& s = Loaded();
    if (auto it = s.values.find(key); it != s.values.end()) s.values.erase(it);
    // Recorded even when memory has no such key: another process may have saved it meanwhile.
    s.tPending.insert_or_assign(std::string(key), std::nullopt);
}

void SettingsStore::DeleteAll() {
    State& s = Loaded();
    s.values.clear();
    s.tPending.clear();
    s.bCleared = true;
}

bool SettingsStore::Save() { return SaveState(Loaded()); }

bool SettingsStore::SavePending() {
    State& s = S();
    // Nothing loaded means nothing changed; never read a store only to find that out.
    if (!HasPending(s)) return true;
    return SaveState(s);
}

bool SettingsStore::HasPendingChanges() { return HasPending(S()); }

void SettingsStore::Reset() { S() = State{}; }

std::string SettingsStore::FilePath() { return FileIn(CurrentFolder()); }

std::string SettingsStore::Serialize(const Map& values) {
    std::string out(kMagic, sizeof(kMagic));
    PutU32(out, kVersion);
    PutU32(out, static_cast<uint32_t>(values.size()));
    for (const auto& entry : values) {
        const std::string& key = entry.first;
        std::visit(
            [&out, &key](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                out.push_back(static_cast<char>(std::is_same_v<T, int32_t> ? kTypeInt
                                                : std::is_same_v<T, float> ? kTypeFloat
                                                                           : kTypeString));
                PutU32(out, static_cast<uint32_t>(key.size()));
                out += key;
                if constexpr (std::is_same_v<T, int32_t>) {
                    PutU32(out, static_cast<uint32_t>(v));
                } else if constexpr (std::is_same_v<T, float>) {
                    uint32_t bits = 0;
                    std::memcpy(&bits, &v, sizeof(bits));
                    PutU32(out, bits);
                } else {
                    PutU32(out, static_cast<uint32_t>(v.size()));
                    out += v;
                }
            },
            entry.second);
    }
    PutU32(out, Crc(out));
    return out;
}

bool SettingsStore::Parse(std::string_view bytes, Map& out, std::string& error) {
    out.clear();
    constexpr size_t kHeader = sizeof(kMagic) + 4 + 4;
    if (bytes.size() < kHeader + 4) {
        error = "too short: " + std::to_string(bytes.size()) + " bytes";
        return false;
    }
    if (std::memcmp(bytes.data(), kMagic, sizeof(kMagic)) != 0) {
        error = "not a settings store file";
        return false;
    }
    std::string_view body = bytes.substr(0, bytes.size() - 4);
    Reader crcReader(bytes.substr(bytes.size() - 4));
    if (!kIgnoreChecksum && crcReader.U32() != Crc(body)) {
        error = "checksum mismatch";
        return false;
    }
    Reader r(body.substr(sizeof(kMagic)));
    uint32_t version = r.U32();
    if (version != kVersion) {
        error = "unknown version " + std::to_string(version);
        return false;
    }
    uint32_t count = r.U32();
    // The smallest entry is 9 bytes (type, key length, empty key, a 4-byte value).
    if (count > r.Left() / 9) {
        error = "entry count " + std::to_string(count) + " does not fit the file";
        return false;
    }
    Map values;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t type = r.U8();
        std::string_view key = r.Bytes(r.U32());
        Value value;
        switch (type) {
        case kTypeInt: value = static_cast<int32_t>(r.U32()); break;
        case kTypeFloat: {
            uint32_t bits = r.U32();
            float f = 0;
            std::memcpy(&f, &bits, sizeof(f));
            value = f;
            break;
        }
        case kTypeString: value = std::string(r.Bytes(r.U32())); break;
        default: error = "entry " + std::to_string(i) + " has unknown type " + std::to_string(type); return false;
        }
        if (!r.Ok()) {
            error = "truncated in entry " + std::to_string(i);
            return false;
        }
        if (!values.emplace(std::string(key), std::move(value)).second) {
            error = "duplicate key in entry " + std::to_string(i);
            return false;
        }
    }
    if (r.Left() != 0) {
        error = std::to_string(r.Left()) + " stray bytes after the entries";
        return false;
    }
    out = std::move(values);
    return true;
}

} // namespace engine
