// Writes a saved picture so that no half-written file is ever seen under its
// name: the bytes go to a temporary file in the same folder, which is then
// renamed over the target. An existing file is replaced only when the
// question says yes.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace zel {

enum class TSaveOutcome : uint8_t {
  Written,
  // The file exists and may not be replaced: nothing was written.
  Declined,
  // The folder cannot be written, or writing failed (logged); nothing is left behind.
  Failed,
};

// Asked with the target's path when it exists already.
using TReplaceQuestion = std::function<bool(const std::string& path)>;

TSaveOutcome WriteSavedFile(const std::string& path, std::span<const uint8_t> bytes,
                            const TReplaceQuestion& mayReplace);

}  // namespace zel
