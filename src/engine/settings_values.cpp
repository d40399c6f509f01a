/*
 * Trims settings texts with platform::trimChars, copying its result into a new string.
 */
#include "engine/settings_values.h"

#include "platform/textfile.h"

namespace corvane {

std::string Trimmed(const std::string& text) { return std::string(platform::trimChars(text)); }

}  // namespace corvane
