// SPDX-License-Identifier: MIT
// The link colors a web browser publishes for other programs, written as "red,green,blue".
#pragma once

#include <QColor>
#include <optional>
#include <string>
#include <string_view>

namespace controls {

// Reads "red,green,blue", three decimal numbers, each cut to its low 8 bits (a number is read
// as C's atoi reads it: blanks, a sign, digits; anything else ends it). A value without two
// commas, or with nothing after the second, is no color.
std::optional<QColor> parseLinkColor(std::string_view value);

// The browser's setting `name` ("Anchor Color" or "Anchor Color Visited"), when one is found.
std::optional<std::string> browserLinkColorSetting(std::string_view name);

}  // namespace controls
