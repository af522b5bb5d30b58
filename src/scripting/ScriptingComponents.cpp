#include "scripting/ScriptingComponents.h"

#include "scripting/PosHelper.h"
#include "scripting/TextHelper.h"
#include "scripting/TextSizeHelper.h"

namespace Vaskor {

// Each type declares itself beside its class; these calls only keep their files in the program.
void RegisterScriptingComponents() {
    PosHelper::KeepDeclared();
    TextHelper::KeepDeclared();
    TextSizeHelper::KeepDeclared();
}

} // namespace Vaskor
