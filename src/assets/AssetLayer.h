#pragma once
// The bundle layer's part in Engine::Reset: live requests are forgotten, bundles closed, the asset
// manifest and the registry's settings cleared, so every run (and every test) starts clean.

namespace UAsset {

// Registers the reset with the engine on first call; cheap afterwards.
void JoinEngineReset();

} // namespace UAsset
