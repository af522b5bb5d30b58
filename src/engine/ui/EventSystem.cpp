#include "engine/ui/UiTypes.h"

namespace engine {

void KeepEventTypes() {}

} // namespace engine
