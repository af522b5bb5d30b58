#include "scripting/PosHelper.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"

namespace Vaskor {

std::unique_ptr<engine::Component> PosHelper::Clone(engine::CloneContext& ctx) const {
    (void)ctx;
    return std::make_unique<PosHelper>();
}

float PosHelper::GetLPosX() const { return transform()->localPosition().x; }
float PosHelper::GetLPosY() const { return transform()->localPosition().y; }
float PosHelper::GetLPosZ() const { return transform()->localPosition().z; }

void PosHelper::SetLPos(float x, float y) { SetLPos(x, y, transform()->localPosition().z); }
void PosHelper::SetLPos(float x, float y, float z) { transform()->SetLocalPosition({x, y, z}); }
void PosHelper::SetLPosInvalid() { SetLPos(kInvalidX, 0, 0); }

void PosHelper::KeepDeclared() {}

VASKOR_COMPONENT(PosHelper, "Vaskor.PosHelper", )

} // namespace Vaskor
