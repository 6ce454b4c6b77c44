// SPDX-License-Identifier: MIT
#include "engine/shared_outputs.h"

std::uint64_t SharedOutputs::HashOf(std::string_view name) {
    // FNV-1a, with a final mix so that the low bits, which pick the slot, depend on every byte.
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : name) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    hash ^= hash >> 29;
    hash *= 0xbf58476d1ce4e5b9ull;
    return hash ^ (hash >> 32);
}

MyOutFile* SharedOutputs::Find(std::string_view name) const {
    if (slots_.empty())
        return nullptr;
    const std::uint64_t hash = HashOf(name);
    const std::size_t mask = slots_.size() - 1;
    // Slot counts are powers of two (16, then doubled), so the mask wraps the probe, and the table
    // is at most half full, so a free slot ends every search.
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        // Slots are only emptied all at once by CloseAll, so a name stored past a free slot cannot
        // exist.
        if (!slot.output)
            return nullptr;
        if (slot.hash == hash && slot.output->fileName() == name)
            return slot.output;
    }
}

void SharedOutputs::Insert(std::uint64_t hash, MyOutFile* output) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash & mask;
    while (slots_[i].output)
        i = (i + 1) & mask;
    slots_[i] = {hash, output};
}

MyOutFile* SharedOutputs::Add(std::unique_ptr<MyOutFile> writer) {
    MyOutFile* added = writer.get();
    outputs_.push_back(std::move(writer));
    // The table grows before it is more than half full: the first Add makes 16 slots, and the
    // ninth (9 * 2 > 16) makes 32 and rehashes the eight earlier entries.
    if ((outputs_.size()) * 2 > slots_.size()) {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(std::max<std::size_t>(16, old.size() * 2), Slot{});
        for (const Slot& slot : old) {
            if (slot.output)
                Insert(slot.hash, slot.output);
        }
    }
    // The new entry goes in after any growth, so it lands in the rebuilt table.
    Insert(HashOf(added->fileName()), added);
    return added;
}

void SharedOutputs::CloseAll(int* breakFlag) {
    slots_.clear();
    while (!outputs_.empty()) {
        outputs_.back()->Close(breakFlag);
        outputs_.pop_back();
    }
}
