/*
 * Forwards two scene component events to the script host, and does nothing while no host exists.
 */
#include "startup/LogoControl.h"

#include "startup/Main.h"

namespace Vaskor {

void LogoControl::Start() {
    if (Main* host = Main::Instance()) host->StartLogo();
}

void ShowLoginViewAfterMovie::OnEnable() {
    if (Main* host = Main::Instance()) host->ShowLoginViewAfterMovie();
}

} // namespace Vaskor
