/*
 * Maps the navigation panel's button names and the video bar's button numbers onto actions the
 * main window already runs, mostly by parsing the same action names keys use, so the panel adds no
 * actions of its own. NavEventResult sits on top of these and turns a bar's fired name into an
 * action or into the no-op that says the panel took the event.
 */
#include "player/nav_actions.h"

#include <algorithm>

namespace zel {

TZelActionInfo NavButtonAction(TStringView name) {
  // The first slide is slide 1 of the go-to action.
  if (SameText(name, u"home")) return {TActionKind::GoToSlide, 1, {}};
  if (SameText(name, u"backward")) return ParseAction(u"prevslide");
  if (SameText(name, u"forward")) return ParseAction(u"nextslide");
  for (const char16_t* same : {u"pause", u"print", u"help", u"exit"})
    if (SameText(name, same)) return ParseAction(same);
  return {};
}

TZelActionInfo NavEventResult(const std::optional<TString>& firedButton, bool overPanel) {
  TZelActionInfo action = firedButton ? NavButtonAction(*firedButton) : TZelActionInfo{};
  // Only an empty action becomes PanelTaken, so a fired button always wins, and an event off the
  // panel that fired nothing stays empty.
  if (action.Empty() && overPanel) action.kind = TActionKind::PanelTaken;
  return action;
}

TZelActionInfo VideoNavButtonAction(int32_t number, const std::vector<TString>& chosen) {
  if (number == -1) return ParseAction(u"pause");
  if (number == -2) return ParseAction(u"exit");
  if (number == -3) return {TActionKind::SetPaused, 1, {}};
  if (number == -4) return {TActionKind::SetPaused, 0, {}};
  // Any other negative number, or one past the end of the chosen list, is no button and gives the
  // empty action.
  if (number < 0 || static_cast<size_t>(number) >= chosen.size()) return {};
  return NavButtonAction(chosen[static_cast<size_t>(number)]);
}

TZelActionInfo NavSeekAction(int64_t timeMs) {
  // The action holds a 32-bit value: a time of -5 becomes 0, and one past INT32_MAX becomes
  // INT32_MAX.
  const int64_t ms = std::clamp<int64_t>(timeMs, 0, INT32_MAX);
  return {TActionKind::Seek, static_cast<int32_t>(ms), {}};
}

}  // namespace zel
