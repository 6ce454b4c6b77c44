// SPDX-License-Identifier: MIT
// The failures of a run as the window shows them: each error report of the engine read as a
// failure of one kind about one file, the reports gathered by kind, and the boxes shown while
// the run goes on, at most one for each kind.
//
// The engine reports every failure where it happens, one report per output or file; a run that
// cannot write five thousand outputs reports five thousand times. The window gathers them: the
// first report of a kind waits a moment for others of its kind, then one box names the first
// few files and how many more; later reports of a kind already shown are only counted. After a
// Break, or once the engine has returned, no box is shown: what is left goes into the run's
// ending. Pure logic over plain values; one thread (the user-interface thread) owns an object.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// One error report of the engine, and what the window knew when it came.
struct ErrorReport {
    std::string caption;
    std::string message;
    std::string step;  // the engine's last status title ("Extracting...", "Merging..."), or empty
    std::string stepText;  // its text: a source path, or a merge description
    std::string reason;    // the system's reason the window found for the report's file, or empty
    std::string concerns;  // for a report that names no file: the file or folder the window
                           // found it to concern, or empty

    bool operator==(const ErrorReport&) const = default;
};

// An error report read as a failure of one kind.
struct Failure {
    std::string caption;  // the engine's caption
    std::string
        kind;  // what failed, without the file: "Could not open file", "Read-only file system"
    std::string file;    // the file (or the word) the report names; empty when it names none
    std::string reason;  // the system's reason for the file, when the report does not give it
    std::string during;  // for a report that names no file: what the run was doing
                         // ("while extracting /lists/a.csv"), or empty
    std::int64_t linesLost = -1;  // for a count of lines that could not be written; else -1

    bool isLostLines() const { return linesLost >= 0; }
    bool operator==(const Failure&) const = default;
};

// Reads `report`: a system error's kind is its text, and its file is the one the window found
// it to concern, else the output a merge was building when it came (else `during` tells the
// source being extracted: the engine's system error texts name no file); "N lines could not be
// written to FILE" is a count of lost lines; "Text: NAME" is of kind "Text" about NAME; anything
// else is a kind of its own.
Failure readFailure(const ErrorReport& report);

// The failures of one kind.
struct FailureGroup {
    struct Entry {
        std::string file;  // empty for a failure that names no file
        std::string reason;
        std::string during;
        std::int64_t linesLost = -1;

        bool operator==(const Entry&) const = default;
    };
    std::string caption;
    std::string kind;
    int reports = 0;             // the reports of this kind
    std::vector<Entry> entries;  // one per file (or per step, for failures that name none)

    std::int64_t linesLost() const;
    bool operator==(const FailureGroup&) const = default;
};

// `group` as lines of text: the kind with its count ("Read-only file system (5,000 failures,
// 61,204 lines not written):"), then up to `maxEntries` entries, one a line ("/out/a.txt: Is
// a directory", "/out/b.txt: 12 lines not written", "while extracting /lists/a.csv"), then
// "and N more." when entries are left out.
std::string describeFailures(const FailureGroup& group, std::size_t maxEntries);

// A box to show while the run goes on.
struct FailureBox {
    std::string caption;
    std::string text;

    bool operator==(const FailureBox&) const = default;
};

class FailureGathering {
  public:
    // How long the first report of a kind waits for others of its kind before its box is
    // shown, in seconds.
    static constexpr double kGatherSeconds = 1.0;
    // How many files a box names.
    static constexpr std::size_t kFilesShown = 3;

    explicit FailureGathering(double gatherSeconds = kGatherSeconds);

    // An error report, `seconds` after the start of the run.
    void add(const ErrorReport& report, double seconds);
    // No box is shown from now on (a Break was given, or the engine has returned).
    void stopShowing() { showing_ = false; }

    // When the next box falls due (seconds since the start), or nothing when none will.
    std::optional<double> nextDue() const;
    // The box of the kind that is due at `seconds`, if any; its kind counts as shown.
    std::optional<FailureBox> takeDueBox(double seconds);

    // Every failure, gathered by kind in the order the kinds were first reported. Counts of
    // lost lines join the system error kind when the run reported exactly one; otherwise they
    // are a kind of their own.
    std::vector<FailureGroup> groups() const;
    bool empty() const { return kinds_.empty(); }

  private:
    struct Kind {
        FailureGroup group;
        std::unordered_map<std::string, std::size_t> entryOf;  // by file and step
        double firstSeconds = 0;
        bool shown = false;
        bool boxed = true;  // may have a box of its own (counts of lost lines may not)
    };
    double gatherSeconds_;
    bool showing_ = true;
    std::vector<Kind> kinds_;                              // in the order first reported
    std::unordered_map<std::string, std::size_t> kindOf_;  // by caption and kind
};

// `number` with a comma between groups of three digits: "5,000".
std::string groupedNumber(std::int64_t number);
