// SPDX-License-Identifier: MIT
#include "app/run_failures.h"

#include "cli/job_progress.h"

#include <algorithm>
#include <string_view>

namespace {

// The caption and step titles are compared exactly with the report's fields; a report with any
// other caption is read by the lost-lines or "Text: NAME" rules instead.
constexpr std::string_view kSystemError = "System Error";
constexpr std::string_view kExtracting = "Extracting...";
constexpr std::string_view kMerging = "Merging...";
// Both phrases start and end with a space, so they follow the count directly and leave only the
// file name after them.
constexpr std::string_view kLostLine = " line could not be written to ";
constexpr std::string_view kLostLines = " lines could not be written to ";
// Also how groups() recognises the kind that gathers counts of lost lines.
constexpr char kLostLinesKind[] = "Lines could not be written";
constexpr char kRunGoesOn[] =
    "The run goes on. Break stops it; every failure is listed when it ends.";

// The output a merge builds, from its description "first +\n\rsecond ->\n\rtarget": the target
// without its run suffix ".<n>.$$$", which names the output its runs belong to.
std::string mergedOutput(std::string_view description) {
    std::string target = cli::ReadMergeDescription(description).output;
    std::string output;
    // A negative run number means the target carries no run suffix, so the target already is the
    // output's name.
    return cli::RunNumber(target, &output) < 0 ? target : output;
}

// "N line(s) could not be written to FILE": N and FILE.
bool readLostLines(const std::string& message, std::int64_t* lines, std::string* file) {
    // digits is the length of the leading number: 0 means no number, npos means nothing but
    // digits, and more than 18 digits could overflow std::stoll, since eighteen nines stay below
    // the int64 limit of about 9.2e18.
    const std::size_t digits = message.find_first_not_of("0123456789");
    if (digits == 0 || digits == std::string::npos || digits > 18)
        return false;
    std::string_view rest = std::string_view(message).substr(digits);
    for (std::string_view words : {kLostLine, kLostLines}) {
        // The size check demands a non-empty file name after the phrase, so a message ending right
        // after "written to " is not read as a count.
        if (rest.starts_with(words) && rest.size() > words.size()) {
            *lines = std::stoll(message.substr(0, digits));
            *file = std::string(rest.substr(words.size()));
            return true;
        }
    }
    return false;
}

// A failure without a file shows its step instead and never its reason; lost lines follow a file
// after a colon and a step in parentheses: "/out/b.txt: 12 lines not written", "while extracting
// /lists/a.csv (1 line not written)".
std::string entryLine(const FailureGroup::Entry& entry) {
    std::string line = entry.file.empty() ? entry.during : entry.file;
    if (!entry.file.empty() && !entry.reason.empty())
        line += ": " + entry.reason;
    if (entry.linesLost > 0) {
        line += (entry.file.empty() ? " (" : ": ") + groupedNumber(entry.linesLost) +
                (entry.linesLost == 1 ? " line" : " lines") + " not written" +
                (entry.file.empty() ? ")" : "");
    }
    return line;
}

// Adds `entry` to `group`, or joins it to the entry of the same file and step; `entryOf` finds
// the group's entries by file and step.
void addEntry(FailureGroup& group, std::unordered_map<std::string, std::size_t>& entryOf,
              FailureGroup::Entry entry) {
    // The index offered is the one push_back gives the new entry, so a key added here and its
    // entry stay in step.
    const auto [found, added] =
        entryOf.try_emplace(entry.file + '\0' + entry.during, group.entries.size());
    if (added) {
        group.entries.push_back(std::move(entry));
        return;
    }
    FailureGroup::Entry& same = group.entries[found->second];
    // A joined count adds to the old one, an old -1 (no count) taken as 0: -1, then 12, then 5
    // gives 17; an entry without a count leaves it as it is. The first non-empty reason is kept.
    if (entry.linesLost >= 0)
        same.linesLost = std::max<std::int64_t>(same.linesLost, 0) + entry.linesLost;
    if (same.reason.empty())
        same.reason = entry.reason;
}

}  // namespace

// Commas go in from the right every three digits: "1234567" gets one at 4 ("1234,567") and one at
// 1 ("1,234,567"); the sign is put back afterwards so it is not counted among the digits.
std::string groupedNumber(std::int64_t number) {
    std::string digits = std::to_string(number < 0 ? -number : number);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return number < 0 ? "-" + digits : digits;
}

// The rules are tried in order: the System Error caption first, whatever its message says, then a
// count of lost lines, then "Text: NAME", then the whole message as the kind.
Failure readFailure(const ErrorReport& report) {
    Failure failure;
    failure.caption = report.caption;
    failure.reason = report.reason;
    if (report.caption == kSystemError) {
        failure.kind = report.message.empty() ? "Unknown system error" : report.message;
        if (!report.concerns.empty()) {
            failure.file = report.concerns;
        } else if (report.step == kMerging) {
            failure.file = mergedOutput(report.stepText);
        } else if (report.step == kExtracting && !report.stepText.empty()) {
            failure.during = "while extracting " + report.stepText;
        }
        return failure;
    }
    if (readLostLines(report.message, &failure.linesLost, &failure.file)) {
        failure.kind = kLostLinesKind;
        return failure;
    }
    const std::size_t colon = report.message.find(": ");
    // Both halves must be non-empty, and the first ": " splits, so "Could not open file: /a:
    // b.csv" is about "/a: b.csv".
    if (colon != std::string::npos && colon > 0 && colon + 2 < report.message.size()) {
        failure.kind = report.message.substr(0, colon);
        failure.file = report.message.substr(colon + 2);
    } else {
        failure.kind = report.message;
    }
    return failure;
}

std::int64_t FailureGroup::linesLost() const {
    std::int64_t lines = 0;
    for (const Entry& entry : entries)
        lines += std::max<std::int64_t>(entry.linesLost, 0);
    return lines;
}

std::string describeFailures(const FailureGroup& group, std::size_t maxEntries) {
    std::string text = group.kind;
    std::vector<std::string> counts;
    // A single report gets no count; 5,000 reports with 61,204 lost lines read "Read-only file
    // system (5,000 failures, 61,204 lines not written):".
    if (group.reports > 1)
        counts.push_back(groupedNumber(group.reports) + " failures");
    if (const std::int64_t lines = group.linesLost(); lines > 0)
        counts.push_back(groupedNumber(lines) + (lines == 1 ? " line" : " lines") + " not written");
    if (!counts.empty()) {
        text += " (" + counts[0];
        for (std::size_t i = 1; i < counts.size(); ++i)
            text += ", " + counts[i];
        text += ")";
    }
    text += ":";
    // Entries that name their file first: they are what a person can look at.
    std::vector<const FailureGroup::Entry*> ordered;
    for (const auto& entry : group.entries) {
        if (!entry.file.empty())
            ordered.push_back(&entry);
    }
    // Then the entries that name only a step; an entry with neither a file nor a step is never
    // listed.
    for (const auto& entry : group.entries) {
        if (entry.file.empty() && !entry.during.empty())
            ordered.push_back(&entry);
    }
    if (ordered.empty()) {
        text.pop_back();  // nothing to introduce
        return text;
    }
    const std::size_t shown = std::min(ordered.size(), maxEntries);
    for (std::size_t i = 0; i < shown; ++i)
        text += "\n" + entryLine(*ordered[i]);
    if (shown < ordered.size())
        text +=
            "\nand " + groupedNumber(static_cast<std::int64_t>(ordered.size() - shown)) + " more.";
    return text;
}

FailureGathering::FailureGathering(double gatherSeconds) : gatherSeconds_(gatherSeconds) {}

void FailureGathering::add(const ErrorReport& report, double seconds) {
    const Failure failure = readFailure(report);
    const auto [found, isNew] =
        kindOf_.try_emplace(failure.caption + '\n' + failure.kind, kinds_.size());
    if (isNew) {
        Kind* kind = &kinds_.emplace_back();
        kind->group.caption = failure.caption;
        kind->group.kind = failure.kind;
        // Only the first report sets the time, so a box falls due gatherSeconds after the first
        // report of its kind, however many follow.
        kind->firstSeconds = seconds;
        // A count of lost lines follows the report of the failure that lost them, which has
        // its own box; it is for the ending.
        kind->boxed = !failure.isLostLines();
    }
    // Found again by index, which holds both for a kind just added and for one seen before.
    Kind* kind = &kinds_[found->second];
    // Every report counts, even one joined to an existing entry of the same file and step.
    ++kind->group.reports;
    addEntry(kind->group, kind->entryOf,
             {failure.file, failure.reason, failure.during, failure.linesLost});
}

// The earliest due time among boxed kinds not yet shown: with gatherSeconds 1.0 and kinds first
// reported at 2.5 and 2.2, it is 3.2.
std::optional<double> FailureGathering::nextDue() const {
    if (!showing_)
        return std::nullopt;
    std::optional<double> due;
    for (const Kind& kind : kinds_) {
        if (kind.boxed && !kind.shown && (!due || kind.firstSeconds + gatherSeconds_ < *due))
            due = kind.firstSeconds + gatherSeconds_;
    }
    return due;
}

std::optional<FailureBox> FailureGathering::takeDueBox(double seconds) {
    if (!showing_)
        return std::nullopt;
    // At most one box per call, the first due kind in report order; further due boxes come from
    // further calls.
    for (Kind& kind : kinds_) {
        if (kind.boxed && !kind.shown && kind.firstSeconds + gatherSeconds_ <= seconds) {
            kind.shown = true;
            return FailureBox{kind.group.caption,
                              describeFailures(kind.group, kFilesShown) + "\n\n" + kRunGoesOn};
        }
    }
    return std::nullopt;
}

std::vector<FailureGroup> FailureGathering::groups() const {
    std::vector<FailureGroup> groups;
    const Kind* lost = nullptr;
    int systemKinds = 0;
    for (const Kind& kind : kinds_) {
        // Only a lost-lines kind that cannot be boxed is taken; if several are found, the last one
        // is used.
        if (kind.group.kind == kLostLinesKind && !kind.boxed) {
            lost = &kind;
        } else {
            systemKinds += kind.group.caption == kSystemError ? 1 : 0;
        }
    }
    for (const Kind& kind : kinds_) {
        if (&kind == lost && systemKinds == 1)
            continue;  // joined to the system error below
        groups.push_back(kind.group);
        if (lost && systemKinds == 1 && kind.group.caption == kSystemError) {
            // A copy, since the method is const: joined entries go only into the returned group,
            // and a count for a file the system error already names adds to that entry. The
            // group's report count is not raised.
            std::unordered_map<std::string, std::size_t> entryOf = kind.entryOf;
            for (const FailureGroup::Entry& entry : lost->group.entries)
                addEntry(groups.back(), entryOf, entry);
        }
    }
    return groups;
}
