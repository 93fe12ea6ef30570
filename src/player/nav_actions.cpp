#include "player/nav_actions.h"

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
  if (action.Empty() && overPanel) action.kind = TActionKind::PanelTaken;
  return action;
}

}  // namespace zel
