// Kiosk play ("--kiosk"): a show that runs unattended for days in a public
// place. It plays full screen on the monitor of "-display", over and over,
// with the cursor hidden and without pausing when the window loses the
// focus; the player's own ways out (Escape, the wheel's seeking, the
// window's close, Quit from the desktop's media controls) are gone, so only
// the show's own actions remain, and a signal (SIGTERM) ends it in order.
// Nothing a show asks to start starts unless "--allow-programs" is given too.
#pragma once

#include <string>
#include <vector>

namespace zel {

class TIniStorage;

extern const char* const kKioskSwitch;  // "--kiosk"

// Takes the switch out of the arguments; whether it was there.
bool TakeKioskSwitch(std::vector<std::string>& arguments);

// Writes the kiosk's options into the project's main section, before the
// show's options are read from it.
void ApplyKioskOptions(TIniStorage& project);

}  // namespace zel
