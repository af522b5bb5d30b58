#pragma once
// Placed in scenes by content authors: the logo scene's component that hands over to the scripts.
#include "engine/core/Component.h"

namespace Vaskor {

class LogoControl : public engine::Component {
public:
    const char* TypeName() const override { return "LogoControl"; }

protected:
    void Start() override;
};

// Asks the scripts for the login view each time it is enabled (after the opening movie).
class ShowLoginViewAfterMovie : public engine::Component {
public:
    const char* TypeName() const override { return "ShowLoginViewAfterMovie"; }

protected:
    void OnEnable() override;
};

} // namespace Vaskor
