#include "binding/LuaClass.h"
#include "scripting/PosHelper.h"

namespace Vaskor {
namespace {
void SetLPos2(PosHelper* p, float x, float y) { p->SetLPos(x, y); }
void SetLPos3(PosHelper* p, float x, float y, float z) { p->SetLPos(x, y, z); }
} // namespace

void RegisterPosHelper(binding::LuaState& state) {
    binding::LuaClass<PosHelper>(state, "Vaskor.PosHelper")
        .Base<engine::Component>()
        .Method<&PosHelper::GetLPosX>("GetLPosX")
        .Method<&PosHelper::GetLPosY>("GetLPosY")
        .Method<&PosHelper::GetLPosZ>("GetLPosZ")
        .Method<&SetLPos2, &SetLPos3>("SetLPos")
        .Method<&PosHelper::SetLPosInvalid>("SetLPosInvalid");
}

} // namespace Vaskor
