#pragma once
// Inside engine/ui: each group of UI types keeps its by-name registration linked through one of
// these (RegisterUiComponents calls them all). A file that declares component types with
// VASKOR_COMPONENT is reached from its group's function.
namespace engine {

void KeepGraphicTypes(); // graphics, images, canvases, canvas groups, masks (Image.cpp)
void KeepEventTypes();   // the event system, raycasters, selectable controls (EventSystem.cpp)
void KeepTextTypes();    // text, input fields, dropdowns (Text.cpp)
void KeepLayoutTypes();  // layout elements and groups, fitters, scroll views (LayoutGroup.cpp)

} // namespace engine
