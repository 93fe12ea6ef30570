// Keys by the names the window system gives them ("Right", "PageDown",
// "F1", "A"), for tools and scripts that name keys in text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zel {

// The virtual-key code of a key name, without regard to case; none for a
// name the window system does not know or a key without a virtual-key code.
std::optional<int32_t> VirtualKeyFromKeyName(const std::string& name);

}  // namespace zel
