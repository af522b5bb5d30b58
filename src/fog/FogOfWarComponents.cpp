// The fog components' names and fields for templates and scenes.
#include "engine/core/ComponentRegistry.h"
#include "fog/FogOfWar.h"
#include "fog/FogOfWarUnit.h"

namespace FoW {

// The quoted names, of fields and of enum values alike, are what templates and scenes refer to. A
// member can be renamed freely as long as its string stays, but a changed string no longer matches
// existing data. mapResolution goes through a getter and setter pair because templates give it as
// a 2D vector, while the component keeps whole cells. The list holds the same settings that
// FogOfWar::Clone copies, and a new one belongs in both places. Runtime state such as the grid,
// the pass position and the fade remainder is left out, as the component rebuilds it while
// running.
VASKOR_COMPONENT(FogOfWar, "FoW.FogOfWar",
                 f.Property("mapResolution", &FogOfWar::GetMapResolutionField, &FogOfWar::SetMapResolutionField);
                 f.Field("mapSize", &FogOfWar::mapSize); f.Field("mapOffset", &FogOfWar::mapOffset);
                 f.Enum("plane", &FogOfWar::plane,
                        {{"XY", FogOfWarPlane::XY}, {"YZ", FogOfWarPlane::YZ}, {"XZ", FogOfWarPlane::XZ}});
                 f.Enum("physics", &FogOfWar::physics,
                        {{"None", FogOfWarPhysics::None},
                         {"Physics2D", FogOfWarPhysics::Physics2D},
                         {"Physics3D", FogOfWarPhysics::Physics3D}});
                 f.Enum("filterMode", &FogOfWar::filterMode,
                        {{"Point", engine::FilterMode::Point},
                         {"Bilinear", engine::FilterMode::Bilinear},
                         {"Trilinear", engine::FilterMode::Trilinear}});
                 f.Field("fogColor", &FogOfWar::fogColor);
                 f.Field("fogColorTexture", &FogOfWar::fogColorTexture, "Texture2D");
                 f.Field("fogFarPlane", &FogOfWar::fogFarPlane);
                 f.Field("outsideFogStrength", &FogOfWar::outsideFogStrength); f.Field("clearFog", &FogOfWar::clearFog);
                 f.Field("clearFogMask", &FogOfWar::clearFogMask); f.Field("blurAmount", &FogOfWar::blurAmount);
                 f.Field("blurIterations", &FogOfWar::blurIterations);
                 f.Enum("blurType", &FogOfWar::blurType,
                        {{"Gaussian3", FogOfWarBlurType::Gaussian3},
                         {"Gaussian5", FogOfWarBlurType::Gaussian5},
                         {"Antialias", FogOfWarBlurType::Antialias}});
                 f.Field("fogOfWarBlurShader", &FogOfWar::fogOfWarBlurShader);
                 f.Field("fogOfWarShader", &FogOfWar::fogOfWarShader);
                 f.Field("clearFogShader", &FogOfWar::clearFogShader); f.Field("team", &FogOfWar::team);
                 f.Field("partialFogAmount", &FogOfWar::partialFogAmount); f.Field("fadeSpeed", &FogOfWar::fadeSpeed);
                 f.Field("multithreaded", &FogOfWar::multithreaded); f.Field("threads", &FogOfWar::threads);
                 f.Field("maxMillisecondsPerFrame", &FogOfWar::maxMillisecondsPerFrame);)

VASKOR_COMPONENT(FogOfWarUnit, "FoW.FogOfWarUnit", f.Field("team", &FogOfWarUnit::team); f.Enum(
    "shapeType", &FogOfWarUnit::shapeType,
    {{"Circle", FogOfWarShapeType::Circle}, {"Box", FogOfWarShapeType::Box}, {"Texture", FogOfWarShapeType::Texture}});
                 f.Field("offset", &FogOfWarUnit::offset); f.Field("radius", &FogOfWarUnit::radius);
                 f.Field("innerRadius", &FogOfWarUnit::innerRadius); f.Field("angle", &FogOfWarUnit::angle);
                 f.Field("texture", &FogOfWarUnit::texture, "Texture2D");
                 f.Field("rotateToForward", &FogOfWarUnit::rotateToForward);
                 f.Field("lineOfSightMask", &FogOfWarUnit::lineOfSightMask);
                 f.Field("lineOfSightPenetration", &FogOfWarUnit::lineOfSightPenetration);
                 f.Field("cellBased", &FogOfWarUnit::cellBased); f.Field("antiFlicker", &FogOfWarUnit::antiFlicker);)

// The declarations above run when this file's static objects are made; naming this function from
// start-up is what keeps the file in a program linked from the static library.
void RegisterFogComponents() {}

} // namespace FoW
