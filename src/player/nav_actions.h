// What the navigation panel's buttons do, as actions the main window
// already knows how to run.
#pragma once

#include <optional>

#include "core/strings.h"
#include "show/action_info.h"

namespace zel {

// The action of a button name (without regard to case); empty for a name
// no button has.
TZelActionInfo NavButtonAction(TStringView name);

// The result of a pointer event: the fired button's action, else, when the
// pointer is over the panel, the no-op that says the panel took the event.
TZelActionInfo NavEventResult(const std::optional<TString>& firedButton, bool overPanel);

}  // namespace zel
