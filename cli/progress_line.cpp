// SPDX-License-Identifier: MIT
#include "cli/progress_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace cli {
namespace {

constexpr std::size_t kBarMin = 10;   // narrower than this, the bar says nothing
constexpr std::size_t kBarWide = 20;  // what the bar gets before the name grows
constexpr std::size_t kBarMax = 40;   // what it gets when there is room to spare
constexpr std::size_t kNameMin = 12;  // "..." and the last nine characters
constexpr char kShortened[] = "...";

// Clamps, then floors: 0.999 shows 99, only a full share shows 100, and a negative share shows 0.
int Percent(double share) {
    return static_cast<int>(std::floor(std::clamp(share, 0.0, 1.0) * 100));
}

// Only exactly 1 takes the singular, so 0 reads "0 errors".
std::string Plural(long long count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Which facts a line shows besides the step, the share and the bar.
struct Shown {
    bool elapsed = true;
    bool speed = true;
    bool timeLeft = true;
};

std::string Facts(const ProgressView& view, Shown shown);

// Empty parts are skipped, so a hidden fact leaves no double space.
std::string Join(const std::vector<std::string>& parts) {
    std::string line;
    for (const std::string& part : parts) {
        if (part.empty())
            continue;
        if (!line.empty())
            line += ' ';
        line += part;
    }
    return line;
}

std::string Facts(const ProgressView& view, Shown shown) {
    char percent[8];
    // "%3d%%" pads the number to three digits, so " 7%" and "100%" are both four characters wide
    // and the facts do not jump as the share grows.
    std::snprintf(percent, sizeof percent, "%3d%%", Percent(view.share));
    // A negative rate or time left means unknown; it becomes an empty part that Join drops.
    std::string speed =
        shown.speed && view.bytesPerSecond >= 0 ? FormatBytes(view.bytesPerSecond) + "/s" : "";
    std::string left =
        shown.timeLeft && view.secondsLeft >= 0 ? FormatDuration(view.secondsLeft) + " left" : "";
    return Join({percent, shown.elapsed ? FormatDuration(view.elapsedSeconds) : "", speed, left});
}

std::string Bar(double share, std::size_t inner) {
    // Rounds to the nearest cell: share 0.5 over 13 cells gives 6.5 + 0.5 = 7 filled. Because the
    // share is clamped, filled never exceeds inner.
    std::size_t filled = static_cast<std::size_t>(std::clamp(share, 0.0, 1.0) * inner + 0.5);
    return "[" + std::string(filled, '#') + std::string(inner - filled, '-') + "]";
}

// The end of `name` in `length` characters, marked as shortened when it is.
std::string Tail(const std::string& name, std::size_t length) {
    // Example: "my_long_list.csv" (16 characters) in 12 becomes "..." plus its last nine,
    // "..._list.csv".
    if (name.size() <= length)
        return name;
    // With three columns or fewer there is no room for the marker and text together, so only the
    // last characters are shown.
    if (length <= sizeof kShortened - 1)
        return name.substr(name.size() - length);
    return kShortened + name.substr(name.size() - (length - (sizeof kShortened - 1)));
}

}  // namespace

std::string FormatProgressLine(const ProgressView& view, int width) {
    // One column is always left free; a width of 1 or less leaves no room at all.
    std::size_t room = width > 1 ? static_cast<std::size_t>(width - 1) : 0;
    Shown shown;
    bool withBar = true;
    bool withName = !view.name.empty();
    // A name shorter than twelve characters needs only its own length.
    std::size_t nameMin = std::min(view.name.size(), kNameMin);

    // Give things up until the narrowest form of the rest fits.
    auto narrowest = [&] {
        // The 1 is the space after the step. kBarMin + 3 covers the two brackets and a joining
        // space, and nameMin + 1 covers the name and its space. Facts are measured as currently
        // shown.
        std::size_t length = view.step.size() + Facts(view, shown).size() + 1;
        if (withBar)
            length += kBarMin + 3;
        if (withName)
            length += nameMin + 1;
        return length;
    };
    // The order things are given up in. Each is turned off only while the narrowest form still
    // does not fit. If even the bare step and percent overflow, the line is cut at the end.
    bool* sacrifices[] = {&withName, &shown.speed, &withBar, &shown.timeLeft, &shown.elapsed};
    for (bool* next : sacrifices) {
        if (narrowest() <= room)
            break;
        *next = false;
    }

    // Share out what is left: the bar first, then the name, then the bar again.
    std::size_t spare = room > narrowest() ? room - narrowest() : 0;
    std::size_t bar = kBarMin;
    std::size_t name = nameMin;
    auto give = [&spare](std::size_t& part, std::size_t most) {
        // When part already has most or more, nothing is added, so a part never shrinks.
        std::size_t more = std::min(spare, most > part ? most - part : 0);
        part += more;
        spare -= more;
    };
    // Example: room 79, a 17-character step, 30 characters of facts and a 40-character name give a
    // narrowest form of 17+30+1+13+13 = 74. The spare 5 widens the bar to 15 and leaves the name
    // at 12, for exactly 79 characters.
    if (withBar)
        give(bar, kBarWide);
    if (withName)
        give(name, view.name.size());
    if (withBar)
        give(bar, kBarMax);

    std::string line = Join({view.step, withBar ? Bar(view.share, bar) : "", Facts(view, shown),
                             withName ? Tail(view.name, name) : ""});
    // Reached only when even the narrowest form overflows the room.
    if (line.size() > room)
        line.resize(room);
    return line;
}

std::string FormatProgressLog(const ProgressView& view) {
    // All facts and the whole name, with no bar and no width limit.
    return Join({view.step, Facts(view, Shown{}), view.name});
}

std::string FormatSummary(const RunSummary& summary) {
    std::string head;
    std::string time = FormatDuration(summary.elapsedSeconds);
    std::string errors = summary.errors ? " with " + Plural(summary.errors, "error", "errors") : "";
    // Stopped wins over errors, e.g. "Stopped after 0:00:05 with 2 errors".
    if (summary.stopped) {
        head = "Stopped after " + time + errors;
    } else if (summary.errors) {
        head = "Finished" + errors + " in " + time;
    } else {
        head = "Done in " + time;
    }
    // Example: 2 of 3 sources read gives "2 of 3 sources"; all read gives "3 sources".
    std::string sources = summary.sourcesRead == summary.sourcesGiven
                              ? Plural(summary.sourcesGiven, "source", "sources")
                              : std::to_string(summary.sourcesRead) + " of " +
                                    Plural(summary.sourcesGiven, "source", "sources");
    // Of a stream only its end is known, not its size.
    std::string bytes = FormatBytes(static_cast<double>(summary.bytesRead));
    if (summary.streamsRead > 0) {
        std::string streams = summary.streamsRead == 1
                                  ? std::string("a stream")
                                  : std::to_string(summary.streamsRead) + " streams";
        // When every source read was a stream, the byte count is replaced ("2 streams"); otherwise
        // both are given ("1.50 MB and a stream").
        bytes = summary.streamsRead == summary.sourcesRead ? streams : bytes + " and " + streams;
    }
    std::string line = head + ": " + sources + " read (" + bytes + "), " +
                       Plural(summary.outputsWritten, "output", "outputs") + " written";
    return line + (summary.stopped ? "; what was written so far is kept." : ".");
}

std::string FormatDuration(double seconds) {
    // Truncates and never wraps the hours: 65.9 gives "0:01:05" and 90000 gives "25:00:00".
    // Negative values and NaN show as 0:00:00.
    long long whole = seconds > 0 ? static_cast<long long>(seconds) : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                  whole % 60);
    return text;
}

std::string FormatBytes(double bytes) {
    static const char* const kUnits[] = {"B", "KB", "MB", "GB", "TB"};
    std::size_t unit = 0;
    // Stops at TB, so larger values stay in TB with more digits.
    while (bytes >= 1024 && unit + 1 < std::size(kUnits)) {
        bytes /= 1024;
        ++unit;
    }
    char text[32];
    if (unit == 0) {
        std::snprintf(text, sizeof text, "%.0f B", bytes);
    } else {
        // Example: 1536 bytes is 1.5 KB, printed "1.50 KB"; 230 MB, with three digits, gets no
        // decimals.
        int decimals = bytes < 10 ? 2 : bytes < 100 ? 1 : 0;
        std::snprintf(text, sizeof text, "%.*f %s", decimals, bytes, kUnits[unit]);
    }
    return text;
}

}  // namespace cli
