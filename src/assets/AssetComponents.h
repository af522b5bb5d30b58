#pragma once
// The bundle layer's components by type name, so templates and scenes can add them. Called at client
// start-up and by the packer, which checks templates against the same types.

namespace UAsset {

// Again is harmless.
void RegisterAssetComponents();

} // namespace UAsset
