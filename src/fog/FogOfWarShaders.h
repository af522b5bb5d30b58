#pragma once
// The fog of war's shaders, as software shader functions registered by name:
//   "FogOfWar/Blur"     blurs the fog texture ("_MainTex") by "_BlurAmount" texels with the kernel of
//                       the keyword enabled: "GAUSSIAN3" (3x3, 1-2-1), "GAUSSIAN5" (5x5, 1-4-6-4-1) or
//                       "ANTIALIAS" (the centre and four diagonal half-step taps).
//   "FogOfWar/Fog"      the full-screen composite: rebuilds each pixel's world position from the
//                       frustum-corner row its quad corner carries and the camera's depth texture, looks
//                       the position up in "_FogTex" (alpha = fog) and mixes "_FogColor" over the image.
//   "FogOfWar/ClearFog" lays the clear-fog camera's image ("_SkyboxTex") over the fogged image
//                       ("_MainTex") wherever that camera drew something other than its sky.
// The fog component's shader settings default to these names.
#include "engine/core/Math.h"

namespace FoW {

inline constexpr const char* kFogBlurShaderName = "FogOfWar/Blur";
inline constexpr const char* kFogShaderName = "FogOfWar/Fog";
inline constexpr const char* kClearFogShaderName = "FogOfWar/ClearFog";

// Shader property ids shared by every fog component, made once.
struct FoWIDs {
    int mainTex = -1;
    int skyboxTex = -1;
    int fogColorTex = -1;
    int cameraDir = -1;
    int cameraWS = -1;
    int frustumCornersWS = -1;
    int fogColor = -1;
    int mapOffset = -1;
    int mapSize = -1;
    int fogTextureSize = -1;
    int fogTex = -1;
    int outsideFogStrength = -1;

    void Initialise();
};

// The shared ids, filled on first use.
const FoWIDs& FogIds();
// "_BlurAmount" and the camera depth texture's id.
int BlurAmountId();
int CameraDepthTextureId();

// Registers the three shaders (once; again is harmless). Main thread.
void RegisterFogShaders();

// Far-plane test of the fog composite: a linear 0..1 depth at or beyond this is the sky.
inline constexpr float kFarPlaneDepth = 0.9999f;

} // namespace FoW
