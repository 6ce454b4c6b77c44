// SPDX-License-Identifier: MIT
#include "engine/router.h"

#include "engine/error_report.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

#include "engine/folded_words.h"
#include "engine/output_plan.h"
#include "engine/scanner.h"

SourceRouter::SourceRouter(ExtractRequest& request)
    : request_(request),
      requested_(request.Requested()),
      slots_(request.domains.size()),
      batchText_(new char[kBatchBytes]) {
    batch_.reserve(kBatchLines);
}

void SourceRouter::CloseSlots(int* stopFlag) {
    for (std::unique_ptr<MyOutFile>& writer : slots_) {
        if (writer) {
            writer->Close(stopFlag);
            writer.reset();
        }
    }
}

bool SourceRouter::UsesAddressTokens() const {
    return !request_.fieldsMode || request_.emailsOnly;
}

bool SourceRouter::Select(Item* item, const AddressToken* token) {
    const ExtractRequest& r = request_;
    const char* line = item->line;
    const std::size_t length = item->length;
    item->write = line;
    item->writeLength = length;
    item->domain = nullptr;
    // The target: a slot index, split, or none.
    int slot = kNone;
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
                return false;
            slot = match;
        }
        if (slot < 0 && !toSplit)
            return false;
        if (!r.emailsOnly && slot >= 0) {
            item->slot = slot;
            return true;
        }
    }

    AddressSpan span;
    if (token) {
        // The token the reader found: a pair of quotes around all of it is no part of it.
        if (!token->found)
            return false;
        const char* start = token->start;
        const char* end = token->end;
        if (*start == '"' && start < end - 1 && end[-1] == '"') {
            ++start;
            --end;
        }
        span.addressStart = start;
        span.domainStart = token->at + 1;
        span.addressEnd = end;
    } else if (!LocateAddress(line, length, &span)) {
        return false;
    }
    const std::size_t domainLength = static_cast<std::size_t>(span.addressEnd - span.domainStart);
    if (!r.fieldsMode) {
        int match = requested_.FindDomain(span.domainStart, domainLength);
        if (match >= 0) {
            if (r.exclude)
                return false;
            slot = match;
        } else if (!r.exclude) {
            return false;
        }
    }
    if (r.emailsOnly) {
        item->write = span.addressStart;
        item->writeLength = static_cast<std::size_t>(span.addressEnd - span.addressStart);
    }
    if (toSplit) {
        item->slot = kSplit;
        item->domain = span.domainStart;
        item->domainLength = domainLength;
        item->hash = RequestedList::HashFolded(span.domainStart, domainLength);
        splitOutputs_.Prefetch(item->hash);
    } else {
        item->slot = slot;
    }
    return true;
}

bool SourceRouter::Route(const char* line, std::size_t length, const AddressToken* token) {
    // Where the line goes is decided where it lies: most lines of most requests go nowhere,
    // and those are never copied.
    Item item;
    item.line = line;
    item.length = length;
    if (!Select(&item, token))
        return true;
    if (length + 1 > kBatchBytes) {
        // Too long for the batch: routed where it lies, after the lines before it.
        if (!RouteBatch())
            return false;
        batch_.push_back(item);
        return RouteBatch();
    }
    if (batch_.size() == kBatchLines || batchFill_ + length + 1 > kBatchBytes) {
        if (!RouteBatch())
            return false;
    }
    // The batch keeps a copy, and what it writes and looks up moves with it.
    char* copy = batchText_.get() + batchFill_;
    std::memcpy(copy, line, length);
    copy[length] = '\0';
    batchFill_ += length + 1;
    item.write = copy + (item.write - line);
    if (item.domain)
        item.domain = copy + (item.domain - line);
    item.line = copy;
    batch_.push_back(item);
    return true;
}

bool SourceRouter::Finish() {
    return RouteBatch();
}

bool SourceRouter::RouteBatch() {
    // Where each line goes is known (Route): a split line's domain is hashed and its table
    // slot asked for. Now each line's writer, whose memory is asked for ahead of the writing. The
    // scan of the source ends at a split output that cannot be replaced.
    std::size_t end = batch_.size();
    bool goOn = true;
    for (std::size_t i = 0; i < end; ++i) {
        Item& item = batch_[i];
        item.writer = nullptr;
        if (item.slot == kNone)
            continue;
        try {
            item.writer = item.slot == kSplit
                              ? SplitWriter(item.domain, item.domainLength, item.hash)
                              : SlotWriter(item.slot);
        } catch (const std::bad_alloc&) {
            // The line whose writer could not be made is lost; the others go on.
            LostToMemory(making_ ? *making_ : request_.plan.outputPaths[0]);
            making_ = nullptr;
            continue;
        }
        if (!item.writer) {
            end = i;
            goOn = false;
            break;
        }
        __builtin_prefetch(item.writer);
    }
    // Last: the lines, in their order, each output's buffer asked for a few lines ahead.
    constexpr std::size_t kAhead = 4;
    for (std::size_t i = 0; i < end; ++i) {
        if (i + kAhead < end && batch_[i + kAhead].writer)
            batch_[i + kAhead].writer->PrefetchTail();
        const Item& item = batch_[i];
        if (item.writer)
            item.writer->WriteLine(item.write, item.writeLength);
    }
    batch_.clear();
    batchFill_ = 0;
    return goOn;
}

void SourceRouter::LostToMemory(const std::string& output) {
    OutputPool& pool = request_.pool;
    if (pool.IsFirstFailure(output))
        ReportSystemError(request_.callback, request_.user, ENOMEM);
    pool.AddLostLines(output, 1);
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

MyOutFile* SourceRouter::SplitWriter(const char* domain, std::size_t length, std::uint64_t hash) {
    ExtractRequest& r = request_;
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
    auto writer = std::make_unique<MyOutFile>(r.callback, r.user, &r.pool);
    // Most split outputs have no old file: the exclusive creation of the file is the test,
    // and a name that is taken is seen to below.
    if (!r.sort && writer->OpenIfNew(splitName_))
        return r.sharedOutputs.Add(std::move(writer));
    // New to this request: a file left by an earlier request is replaced.
    const char* message = nullptr;
    int reason = 0;
    if (r.IsSourceFile(splitName_)) {
        message = "Output file is a source file: %s";
    } else if (!RemoveOldOutput(splitName_, &reason)) {
        message = "Can't remove file: %s";
    }
    if (message) {
        ReportErrorFormat(r.callback, r.user, "ExtractHost::ProcessFile", message,
                          splitName_.c_str());
        ReportReason(r.callback, r.user, reason);
        return nullptr;
    }
    writer->Open(splitName_, true, r.sort, r.dedup);  // a failure leaves it closed, named
    return r.sharedOutputs.Add(std::move(writer));
}
