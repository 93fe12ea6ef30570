/*
 * Handles kiosk mode: it strips every "--kiosk" from the arguments and reports whether one was
 * there. It also forces the project's main options to full screen, repeat, a hidden cursor and no
 * pause on losing focus.
 */
#include "player/kiosk_mode.h"

#include <algorithm>

#include "core/log.h"
#include "ini/ini_document.h"

namespace zel {

const char* const kKioskSwitch = "--kiosk";

bool TakeKioskSwitch(std::vector<std::string>& arguments) {
  // Every occurrence is removed, and duplicates count as one.
  const auto end = std::remove(arguments.begin(), arguments.end(), std::string(kKioskSwitch));
  const bool found = end != arguments.end();
  arguments.erase(end, arguments.end());
  return found;
}

void ApplyKioskOptions(TIniStorage& project) {
  TIniSection* main = project.FindOrCreateSection(u"main");
  // Any value the project already has for these keys is overwritten.
  const auto set = [main](TStringView key, TStringView value) { main->FindOrCreateKey(key)->SetValue(value); };
  set(u"opt_scr_full", u"1");
  set(u"opt_repeat", u"repeat");
  set(u"opt_hidecursor", u"1");
  set(u"opt_pausewheninactive", u"0");
  Log().Write("Kiosk: full screen, repeated, the cursor hidden, never paused by the focus");
}

}  // namespace zel
