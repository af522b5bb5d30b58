#pragma once
// The script bridge's components by type name (Vaskor.TextHelper, Vaskor.PosHelper, TextSizeHelper),
// so templates and scenes can carry them. Called at client start-up and by the packer, which checks
// templates against the same types. Again is harmless.

namespace Vaskor {

void RegisterScriptingComponents();

} // namespace Vaskor
