// SPDX-License-Identifier: MIT
#include "cli/manual.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "cli/command_line.h"

namespace cli {
namespace {

constexpr char kProgram[] = "varnok-extract";
// The summary follows the program's name and " \- " in the NAME section of the manual page; --help
// does not print it.
constexpr char kSummary[] = "make new mailing-list files out of existing ones";
// Only --help prints this synopsis as it stands; the manual page writes its own, with the program
// name in bold and the arguments in italics.
constexpr char kSynopsis[] = "SOURCES DOMAINS OUTPUT [OPTION...]";

// A definition list item: "SOURCES" and what it is.
struct Term {
    // For an option this is the forms from OptionTerm joined by ", ", which RoffTerm splits again
    // to set each form in bold.
    std::string term;
    std::string text;
};

// A command of the examples, with the sentence that introduces it.
struct Example {
    // Both point to string literals in Sections, so an Example holds no text of its own.
    const char* text;
    const char* command;
};

// The order of the sections is the order of both --help and the manual; a section marked
// manualOnly is left out of --help, and only the manual page writes examples.
struct Section {
    const char* title;
    std::vector<std::string> paragraphs;
    std::vector<Term> terms;  // after the paragraphs
    std::vector<Example> examples;
    bool manualOnly = false;
};

// Every form that is not empty is added, in the order designed, short, long. The pointers are
// dereferenced, so an absent form must be an empty string, not null. For example, an option with
// only the long name "lf" and no value name gives "--lf"; with a value name V the long form
// becomes "--lf=V".
std::string OptionTerm(const OptionSpec& option) {
    std::string term;
    auto add = [&term](const std::string& form) {
        if (!term.empty())
            term += ", ";
        term += form;
    };
    if (*option.designed)
        add(std::string(option.designed) + option.valueName);
    if (*option.shortName)
        add(option.shortName);
    if (*option.longName)
        add(std::string("--") + option.longName + (*option.valueName ? "=" : "") +
            option.valueName);
    return term;
}

// The list is built anew on each call, so the Options section always follows the current order and
// help texts of Options().
std::vector<Section> Sections() {
    std::vector<Term> options;
    for (const OptionSpec& option : Options())
        options.push_back({OptionTerm(option), option.help});
    // Each section lists its title, paragraphs, terms, examples and, last, manualOnly, which stays
    // false where it is left out.
    return {
        {"Description",
         {"Copies the lines of mailing-list files whose e-mail address is at one of DOMAINS (or, "
          "with /ef, that hold one of the field values) into new files: one file per domain, one "
          "single file, or one file per source file. Every line is a record: an e-mail address "
          "alone, or fields separated by delimiters. Files may be far larger than memory."},
         {},
         {}},
        {"Arguments",
         {},
         {{"SOURCES", "source files, separated by commas; - is standard input"},
          {"DOMAINS",
           "domains or field values, separated by commas; \"\" for none, which keeps "
           "every address and splits or combines the lists by domain"},
          {"OUTPUT",
           "output file, or output folder when it ends with / (or \\); - is standard "
           "output, which takes the single output file of --single-file"}},
         {}},
        {"Options",
         {"The options of the request are written with / or -, in any letter case, after the "
          "three arguments (several may share one argument, separated by blanks). Each but "
          "/console has a GNU-style synonym, which may stand anywhere before \"--\"."},
         options,
         {}},
        {"Pipelines",
         {"A source - reads standard input. Standard input, a pipe, <(...) or any other "
          "source that cannot seek is read as a stream, from where it stands to its end; its "
          "size is unknown, so the progress counts it as done when its end is reached.",
          "OUTPUT - writes the one output of --single-file to standard output: the run writes "
          "it, sorted when asked, into a private folder under TMPDIR (or /tmp) and copies it to "
          "standard output when it is complete; the folder is removed however the run ends. "
          "Any request that would write more than one output there is a usage error. When the "
          "reader of standard output goes away, the program ends without a message, as other "
          "tools in a pipeline do.",
          "Written lines end with CR LF, as the lists of other programs and peers may expect; "
          "--lf ends them with LF alone, as Unix tools expect."},
         {},
         {},
         true},
        {"Progress",
         {"On a terminal, standard error shows one line redrawn in place: the step, a bar and "
          "the share of the whole job, the elapsed time, the speed of reading and, once it can "
          "be told, the time left. When the run ends the line gives way to a one-line summary. "
          "Neither is printed when standard error is not a terminal, unless --progress is "
          "given. With TERM unset or dumb the line is redrawn without escape sequences; no "
          "colour is ever used. Ctrl-C stops the run at the next block, keeping what is "
          "already written; a second Ctrl-C ends the process at once."},
         {},
         {}},
        {"Messages",
         {"Each failure is reported once on standard error (standard output with /console) "
          "as varnok-extract: FILE: reason, the reason as the system gives it, and the run "
          "goes on with the other sources and outputs where it can. A source that cannot be "
          "read is passed over; an output that cannot be written loses what could not be "
          "written, and a last message says how many lines that was."},
         {},
         {},
         true},
        {"Output names",
         {"OUTPUT list.csv with domains a.com,b.org gives list_a_com.csv and list_b_org.csv; "
          "with /sf it gives list.csv. In an output folder the names come from each source "
          "file's name. Old files of the output names are replaced; a source file is never "
          "written. Sorting writes temporary files named <output>.<n>.$$$ beside each output; "
          "they are gone when the run completes and stay after a stop or a failure."},
         {},
         {}},
        {"Exit status",
         {},
         {{"0", "the run finished without an error"},
          {"1", "an error was reported"},
          {"2", "usage error"},
          {"130", "stopped by Ctrl-C"}},
         {}},
        {"Examples",
         {},
         {},
         {{"Split three lists into one file per domain found in them:",
           "varnok-extract customers.csv,subscribers.txt,orders.txt \"\" out/by-domain.txt"},
          {"The addresses at two domains, sorted, without duplicates, in one file:",
           "varnok-extract customers.csv,subscribers.txt bell.test,analytical.example "
           "out/picked.txt --dedup --emails-only --single-file"},
          {"The lines whose plan or country field is \"pro\" or \"SE\", one file per source:",
           "varnok-extract customers.csv,orders.txt pro,SE out/selected/ /ef /sfpf "
           "/sfx=_selected"},
          {"In a pipeline: the lines at one domain, from standard input to standard output, "
           "with LF line ends:",
           "cat list.csv | varnok-extract - abc.def - --single-file --lf | sort | head"}},
         true},
    };
}

// --help

constexpr std::size_t kHelpWidth = 80;
// Each term's text starts in this column. A term whose lead, with two blanks after it, does not
// fit before this column goes on a line of its own.
constexpr std::size_t kTermColumn = 28;

// Appends `text` wrapped at kHelpWidth, every line indented by `indent`; the first line
// starts at `column`, which may already be past the indent.
void AppendWrapped(std::string& out, std::string_view text, std::size_t indent,
                   std::size_t column) {
    // Each pass writes one line. For example, with column 76 and "aaa bbb", room is 3, the blank
    // at index 3 is the cut, "aaa" is written and "bbb" goes on the next line. Lines hold at most
    // 79 characters.
    while (!text.empty()) {
        std::size_t room = kHelpWidth - 1 - column;
        std::size_t cut = text.size();
        if (cut > room) {
            cut = text.rfind(' ', room);
            // No blank within the room, or a blank only at its start: the line is cut at the first
            // blank, so a word longer than the room is written whole and overruns the width rather
            // than being split.
            if (cut == std::string_view::npos || cut == 0)
                cut = std::min(text.find(' '), text.size());
        }
        out.append(text.substr(0, cut));
        out += '\n';
        // The blank at the cut is dropped; when the cut is the end of the text, nothing is left
        // and the loop ends.
        text.remove_prefix(std::min(cut + 1, text.size()));
        // The indent is written only before a line that follows, so no line ends in blanks.
        if (!text.empty())
            out.append(indent, ' ');
        column = indent;
    }
}

// man(7)

// Escapes a text for roff: backslashes, minus signs (which are hyphens otherwise) and a
// control character at the start of a line.
std::string Roff(std::string_view text) {
    // In roff, "\e" prints a backslash and "\-" prints a minus sign that is not broken or turned
    // into a hyphen.
    std::string out;
    for (char c : text) {
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else {
            out += c;
        }
    }
    // A line starting with "." or "'" would be read as a request; the zero-width "\&" makes it
    // text. Only the start of the whole text is checked, as each text goes on a line of its own.
    if (!out.empty() && (out[0] == '.' || out[0] == '\''))
        out.insert(0, "\\&");
    return out;
}

// An option term in bold, its value names ("TEXT", "LIST") in italics.
std::string RoffTerm(const std::string& term) {
    // The term is split at ", ", and each form is set on its own. A value is set in italics only
    // when an upper-case letter follows the "=": "--name=LIST" gives "\fB\-\-name=\fILIST\fR",
    // while "--name=x" stays all bold.
    std::string out;
    std::size_t start = 0;
    while (start <= term.size()) {
        std::size_t end = std::min(term.find(", ", start), term.size());
        std::string_view form(term.data() + start, end - start);
        std::size_t equals = form.find('=');
        if (!out.empty())
            out += ", ";
        if (equals != std::string_view::npos && equals + 1 < form.size() &&
            form[equals + 1] >= 'A' && form[equals + 1] <= 'Z') {
            out += "\\fB" + Roff(form.substr(0, equals + 1)) + "\\fI" +
                   Roff(form.substr(equals + 1)) + "\\fR";
        } else {
            out += "\\fB" + Roff(form) + "\\fR";
        }
        // This skips the ", "; after the last form, end is the size, so start passes the size and
        // the loop ends.
        start = end + 2;
    }
    return out;
}

// Only ASCII letters are changed; this is used for the .TH name and the section headings.
std::string Upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

}  // namespace

// Sections are separated by a blank line. The Description has no heading and, having no terms, no
// indent; every other section gets its title and an indent of two.
std::string HelpText() {
    std::string out = std::string("Usage: ") + kProgram + " " + kSynopsis + "\n";
    for (const Section& section : Sections()) {
        if (section.manualOnly)
            continue;
        out += '\n';
        // The title is compared as a string_view so that its contents are compared, not the
        // pointer.
        if (std::string_view(section.title) != "Description")
            out += std::string(section.title) + ":\n";
        std::size_t indent =
            section.terms.empty() && section.title == std::string_view("Description") ? 0 : 2;
        for (const std::string& paragraph : section.paragraphs) {
            out.append(indent, ' ');
            AppendWrapped(out, paragraph, indent, indent);
        }
        // A blank line separates the introduction of a section from its list of terms.
        if (!section.paragraphs.empty() && !section.terms.empty())
            out += '\n';
        for (const Term& term : section.terms) {
            // For example, "  SOURCES" is 9 characters and is padded with 19 blanks to column 28.
            // A lead of more than 26 characters takes its own line, and the text starts below it.
            std::string lead = "  " + term.term;
            out += lead;
            if (lead.size() + 2 > kTermColumn) {
                out += '\n';
                out.append(kTermColumn, ' ');
            } else {
                out.append(kTermColumn - lead.size(), ' ');
            }
            AppendWrapped(out, term.text, kTermColumn, kTermColumn);
        }
    }
    // The examples and the manual-only sections are not in --help, so it ends by pointing to the
    // manual.
    out += std::string("\nThe manual: man ") + kProgram + "\n";
    return out;
}

// The .TH line gives the upper-cased name, section 1, an empty date, "Varnok" with the given
// version as its source, and "User Commands" as the manual. Unlike --help, every section is
// written, manualOnly ones included.
std::string ManPage(const std::string& version) {
    std::string out = ".TH " + Upper(kProgram) + " 1 \"\" \"Varnok " + version +
                      "\" \"User Commands\"\n"
                      ".SH NAME\n" +
                      Roff(kProgram) + " \\- " + kSummary +
                      "\n"
                      ".SH SYNOPSIS\n"
                      ".B " +
                      Roff(kProgram) +
                      "\n"
                      ".I SOURCES DOMAINS OUTPUT\n"
                      "[\\fIOPTION\\fR...]\n";
    for (const Section& section : Sections()) {
        out += ".SH " + Upper(section.title) + "\n";
        for (const std::string& paragraph : section.paragraphs)
            out += ".PP\n" + Roff(paragraph) + "\n";
        for (const Term& term : section.terms)
            out += ".TP\n" + RoffTerm(term.term) + "\n" + Roff(term.text) + "\n";
        // Each command is indented (.RS) and set without filling (.nf), so roff neither joins nor
        // wraps it.
        for (const Example& example : section.examples) {
            out += ".PP\n" + Roff(example.text) + "\n.PP\n.RS\n.nf\n" + Roff(example.command) +
                   "\n.fi\n.RE\n";
        }
    }
    out += ".SH SEE ALSO\n.BR varnok (1)\n";
    return out;
}

// Four lists are gathered from Options(). Long options end in "=" when they take a value, so
// completing one leaves the cursor after the "=". valued joins "|--name" alternatives into one
// case pattern, and substr(1) drops the leading separator of each list.
std::string BashCompletion() {
    std::string longOptions, designed, shortOptions, valued;
    for (const OptionSpec& option : Options()) {
        if (*option.longName) {
            longOptions += std::string(" --") + option.longName + (*option.valueName ? "=" : "");
            if (*option.valueName)
                valued += std::string("|--") + option.longName;
        }
        if (*option.designed)
            designed += std::string(" ") + option.designed;
        if (*option.shortName)
            shortOptions += std::string(" ") + option.shortName;
    }
    // In the script, a word after a valued option or after a lone "=" (bash splits "--name=value"
    // at the "=") gets no completion. Words before the cursor are counted as arguments, skipping
    // option values, any "--" word, and -q, -h and -V. A count of 0 completes SOURCES after the
    // last comma, 1 offers nothing, 2 completes OUTPUT, and anything later offers the options. The
    // last case sets IFS back to a blank, because IFS is a newline there to keep file names with
    // blanks whole.
    return "# bash completion for varnok-extract: options anywhere, file names for SOURCES (after\n"
           "# the last comma) and OUTPUT, nothing for DOMAINS. Generated with its manual page.\n"
           "# File names are offered as they are and readline quotes them (-o filenames), so a\n"
           "# name with a blank is inserted quoted, and marks folders with a slash; the word\n"
           "# typed so far is read as the shell reads it, without its quotes and backslashes.\n"
           "_varnok_extract_unquoted() {\n"
           "    local word=$1 plain= quote= i c\n"
           "    for ((i = 0; i < ${#word}; i++)); do\n"
           "        c=${word:i:1}\n"
           "        if [[ $quote == \"'\" ]]; then\n"
           "            if [[ $c == \"'\" ]]; then quote=; else plain+=$c; fi\n"
           "        elif [[ $quote == '\"' ]]; then\n"
           "            if [[ $c == '\"' ]]; then\n"
           "                quote=\n"
           "            elif [[ $c == '\\' && ${word:i+1:1} == [\\\"\\\\\\$\\`] ]]; then\n"
           "                plain+=${word:i+1:1}\n"
           "                ((++i))\n"
           "            else\n"
           "                plain+=$c\n"
           "            fi\n"
           "        elif [[ $c == \"'\" || $c == '\"' ]]; then\n"
           "            quote=$c\n"
           "        elif [[ $c == '\\' ]]; then\n"
           "            plain+=${word:i+1:1}\n"
           "            ((++i))\n"
           "        else\n"
           "            plain+=$c\n"
           "        fi\n"
           "    done\n"
           "    printf '%s' \"$plain\"\n"
           "}\n"
           "_varnok_extract() {\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
           "    local long='" +
           longOptions.substr(1) + "' short='" + shortOptions.substr(1) + "' designed='" +
           designed.substr(1) +
           "'\n"
           "    COMPREPLY=()\n"
           "    case $prev in\n"
           "        " +
           valued.substr(1) +
           ") return ;;  # a value of our own\n"
           "        =) [[ $COMP_CWORD -ge 2 && ${COMP_WORDS[COMP_CWORD - 2]} == --* ]] && return "
           ";;\n"
           "    esac\n"
           "    if [[ $cur == --* ]]; then\n"
           "        COMPREPLY=($(compgen -W \"$long\" -- \"$cur\"))\n"
           "        [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace "
           "2>/dev/null\n"
           "        return\n"
           "    fi\n"
           "    # Which of the three arguments is being written: count the earlier ones.\n"
           "    local i word arguments=0 value=0\n"
           "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
           "        word=${COMP_WORDS[i]}\n"
           "        if ((value)); then value=0; continue; fi\n"
           "        case $word in\n"
           "            " +
           valued.substr(1) +
           ") value=1 ;;\n"
           "            =) value=1 ;;\n"
           "            --*|-q|-h|-V) ;;\n"
           "            *) ((arguments++)) ;;\n"
           "        esac\n"
           "    done\n"
           "    local IFS=$'\\n' head= name\n"
           "    case $arguments in\n"
           "        0)  # SOURCES: one more file name after the last comma\n"
           "            cur=$(_varnok_extract_unquoted \"$cur\")\n"
           "            if [[ $cur == *,* ]]; then head=${cur%,*},; cur=${cur##*,}; fi\n"
           "            for name in $(compgen -f -- \"$cur\"); do\n"
           "                # readline marks a folder only when the whole word names it\n"
           "                [[ -n $head && -d $name ]] && name+=/\n"
           "                COMPREPLY+=(\"$head$name\")\n"
           "            done\n"
           "            compopt -o filenames -o nospace 2>/dev/null ;;\n"
           "        1) ;;  # DOMAINS\n"
           "        2)  # OUTPUT: a file, or a folder ending with /\n"
           "            cur=$(_varnok_extract_unquoted \"$cur\")\n"
           "            COMPREPLY=($(compgen -f -- \"$cur\"))\n"
           "            compopt -o filenames -o nospace 2>/dev/null ;;\n"
           "        *) COMPREPLY=($(IFS=' '; compgen -W \"$designed $short $long\" -- \"$cur\")) "
           ";;\n"
           "    esac\n"
           "}\n"
           "complete -F _varnok_extract varnok-extract\n";
}

}  // namespace cli
