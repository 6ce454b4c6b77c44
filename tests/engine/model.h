// SPDX-License-Identifier: MIT
// A reference model of one extraction request, written to be read rather than to be fast:
// whole files in memory, every rule applied as it is stated (the option grammar, the address
// and field tests, the routing table, the output names, the ordering and the de-duplication).
// The differential test, the fault sweeps and the fuzz targets compare the engine with it.
//
// The model shares no code with the engine. It knows nothing of blocks, chunks, runs or open
// files: what it gives is what a request must leave on disk. Plain functions and values; any
// thread.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace model {

// One flag per byte value.
using Delimiters = std::array<bool, 256>;

// The delimiter set of a delimiter text: exactly its bytes.
Delimiters DelimiterSetOf(const std::string& text);

// The request after the option string and the lists have been read.
struct Request {
    std::vector<std::string> sources;
    std::vector<std::string> domains;  // never empty: one empty entry when none was given
    std::string output;
    bool outputIsFolder = false;
    bool emailsOnly = false;
    bool sort = false;
    bool dedup = false;
    bool singleFile = false;
    bool filePerSource = false;
    bool exclude = false;
    bool fieldsMode = false;
    std::string suffix;
    std::string delimiters = "\t,;|";
    bool consoleReporting = false;  // the console prefix was given (and turned reporting on)
    bool lfLineEnds = false;        // "/lf"
    bool silentReporting = false;   // "/silent", wherever it stands
};

// The bytes of a "/delim=" list: each comma-separated item read as a hexadecimal number,
// "%x"-style (blanks, a sign, "0x", digits), its low byte taken; an item without digits ("zz",
// "0x") is passed over and a zero byte ends the list. At most 255 bytes.
std::string ParseDelimiterList(const std::string& list);

// Reads the four arguments as a request. Answers the validation error that does not need the
// disk ("caption|message"), or the empty text. The existence tests come later (Extract).
std::string ParseArguments(const std::string& sources, const std::string& domains,
                           const std::string& output, const std::string& options, Request* request);

// The validation that needs the disk, in its order: every source must exist, then the
// output must be a folder that exists (without "/sf") or a file (without "/sfpf"). Answers the
// error ("caption|message") or the empty text.
std::string CheckOnDisk(const Request& request,
                        const std::function<bool(const std::string&)>& exists,
                        const std::function<bool(const std::string&)>& isFolder);

// ---- Lines ----

// The lines of a source file as the engine reads them: a byte-order mark dropped, UTF-16
// decoded to UTF-8, cut at CR, LF, CR LF and LF CR, empty lines passed over, and a zero byte
// ending a line's text (the line still counts, even when its text is then empty).
std::vector<std::string> SourceLines(const std::string& bytes);

// UTF-16 bytes (either order, after the mark) as UTF-8.
std::string DecodeUtf16(const std::string& bytes, bool littleEndian);

// The address of a line, or false when it has no "@".
struct Address {
    std::string address;
    std::string domain;
};
bool FindAddress(const std::string& line, const Delimiters& delimiters, Address* address);

// Whether one token of the line is `value`, letter case aside, alone, after an opening
// double quote, or between a pair of them.
bool HoldsField(const std::string& line, const std::string& value, const Delimiters& delimiters);

// The index of the first entry equal to `domain`, letter case aside, or -1.
int MatchDomain(const std::string& domain, const std::vector<std::string>& entries);

// The ordering of sorted outputs: negative, 0 or positive. Lines with "@" come first, ordered
// by the token that holds the first "@"; the others by their whole text; letter case aside.
int CompareLines(const std::string& a, const std::string& b, const Delimiters& delimiters);

// ---- Names ----

// Where a name's extension dot is: the last "." after the last "/" or "\", or npos.
std::size_t ExtensionDot(const std::string& name);

// The file a name stands for: "\" turned into "/".
std::string NativeName(const std::string& name);

// ---- The whole request ----

// The files a request starts from: their bytes by name (NativeName), and the folders.
struct Disk {
    std::map<std::string, std::string> files;
    std::set<std::string> folders;  // as written, without a trailing "/"
};

// What a request leaves.
struct Outcome {
    std::string error;  // the one validation error, "caption|message", or empty
    // Errors of the run ("caption|message"): sources that cannot be opened (folders).
    std::vector<std::string> runErrors;
    Request request;
    Delimiters delimiters{};
    // Each file the request wrote, by NativeName: every line it received, in the order it
    // received them (before sorting). A sorted output holds them sorted, and de-duplicated
    // when asked; a plain one holds them in this order.
    std::map<std::string, std::vector<std::string>> outputs;
    // Every other file afterwards, with its bytes: the sources and what was left alone.
    std::map<std::string, std::string> others;
};

Outcome Extract(const Disk& disk, const std::string& sources, const std::string& domains,
                const std::string& output, const std::string& options);

// ---- Judging what the engine wrote ----

// The lines of an output file; false when its bytes are not whole lines each ended by
// CR LF (a partial last line, a lone CR or LF).
bool WholeLines(const std::string& bytes, std::vector<std::string>* lines);

// Whether `lines` are in order (strictly: no two equal, for de-duplicated outputs).
bool IsInOrder(const std::vector<std::string>& lines, const Delimiters& delimiters, bool strictly);

// Whether every line of `part` is a line of `whole`, no more often than there.
bool IsSubMultiset(const std::vector<std::string>& part, const std::vector<std::string>& whole);

// Whether `part` is `whole` with some of its lines left out, the rest in order.
bool IsSubsequence(const std::vector<std::string>& part, const std::vector<std::string>& whole);

// The empty text when `bytes` is exactly what `written` (the lines an output received, in
// order) must give, with `sort` and `dedup`; otherwise what differs. Where de-duplication keeps
// one of several equal lines, any one of them will do.
std::string Differs(const std::string& bytes, const std::vector<std::string>& written, bool sort,
                    bool dedup, const Delimiters& delimiters);

// The empty text when `bytes` holds only whole lines that `written` (with `sort` and `dedup`)
// may give after a failure or a stop: a sorted output (or run) holds lines in order, each one
// of those written, a de-duplicated one no two equal; a plain output is those lines with some
// left out, or with `prefix`, the first of them.
std::string NotPartOf(const std::string& bytes, const std::vector<std::string>& written, bool sort,
                      bool dedup, bool prefix, const Delimiters& delimiters);

}  // namespace model
