#pragma once
// The scripts' utility library. This part holds the folder and URL operations and memory clean-up.
#include <string>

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
};

} // namespace Vaskor
