#pragma once
// The scripts' static utility library: conversions, random numbers and the clock, network state,
// child lookups, digests, logging with a time stamp, calling scripts by name, the persistent
// settings, small XML settings files, plain file operations, and the folder and URL operations.
// Failures the scripts must see are thrown as std::runtime_error (the glue turns them into script
// errors); everything else is logged.
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "binding/ScriptValue.h"

namespace engine {
class GameObject;
class Transform;
} // namespace engine

namespace Vaskor {

class Util {
public:
    // The writable folder the scripts keep their files in (see the platform rules in Util.cpp).
    static std::string DataPath();
    static std::string GetRelativePath();
    static std::string AppContentPath();
    static int getDevieceType();

    // A full collection of the script heap, then of the client's own free memory.
    static void ClearMemory();

    // Conversions. Numbers with a fraction round to the nearest integer, halves to even; strings are
    // parsed as decimal integers (surrounding white space allowed). Out-of-range values and text that
    // is not an integer throw.
    static int32_t Int(double value);
    static int32_t Int(std::string_view text);
    static int64_t Long(double value);
    static int64_t Long(std::string_view text);
    // To a 32-bit float, then rounded to 2 decimal places, halves to even. The result is the double
    // nearest to that decimal, so scripts print 0.12 rather than the float's 0.119999997.
    static double Float(double value);
    static double Float(std::string_view text);

    // Uniform between min and max, both ends included.
    static float Random(float min, float max);
    // The draw behind Random: bits 0 gives min, bits 0xFFFFFFFF gives max.
    static float RandomFromBits(float min, float max, uint32_t bits);

    // `uid` after its last "_"; unchanged without one.
    static std::string Uid(std::string_view uid);
    // Milliseconds since 1970-01-01 00:00 UTC.
    static int64_t GetTime();

    // From engine::Reachability.
    static bool NetAvailable();
    static bool IsWifi();
    static bool CheckEnvironment() { return true; }
    // There is no editor build, so the generated binding code is never missing.
    static int CheckRuntimeFile() { return 0; }

    // The object at a path ("a/b") below `go`, or below `go`'s parent for Peer; null when there is
    // none (Peer of a root object finds nothing). A null `go` throws.
    static engine::GameObject* Child(engine::GameObject* go, const std::string& subnode);
    static engine::GameObject* Child(engine::Transform* go, const std::string& subnode);
    static engine::GameObject* Peer(engine::GameObject* go, const std::string& subnode);
    static engine::GameObject* Peer(engine::Transform* go, const std::string& subnode);
    // Destroys every child of `go` at the end of the frame, from the last to the first; null: nothing.
    static void ClearChild(engine::Transform* go);

    // Lower-case hexadecimal MD5 of the bytes / of the file's contents (throws "md5file() fail,
    // error:" + the reason).
    static std::string md5(std::string_view source);
    static std::string md5file(const std::string& file);

    // Debug logging is off in this client: Log prints nothing.
    static void Log(std::string_view) {}
    // "hh:mm:ss" (12-hour local time), a tab, the text.
    static void LogWarning(std::string_view message);
    static void LogError(std::string_view str);
    static std::string TimeStamp(const std::tm& localTime);

    // Calls the global script function module.func with the arguments through the script host (Missing
    // without one). Scripts calling it pass their own values unchanged (see its glue).
    static binding::CallResult CallMethod(const std::string& module, const std::string& func,
                                          std::span<const binding::ScriptValue> args = {});

    // The persistent settings store; the setters replace the key and save at once, Remove/Clear are
    // written with the next save.
    static int32_t GetIntByKey(const std::string& key);
    static bool HasKey(const std::string& key);
    static void SetIntByKey(const std::string& key, int32_t value);
    static std::string GetStringByKey(const std::string& key);
    static void SetStringByKey(const std::string& key, const std::string& value);
    static void ClearPlayerData();
    static void RemoveDataByKey(const std::string& key);

    // XML settings files in the writable data folder (see XmlFiles.h).
    static void CreateXmlFile(const std::string& fileName);
    static void UpdateXml(const std::string& fileName, const std::string& key, const std::string& value);
    static std::string GetXmlValue(const std::string& fileName, const std::string& key);

    // Files and folders by full path; failures throw with the path and the reason.
    static std::string GetFileText(const std::string& path);
    static void CheckForCreateDir(const std::string& path);
    // True when the file exists; otherwise creates it empty and answers false.
    static bool CheckForCrateFile(const std::string& path);
    static std::string ReadBytesFile(const std::string& path);
    static void WriteBytesFile(std::string_view tData, const std::string& path);
    // Empties a folder (files and sub-folders); the folder stays, and a file path or a missing path
    // is left alone.
    static void DeleteFileOrDirectory(const std::string& path);

    // The text of the text asset at "Assets/Vaskor/Art/" + path, loaded through the asset manager
    // (the load's reference is kept); none when there is no such text asset.
    static std::optional<std::string> ReadFromFile(const std::string& path);

    // Scene replacement by scene name: addType 2 loads the scene now beside the open ones, 1 loads it
    // now as the only scene, any other value unloads it asynchronously.
    static void ReplaceScene(const std::string& sceneName, int addType = 1);
};

} // namespace Vaskor
