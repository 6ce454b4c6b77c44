// SPDX-License-Identifier: MIT
// What the main window decides from its form, as pure functions over a plain copy of the
// form's values: the four argument strings of ExtractDomains and the facts of the job that the
// window needs to follow and report the run, or the refusal of a form that cannot be run,
// naming the control to mend; and what the output field says of the path it names.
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
    // The output names a folder that exists, though it does not end with a separator.
    bool outputIsExistingFolder = false;
    std::string suffix;  // Output File Suffix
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
// control id of the main dialog), which takes the focus; for a source, also its row.
struct Refusal {
    std::string message;
    int control = 0;
    int row = -1;  // in the source list; -1: none

    bool operator==(const Refusal&) const = default;
};

// Builds the arguments from `form`, or refuses it: no checked source, a checked source whose
// name holds a comma (commas separate the sources), no output, a character outside ASCII among
// the additional delimiters, a suffix with a blank (blanks separate the options), Single File
// with an output folder, or one file per source with an output file. The refusals come in this
// order, the first that applies. An output that names an existing folder is passed as a folder,
// with a trailing "/".
std::variant<RunArguments, Refusal> buildRunArguments(const FormValues& form);

// The tooltip of the output field: the whole path the output names, as the engine will take
// it (a backslash is a separator, a relative path is taken from `workingFolder`, "." and ".."
// are resolved), and whether it is a file or a folder (it ends with a separator, or
// `isExistingFolder`). Empty for an empty output.
std::string outputTooltip(const std::string& output, const std::string& workingFolder,
                          bool isExistingFolder);
