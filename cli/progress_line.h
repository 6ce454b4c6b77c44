// SPDX-License-Identifier: MIT
// What the console host shows of a run: the progress line fitted to a terminal's width, the
// plain line written to logs, and the one-line summary at the end. Pure functions of the
// state they are given; any thread.
#pragma once

#include <cstdint>
#include <string>

namespace cli {

// The state of a run as the progress line shows it.
struct ProgressView {
    std::string step;  // "Extracting... 1/3", "Merging... 12/159"
    std::string name;  // the file the step works on; may be empty
    double share = 0;  // of the whole job, 0 to 1
    double elapsedSeconds = 0;
    double bytesPerSecond = -1;  // unknown while negative
    double secondsLeft = -1;     // unknown while negative
};

// The line for a terminal `width` columns wide: at most width - 1 characters, so that the
// cursor never reaches the last column (where a terminal would wrap). As the width shrinks,
// the name is shortened from its start ("...list.csv") and the bar narrows; then the name
// goes, then the speed, the bar, the time left and the elapsed time, in this order.
std::string FormatProgressLine(const ProgressView& view, int width);

// The same facts as one plain line, without a bar, for logs.
std::string FormatProgressLog(const ProgressView& view);

// What a run did, for its closing line.
struct RunSummary {
    int sourcesRead = 0;  // read to their end
    int sourcesGiven = 0;
    std::int64_t bytesRead = 0;
    int outputsWritten = 0;
    double elapsedSeconds = 0;
    int errors = 0;
    bool stopped = false;
    int streamsRead = 0;  // of the sources read, streams, whose bytes are not counted
};

std::string FormatSummary(const RunSummary& summary);

// "0:01:05": hours, minutes and seconds, as the application shows its elapsed time.
std::string FormatDuration(double seconds);
// "812 B", "1.5 KB", "230 MB", "1.00 GB": binary multiples, three significant digits.
std::string FormatBytes(double bytes);

}  // namespace cli
