// SPDX-License-Identifier: MIT
#include "controls/link_color.h"

#include <cstdint>

namespace controls {
namespace {

// C's atoi, with wrap-around instead of undefined overflow: only the low 8 bits are kept.
std::uint32_t ReadNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    std::uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + static_cast<std::uint32_t>(text[i] - '0');
    }
    return negative ? 0u - value : value;
}

}  // namespace

std::optional<QColor> parseLinkColor(std::string_view value) {
    std::size_t first = value.find(',');
    if (first == std::string_view::npos)
        return std::nullopt;
    std::size_t second = value.find(',', first + 1);
    if (second == std::string_view::npos || second + 1 >= value.size())
        return std::nullopt;
    auto red = static_cast<int>(ReadNumber(value.substr(0, first)) & 0xFF);
    auto green = static_cast<int>(ReadNumber(value.substr(first + 1, second - first - 1)) & 0xFF);
    auto blue = static_cast<int>(ReadNumber(value.substr(second + 1)) & 0xFF);
    return QColor(red, green, blue);
}

std::optional<std::string> browserLinkColorSetting(std::string_view) {
    // Browsers on this platform keep their link colors to themselves: no setting is found,
    // and links keep the colors their owners give them.
    return std::nullopt;
}

}  // namespace controls
