// The printer set-up: the print system's queues as buttons, the one in use
// marked, and Cancel. Up to kMaxListedPrinters are offered; a system with
// more has its own tools for them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "player/dialog_form.h"

namespace zel {

inline constexpr size_t kMaxListedPrinters = 8;

// The form for these printers; its caption is the printer button's text,
// its Cancel the show's text for Cancel.
TDialogForm PrinterChoiceForm(const TString& caption, const TString& cancelText,
                              const std::vector<std::string>& printers, const std::string& current);

// The printer a result of that form chose; nothing for Cancel or closing.
std::optional<std::string> ChosenPrinter(int result, const std::vector<std::string>& printers);

}  // namespace zel
