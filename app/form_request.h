// SPDX-License-Identifier: MIT
// What the main window decides from its form, as pure functions over a plain copy of the
// form's values: the four argument strings of ExtractDomains and the facts of the job that the
// window needs to follow and report the run, or the refusal of a form that cannot be run,
// naming the control to mend.
//
// Texts are UTF-8; no Qt, no widgets, any thread.
#pragma once

#include <string>
#include <variant>
#include <vector>

// The values of the main window's form.
struct FormValues {
    struct Row {
        std::string path;
        bool checked = false;
    };
    std::vector<Row> rows;  // the source list, in order
    std::string domains;    // Domains/Fields
    std::string output;     // Output File/Folder
    std::string suffix;     // Output File Suffix
    std::string additionalDelimiters;
    bool fields = false;  // extract fields instead of domains
    bool exclude = false;
    bool singleFile = false;
    bool perSource = false;  // Single Output File For Each Source File
    bool delimTab = false;
    bool delimComma = false;
    bool emailsOnly = false;
    bool sort = false;
    bool deDup = false;
};

// The facts of a job that its arguments hold only in the engine's own grammar.
struct JobFacts {
    std::vector<std::string> sources;  // the checked rows with text, in order
    std::string output;  // as typed: a file, or a folder when it ends with a separator
    std::string suffix;
    bool sorted = false;      // outputs are sorted, so merged through run files
    bool singleFile = false;  // one output file for everything
    bool perSource = false;   // one output per source in the output folder

    bool outputIsFolder() const;
};

// The four argument strings of ExtractDomains, and the job they describe.
struct RunArguments {
    std::string sources;
    std::string domains;
    std::string output;
    std::string options;
    JobFacts job;
};

// A form that cannot be run: the text of its "Error" box, and the control that causes it (a
// control id of the main dialog), which takes the focus.
struct Refusal {
    std::string message;
    int control = 0;

    bool operator==(const Refusal&) const = default;
};

// Builds the arguments from `form`, or refuses it: no checked source, no output, a character
// outside ASCII among the additional delimiters, Single File with an output folder, or one
// file per source with an output file. The refusals come in this order, the first that
// applies.
std::variant<RunArguments, Refusal> buildRunArguments(const FormValues& form);
