#include "engine/ui/UiTypes.h"

namespace engine {

void KeepGraphicTypes() {}

} // namespace engine
