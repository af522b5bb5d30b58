#pragma once
// The renderer for scripts: cameras, render textures and PNG encoding of textures.
namespace binding {

class LuaState;

void RegisterRenderApi(LuaState& state);

} // namespace binding
