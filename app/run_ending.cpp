// SPDX-License-Identifier: MIT
#include "app/run_ending.h"

#include "cli/progress_line.h"

#include <algorithm>
#include <cstdio>

namespace {

// How many files the box names in each list; the details name them all.
constexpr std::size_t kShownInBox = 3;
// How many entries of each list the details name.
constexpr std::size_t kShownInDetails = 10000;

std::string plural(std::int64_t count, const char* one, const char* many) {
    return groupedNumber(count) + " " + (count == 1 ? one : many);
}

std::string bytesText(std::int64_t bytes) {
    return cli::FormatBytes(static_cast<double>(bytes));
}

// `path` without the folder every written file is in.
std::string nameIn(const std::string& folder, const std::string& path) {
    return path.starts_with(folder) ? path.substr(folder.size()) : path;
}

std::int64_t linesOf(const std::vector<WrittenFile>& files, bool* allCounted) {
    std::int64_t lines = 0;
    *allCounted = true;
    for (const WrittenFile& file : files) {
        if (file.lines < 0)
            *allCounted = false;
        lines += std::max<std::int64_t>(file.lines, 0);
    }
    return lines;
}

// "3 output files, 14,000,000 lines, in /out/", "1 output file, 12 lines: /out/all.csv".
std::string outputsLine(const std::vector<WrittenFile>& outputs, const std::string& folder) {
    if (outputs.empty())
        return "No output file was written in " + folder + ".";
    bool counted = false;
    const std::int64_t lines = linesOf(outputs, &counted);
    std::string line =
        plural(static_cast<std::int64_t>(outputs.size()), "output file", "output files");
    if (counted)
        line += ", " + plural(lines, "line", "lines");
    if (outputs.size() == 1)
        return line + ": " + outputs.front().path;
    return line + (counted ? ", in " : " in ") + folder;
}

// "all.csv (179,362 lines so far)" or "all.csv".
std::string outputEntry(const WrittenFile& file, const std::string& folder, const char* after) {
    std::string entry = nameIn(folder, file.path);
    if (file.lines >= 0)
        entry += " (" + plural(file.lines, "line", "lines") + after + ")";
    return entry;
}

// Up to `most` lines of `entries`, then "and N more.".
std::string listed(const std::vector<std::string>& entries, std::size_t most) {
    std::string text;
    const std::size_t shown = std::min(entries.size(), most);
    for (std::size_t i = 0; i < shown; ++i)
        text += "\n" + entries[i];
    if (shown < entries.size())
        text +=
            "\nand " + groupedNumber(static_cast<std::int64_t>(entries.size() - shown)) + " more.";
    return text;
}

struct StopParts {
    std::vector<std::string> incomplete;
    std::vector<std::string> notRead;
    std::vector<std::string> runFiles;
    std::int64_t runBytes = 0;
};

// The outputs that are incomplete: those with run files left beside them (written or not yet),
// and after a stop before every source was read, those the unread sources feed (with one
// output per source in a folder, only theirs; otherwise every output).
std::vector<std::string> incompleteOutputs(const RunFacts& facts) {
    const OutputNames names(facts.job);
    const std::string& folder = facts.written.folder;
    std::vector<std::string> unmerged;  // the outputs of the run files, in name order
    for (const WrittenFile& run : facts.written.runFiles) {
        std::optional<std::string> output = names.runFileOutput(nameIn(folder, run.path));
        if (output && (unmerged.empty() || unmerged.back() != *output))
            unmerged.push_back(*output);
    }
    std::sort(unmerged.begin(), unmerged.end());
    unmerged.erase(std::unique(unmerged.begin(), unmerged.end()), unmerged.end());

    std::vector<std::string> incomplete;
    std::vector<std::string> written;
    for (const WrittenFile& output : facts.written.outputs) {
        const std::string name = nameIn(folder, output.path);
        written.push_back(name);
        bool lacking = std::binary_search(unmerged.begin(), unmerged.end(), name);
        if (facts.stopped) {
            for (std::size_t source : facts.sourcesNotRead)
                lacking = lacking || names.isOutputOf(name, source);
        }
        if (lacking)
            incomplete.push_back(outputEntry(output, folder, " so far"));
    }
    std::sort(written.begin(), written.end());
    for (const std::string& output : unmerged) {
        if (!std::binary_search(written.begin(), written.end(), output))
            incomplete.push_back(output + " (not written yet)");
    }
    return incomplete;
}

StopParts partsOf(const RunFacts& facts) {
    StopParts parts;
    const std::string& folder = facts.written.folder;
    parts.incomplete = incompleteOutputs(facts);
    // A source a run that was not stopped could not read is among its failures.
    for (std::size_t source : facts.stopped ? facts.sourcesNotRead : std::vector<std::size_t>{}) {
        if (source < facts.job.sources.size())
            parts.notRead.push_back(facts.job.sources[source]);
    }
    for (const WrittenFile& file : facts.written.runFiles) {
        parts.runFiles.push_back(nameIn(folder, file.path) + " (" + bytesText(file.bytes) + ")");
        parts.runBytes += file.bytes;
    }
    return parts;
}

// The incomplete outputs, the sources not read and the run files left, each list cut to `most`.
std::string stopText(const RunFacts& facts, const StopParts& parts, std::size_t most) {
    std::string text;
    if (!parts.incomplete.empty()) {
        text += "\n\nIncomplete: " +
                plural(static_cast<std::int64_t>(parts.incomplete.size()), "output file",
                       "output files") +
                ":" + listed(parts.incomplete, most);
    } else if (facts.stopped && !facts.written.outputs.empty()) {
        text += "\n\nThe output files written are complete.";
    }
    if (!parts.notRead.empty())
        text += "\n\nNot read to the end:" + listed(parts.notRead, most);
    if (!parts.runFiles.empty()) {
        text += "\n\nRun files left: " +
                plural(static_cast<std::int64_t>(parts.runFiles.size()), "file", "files") + ", " +
                bytesText(parts.runBytes) +
                ", holding the lines sorted so far:" + listed(parts.runFiles, most);
    }
    return text;
}

std::string failuresText(const std::vector<FailureGroup>& failures, std::size_t most) {
    std::string text;
    for (const FailureGroup& group : failures)
        text += "\n\n" + describeFailures(group, most);
    return text;
}

}  // namespace

std::string elapsedText(std::uint32_t milliseconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%u:%02u:%02u", milliseconds / 3600000u,
                  (milliseconds / 60000u) % 60u, (milliseconds / 1000u) % 60u);
    return text;
}

RunEnding describeRun(const RunFacts& facts) {
    RunEnding ending;
    const std::string& folder = facts.written.folder;
    const std::string elapsed = "Elapsed Time: " + elapsedText(facts.elapsed);
    const std::string outputs = outputsLine(facts.written.outputs, folder);
    const StopParts parts = partsOf(facts);

    if (facts.stopped) {
        ending.ending = Ending::Stopped;
        ending.text = "Stopped by Break.\n\n" + elapsed + "\n\n" + outputs;
    } else if (!facts.failures.empty()) {
        ending.ending = Ending::DoneWithErrors;
        ending.text = "Done with errors.\n\n" + elapsed + "\n\n" + outputs;
    } else {
        ending.ending = Ending::Done;
        ending.text = "Completed!\n\n" + elapsed + "\n\n" + outputs;
    }

    // The details: every output with its lines, then the lists the box cut short, whole.
    const std::string shortLists =
        stopText(facts, parts, kShownInBox) + failuresText(facts.failures, kShownInBox);
    const std::string wholeLists =
        stopText(facts, parts, kShownInDetails) + failuresText(facts.failures, kShownInDetails);
    ending.text += shortLists;
    if (facts.written.outputs.size() > 1) {
        std::vector<std::string> all;
        for (const WrittenFile& output : facts.written.outputs)
            all.push_back(outputEntry(output, folder, ""));
        ending.details = "Output files in " + folder + ":" + listed(all, kShownInDetails);
    }
    if (wholeLists != shortLists)
        ending.details += wholeLists;
    while (ending.details.starts_with("\n"))
        ending.details.erase(0, 1);

    ending.offerOpenFolder = !facts.written.outputs.empty() || !facts.written.runFiles.empty();
    ending.offerRemoveRunFiles = !facts.written.runFiles.empty();
    return ending;
}
