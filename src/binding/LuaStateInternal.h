#pragma once
// What the files of LuaState share and nothing else needs.

namespace binding::detail {

// Registry key of the table of class metatables (light userdata of ClassInfo -> metatable).
extern char kMetatablesKey;

} // namespace binding::detail
