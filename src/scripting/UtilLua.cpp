#include "binding/LuaClass.h"
#include "scripting/Util.h"
#include "startup/ScriptApi.h"

namespace Vaskor {
namespace {
std::shared_ptr<Util> NewUtil() { return std::make_shared<Util>(); }
} // namespace

void RegisterUtil(binding::LuaState& state) {
    binding::LuaClass<Util>(state, "Vaskor.Util")
        .New<&NewUtil>()
        .StaticReadOnly<&Util::DataPath>("DataPath")
        .Static<&Util::GetRelativePath>("GetRelativePath")
        .Static<&Util::AppContentPath>("AppContentPath")
        .Static<&Util::getDevieceType>("getDevieceType")
        .Static<&Util::ClearMemory>("ClearMemory");
}

} // namespace Vaskor
