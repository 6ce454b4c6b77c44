#include "engine/router.h"

#include "engine/error_report.h"
#include "engine/output_plan.h"
#include "engine/scanner.h"

SourceRouter::SourceRouter(ExtractRequest& request)
    : request_(request), slots_(request.domains.size()) {}

void SourceRouter::CloseSlots(int* stopFlag) {
    for (std::unique_ptr<MyOutFile>& writer : slots_) {
        if (writer) {
            writer->Close(stopFlag);
            writer.reset();
        }
    }
}

bool SourceRouter::Route(const char* line, std::size_t length) {
    const ExtractRequest& r = request_;
    const int count = static_cast<int>(r.domains.size());
    // The target: a slot index, split, or none (-1 and not split).
    int slot = -1;
    bool toSplit = false;
    if (r.exclude) {
        if (r.HasSingleOutput()) {
            slot = 0;
        } else {
            toSplit = true;
        }
    }

    if (r.fieldsMode) {
        for (int i = 0; i < count; ++i) {
            const std::string& value = r.domains[i];
            if (MatchField(line, value.c_str(), static_cast<int>(value.size()))) {
                if (r.exclude)
                    return true;
                slot = i;
                break;
            }
        }
        if (slot < 0 && !toSplit)
            return true;
        if (!r.emailsOnly && slot >= 0) {
            SlotWriter(slot)->WriteLine(line, length);
            return true;
        }
    }

    AddressSpan span;
    if (!LocateAddress(line, &span))
        return true;
    if (!r.fieldsMode) {
        int match = MatchDomain(span.domainStart,
                                static_cast<int>(span.addressEnd - span.domainStart), r.domains);
        if (match >= 0) {
            if (r.exclude)
                return true;
            slot = match;
        } else if (!r.exclude) {
            return true;
        }
    }

    MyOutFile* writer;
    if (toSplit) {
        writer = SplitWriter(span.domainStart,
                             static_cast<std::size_t>(span.addressEnd - span.domainStart));
        if (!writer)
            return false;
    } else {
        writer = SlotWriter(slot);
    }
    if (r.emailsOnly) {
        writer->WriteLine(span.addressStart,
                          static_cast<std::size_t>(span.addressEnd - span.addressStart));
    } else {
        writer->WriteLine(line, length);
    }
    return true;
}

MyOutFile* SourceRouter::SlotWriter(int index) {
    if (request_.HasSingleOutput()) {
        index = 0;
    } else {
        index = request_.plan.outputSlot[static_cast<std::size_t>(index)];
    }
    std::unique_ptr<MyOutFile>& writer = slots_[static_cast<std::size_t>(index)];
    if (!writer) {
        writer = std::make_unique<MyOutFile>(request_.callback, request_.user, &request_.pool);
        writer->Open(request_.plan.outputPaths[static_cast<std::size_t>(index)], true,
                     request_.sort, request_.dedup);
    }
    return writer.get();
}

MyOutFile* SourceRouter::SplitWriter(const char* domain, std::size_t length) {
    ExtractRequest& r = request_;
    SplitOutputName(r.plan.outputPaths[0], r.plan.insertPoint, domain, length, &splitName_);
    if (MyOutFile* found = r.sharedOutputs.Find(splitName_))
        return found;

    // New to this request: a file left by an earlier request is replaced. It is deleted
    // without asking first whether it exists, so that a failed existence test cannot leave
    // it for the new lines to be added to; a failed deletion counts only when it is there.
    const char* message = nullptr;
    if (r.IsSourceFile(splitName_)) {
        message = "Output file is a source file: %s";
    } else if (!platform::Files().Delete(splitName_) && !IsNoSuchFile(platform::LastError()) &&
               FileExists(splitName_)) {
        message = "Can't remove file: %s";
    }
    if (message) {
        ReportErrorFormat(r.callback, r.user, "ExtractHost::ProcessFile", message,
                          splitName_.c_str());
        return nullptr;
    }
    auto writer = std::make_unique<MyOutFile>(r.callback, r.user, &r.pool);
    writer->Open(splitName_, true, r.sort, r.dedup);  // a failure leaves it closed, named
    return r.sharedOutputs.Add(std::move(writer));
}
