#include "engine/ui/UiTypes.h"

namespace engine {

void KeepTextTypes() {}

} // namespace engine
