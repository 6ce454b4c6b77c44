// SPDX-License-Identifier: MIT
#include "engine/router.h"

#include "engine/error_report.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <new>

#include "engine/folded_words.h"
#include "engine/output_plan.h"
#include "engine/scanner.h"

SourceRouter::SourceRouter(ExtractRequest& request)
    : request_(request), requested_(request.Requested()), slots_(request.domains.size()) {}

void SourceRouter::CloseSlots(int* stopFlag) {
    for (std::unique_ptr<MyOutFile>& writer : slots_) {
        if (writer) {
            writer->Close(stopFlag);
            writer.reset();
        }
    }
}

bool SourceRouter::Route(const char* line, std::size_t length) {
    try {
        return RouteLine(line, length);
    } catch (const std::bad_alloc&) {
        LostToMemory(making_ ? *making_ : request_.plan.outputPaths[0]);
        making_ = nullptr;
        return true;
    }
}

void SourceRouter::LostToMemory(const std::string& output) {
    OutputPool& pool = request_.pool;
    if (pool.IsFirstFailure(output))
        ReportSystemError(request_.callback, request_.user, ENOMEM);
    pool.AddLostLines(output, 1);
}

bool SourceRouter::RouteLine(const char* line, std::size_t length) {
    const ExtractRequest& r = request_;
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
        // The first value in list order that the line holds.
        int match = requested_.FindField(line);
        if (match >= 0) {
            if (r.exclude)
                return true;
            slot = match;
        }
        if (slot < 0 && !toSplit)
            return true;
        if (!r.emailsOnly && slot >= 0) {
            SlotWriter(slot)->WriteLine(line, length);
            return true;
        }
    }

    AddressSpan span;
    if (!LocateAddress(line, length, &span))
        return true;
    if (!r.fieldsMode) {
        int match = requested_.FindDomain(
            span.domainStart, static_cast<std::size_t>(span.addressEnd - span.domainStart));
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
        const std::string& name = request_.plan.outputPaths[static_cast<std::size_t>(index)];
        making_ = &name;
        writer = std::make_unique<MyOutFile>(request_.callback, request_.user, &request_.pool);
        writer->Open(name, true, request_.sort, request_.dedup);
        making_ = nullptr;
    }
    return writer.get();
}

MyOutFile* SourceRouter::DomainTable::Find(std::uint64_t hash, const char* domain,
                                           std::size_t length) const {
    if (slots_.empty())
        return nullptr;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (!slot.output)
            return nullptr;
        if (slot.hash == hash && slot.length == length &&
            folded::EqualsFolded(KeyOf(slot), domain, length)) {
            return slot.output;
        }
    }
}

void SourceRouter::DomainTable::Insert(const Slot& slot) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = slot.hash & mask;
    while (slots_[i].output)
        i = (i + 1) & mask;
    slots_[i] = slot;
}

void SourceRouter::DomainTable::Add(std::uint64_t hash, const char* domain, std::size_t length,
                                    MyOutFile* output) {
    // The table only saves work: a key its 32-bit sizes cannot hold is found by name each time.
    if (length > kShortKey && longKeys_.size() + length > UINT32_MAX)
        return;
    if ((count_ + 1) * 2 > slots_.size()) {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(std::max<std::size_t>(64, old.size() * 2), Slot{});
        for (const Slot& slot : old) {
            if (slot.output)
                Insert(slot);
        }
    }
    Slot slot;
    slot.hash = hash;
    slot.output = output;
    slot.length = static_cast<std::uint32_t>(length);
    char* key = slot.key;
    if (length > kShortKey) {
        slot.offset = static_cast<std::uint32_t>(longKeys_.size());
        longKeys_.resize(longKeys_.size() + length);
        key = longKeys_.data() + slot.offset;
    }
    for (std::size_t i = 0; i < length; ++i)
        key[i] = static_cast<char>(FoldCase(static_cast<unsigned char>(domain[i])));
    Insert(slot);
    ++count_;
}

MyOutFile* SourceRouter::SplitWriter(const char* domain, std::size_t length) {
    ExtractRequest& r = request_;
    const std::uint64_t hash = RequestedList::HashFolded(domain, length);
    if (MyOutFile* known = splitOutputs_.Find(hash, domain, length))
        return known;
    // Met for the first time in this source: found by its name, which two domains may share.
    SplitOutputName(r.plan.outputPaths[0], r.plan.insertPoint, domain, length, &splitName_);
    making_ = &splitName_;
    MyOutFile* output = r.sharedOutputs.Find(splitName_);
    if (!output) {
        output = CreateSplitOutput();
        if (!output) {
            making_ = nullptr;
            return nullptr;
        }
    }
    splitOutputs_.Add(hash, domain, length, output);
    making_ = nullptr;
    return output;
}

MyOutFile* SourceRouter::CreateSplitOutput() {
    ExtractRequest& r = request_;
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
