#pragma once
// The persistent key-value store of small settings (ints, floats, strings), kept in the file
// "settings.dat" of the writable data folder. Reads and writes change memory; Save() writes the store
// so that a crash at any moment leaves either the previous or the new file. A damaged file is
// logged and read as empty; it is left in place until the next successful save, which first keeps a
// copy of it as "settings.dat.corrupt". The store follows the data folder: when
// Platform::Current().persistentDataPath changes, the next access reads the new folder's file.
//
// Several processes may share one data folder. A save holds an advisory lock (flock on
// "settings.dat.lock") while it reads the file again, applies this process's changes since its last
// save (sets, removals, a clear) on top of what is there, and writes the result through a temporary
// of its own. So saves never interleave, and a save keeps the keys another process saved meanwhile
// instead of replacing them; two processes changing the same key: the later save wins.
//
// Changes not yet saved are written by SavePending(), which runs when the application quits and when
// it is paused (the store joins those moments, and Engine::Reset, on its first use). Main thread only.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace engine {

class SettingsStore {
public:
    using Value = std::variant<int32_t, float, std::string>;
    using Map = std::map<std::string, Value, std::less<>>;

    static constexpr const char* kFileName = "settings.dat";
    static constexpr const char* kLockSuffix = ".lock";

    // A key stored with another type reads as the default.
    static int32_t GetInt(std::string_view key, int32_t defaultValue = 0);
    static float GetFloat(std::string_view key, float defaultValue = 0);
    static std::string GetString(std::string_view key, std::string_view defaultValue = {});
    static bool HasKey(std::string_view key);

    static void SetInt(std::string_view key, int32_t value);
    static void SetFloat(std::string_view key, float value);
    static void SetString(std::string_view key, std::string_view value);
    static void DeleteKey(std::string_view key);
    static void DeleteAll();

    // Writes this process's changes to its file (merged as above); false (and logged) when that
    // failed: the old file then stays and the changes wait for the next save.
    static bool Save();
    // Save() when there are changes not yet saved; true when there were none (the disk is not touched).
    static bool SavePending();
    static bool HasPendingChanges();

    // Forgets what is in memory; the next access reads the file again (tests, a changed folder).
    static void Reset();

    // The file of the current data folder.
    static std::string FilePath();

    // The file format, version 1, all numbers little-endian:
    //   "VSKS"                magic
    //   u32 version           1
    //   u32 count             number of entries
    //   count entries:        u8 type (1 int32, 2 float32, 3 string), u32 key length, key bytes,
    //                         then the value: int32 | float32 bits | u32 length + bytes
    //   u32 crc               CRC-32 (zlib) of every byte before it
    // Keys are unique and stored in ascending byte order.
    static std::string Serialize(const Map& values);
    // Fills `out` from file bytes; false with the reason in `error` for anything that is not a whole,
    // intact store of a known version.
    static bool Parse(std::string_view bytes, Map& out, std::string& error);
};

} // namespace engine
