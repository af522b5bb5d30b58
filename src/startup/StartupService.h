#pragma once
// A component the script host attaches before "Main.lua" runs and initialises after "InitNecessary"
// (the network manager is one). Unload runs at teardown.
namespace Vaskor {

class StartupService {
public:
    virtual ~StartupService() = default;
    virtual void OnInit() = 0;
    virtual void Unload() = 0;
};

} // namespace Vaskor
