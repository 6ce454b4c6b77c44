// SPDX-License-Identifier: MIT
// ExtractRequest: the parsed state of one ExtractDomains call, and the front half of that
// call: the argument lists, the option string and the validation in its fixed order.
//
// A request lives for one call on the calling thread. It holds three separate things: its
// options and lists, as parsed; its output plan (the names, output_plan.h); and the outputs
// it owns, which live across sources (`sharedOutputs`) and share one OutputPool of open files
// and memory with the outputs of each source. `FinishOutputs` ends the request's outputs; a
// request destroyed without it (an exception) finishes them then.
//
// Data path: before the data path: what every stage is asked to do.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/output_pool.h"
#include "engine/requested_list.h"
#include "engine/shared_outputs.h"
#include "include/varnok.h"
#include "platform/file.h"

// The planned output names of a request: for the output file, or for the source in the
// output folder that is being processed.
struct OutputPlan {
    // One name per domain index; slot 0 only for a single output, and the name template in
    // split mode.
    std::vector<std::string> outputPaths;
    // For each domain index, the first index planned under the same name: entries that name
    // one file share one writer.
    std::vector<int> outputSlot;
    // Where split mode inserts "_" and a domain into the template; npos when not splitting.
    std::size_t insertPoint = std::string::npos;
};

struct ExtractRequest {
    static constexpr std::size_t kMaxSources = 4000;
    static constexpr std::size_t kMaxDomains = 4000;
    static constexpr std::size_t kMaxDelimiters = 255;

    ExtractRequest(ProgressCallback callback, void* user);
    ~ExtractRequest();

    // Closes every shared output, newest first, with `breakFlag` as the stop flag, then
    // reports, once for each output, how many lines could not be written. Once only.
    void FinishOutputs();

    ExtractRequest(const ExtractRequest&) = delete;
    ExtractRequest& operator=(const ExtractRequest&) = delete;

    ProgressCallback callback;
    void* user;

    std::vector<std::string> sources;  // the non-empty items, as written
    std::vector<std::string> domains;  // domains, or field values with fieldsMode; never empty
    std::string output;
    bool emailsOnly = false;
    bool sort = false;
    bool dedup = false;
    bool singleFile = false;
    bool filePerSource = false;
    bool exclude = false;
    bool fieldsMode = false;
    bool outputIsFolder = false;
    std::string suffix;
    std::string delimiters = "\t,;|";
    bool lfLineEnds = false;  // "/lf": written lines end with LF alone instead of CR LF

    OutputPlan plan;
    // The open files and memory that every writer of the request shares; declared before the
    // outputs, which must leave it before it goes.
    OutputPool pool;
    SharedOutputs sharedOutputs;
    // 1 once the callback asked to stop.
    int breakFlag = 0;
    // What each source is on disk, so that no output is ever one of them.
    std::vector<platform::FileIdentity> sourceIdentities;
    std::unique_ptr<RequestedList> requested;

    // Whether the single outputs "/sf" or "/sfpf" are asked for.
    bool HasSingleOutput() const { return singleFile || filePerSource; }
    // Exclude mode without a single output: one output per domain met in the text.
    bool IsSplitMode() const { return exclude && !HasSingleOutput(); }
    // The requested domains or field values prepared for lookups; built at the first use,
    // after the request has been parsed.
    const RequestedList& Requested();

    // Whether `path` names an existing file that is also a source of this request.
    bool IsSourceFile(const std::string& path) const;

  private:
    bool finished_ = false;
};

// Parses and validates the arguments into `request`, splitting `sources`, `domains` and
// `options` in place. Reports the first failure under "ExtractHost::ExtractDomains" and
// returns false; nothing on disk is touched.
bool ParseRequest(char* sources, char* domains, const char* output, char* options,
                  ExtractRequest* request);

// Whether `path` exists at all, as a file or as a folder.
bool FileExists(const std::string& path);
// Whether `path` can be opened and is a folder.
bool IsDirectory(const std::string& path);
