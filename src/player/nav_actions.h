// What the navigation panel's buttons do, as actions the main window
// already knows how to run.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/strings.h"
#include "show/action_info.h"

namespace zel {

// The action of a button name (without regard to case); empty for a name
// no button has.
TZelActionInfo NavButtonAction(TStringView name);

// The result of a pointer event: the fired button's action, else, when the
// pointer is over the panel, the no-op that says the panel took the event.
TZelActionInfo NavEventResult(const std::optional<TString>& firedButton, bool overPanel);

// The video bar's button numbers: -1 play/pause, -2 exit, -3 and -4 the
// hold and release of a time-handle drag, else the chosen button of that
// number.
TZelActionInfo VideoNavButtonAction(int32_t number, const std::vector<TString>& chosen);

// A seek from the video bar's time track, to the time in milliseconds.
TZelActionInfo NavSeekAction(int64_t timeMs);

}  // namespace zel
