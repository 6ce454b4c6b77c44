// SPDX-License-Identifier: MIT
#include "engine/extract.h"

#include <cerrno>
#include <exception>
#include <new>
#include <string>

#include "engine/error_report.h"
#include "engine/output_plan.h"
#include "engine/process_file.h"
#include "engine/request.h"

namespace ExtractHost {
namespace {

// Plans and clears the outputs of the output file, or of one source in the output folder,
// and processes the sources in order until a stop.
void Run(ExtractRequest& request) {
    for (const std::string& source : request.sources) {
        platform::FileIdentity identity;
        if (platform::Files().Identity(source, &identity)) {
            request.sourceIdentities.push_back(identity);
        }
    }
    request.pool.Protect(request.sourceIdentities);
    if (!request.outputIsFolder) {
        PlanOutputs(request, nullptr);
        if (!ClearOutputs(request))
            return;
    }
    for (const std::string& source : request.sources) {
        if (request.outputIsFolder) {
            // Old outputs of sources not yet reached stay when the run ends early.
            PlanOutputs(request, &source);
            if (!ClearOutputs(request))
                return;
        }
        ProcessFile(source, request);
        if (request.breakFlag != 0)
            return;
    }
}

}  // namespace

void ExtractDomains(char* sources, char* domains, const char* output, char* options,
                    ProgressCallback callback, void* user) {
    ExtractRequest request(callback, user);
    if (ParseRequest(sources, domains, output, options, &request))
        Run(request);
    request.FinishOutputs();
}

}  // namespace ExtractHost

extern "C" void ExtractDomains(char* sources, char* domains, const char* output, char* options,
                               ProgressCallback callback, void* user) {
    // Nothing may leave through the C interface; running out of memory ends the request
    // with a report.
    try {
        ExtractHost::ExtractDomains(sources, domains, output, options, callback, user);
    } catch (const std::bad_alloc&) {
        ReportSystemError(callback, user, ENOMEM);
    } catch (const std::exception& error) {
        ReportError(callback, user, "ExtractHost::ExtractDomains",
                    (std::string("Internal error: ") + error.what()).c_str());
    } catch (...) {
        ReportError(callback, user, "ExtractHost::ExtractDomains", "Internal error.");
    }
}
