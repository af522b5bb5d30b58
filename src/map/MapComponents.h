#pragma once
// Keeps the by-name registration of the map's touch components in programs that meet them only in
// templates and scripts.
namespace Vaskor {

void RegisterMapComponents();

} // namespace Vaskor
