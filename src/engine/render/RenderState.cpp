#include "engine/render/RenderState.h"

#include "engine/core/Subsystems.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"

namespace engine {
namespace {

void ResetRender() {
    RenderTexture::ResetAll();
    Shader::ResetGlobals();
    GL::Reset();
    CameraResetLoop();
}

} // namespace

void JoinRenderReset() {
    static const bool joined = (Subsystems::Register({"Render", &ResetRender, nullptr, nullptr}), true);
    (void)joined;
}

} // namespace engine
