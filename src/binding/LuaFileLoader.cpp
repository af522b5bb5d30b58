#include "binding/LuaFileLoader.h"

namespace binding {

LuaFileLoader* LuaFileLoader::sInstance = nullptr;

// The newest loader serves every read; there is only ever one at a time in a running client.
LuaFileLoader::LuaFileLoader() { sInstance = this; }

LuaFileLoader::~LuaFileLoader() {
    if (sInstance == this) sInstance = nullptr;
}

} // namespace binding
