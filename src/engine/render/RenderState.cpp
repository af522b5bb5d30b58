/*
 * Ties the renderer's shared state to the engine reset and picks the shader for a material.
 * JoinRenderReset registers ResetRender once, through a function-local static; ShaderToDraw calls
 * it before touching the set of missing names, so a reset empties that set.
 */
#include "engine/render/RenderState.h"

#include <set>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/Subsystems.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "engine/render/Material.h"

namespace engine {
namespace {

// Shader names already reported missing: each is logged once per engine run.
std::set<std::string>& ReportedMissingShaders() {
    static auto* reported = new std::set<std::string>;
    return *reported;
}

void ResetRender() {
    ReportedMissingShaders().clear();
    RenderTexture::ResetAll();
    Shader::ResetGlobals();
    GL::Reset();
    CameraResetLoop();
}

} // namespace

const Shader& ShaderToDraw(const Material& material) {
    if (const Shader* shader = material.shaderObject()) return *shader;
    JoinRenderReset();
    // second is true for a newly inserted name only, so two materials naming the same missing
    // shader give one log line, about the first.
    if (ReportedMissingShaders().insert(material.shader()).second)
        Log::Error("Shader '" + material.shader() + "' not found: material '" + material.GetName() + "' draws magenta");
    return *Shader::ErrorShader();
}

void JoinRenderReset() {
    static const bool joined = (Subsystems::Register({"Render", &ResetRender, nullptr, nullptr}), true);
    (void)joined;
}

} // namespace engine
