#include "engine/ui/UiTypes.h"

namespace engine {

void KeepLayoutTypes() {}

} // namespace engine
