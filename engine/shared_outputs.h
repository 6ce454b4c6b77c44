// SPDX-License-Identifier: MIT
// SharedOutputs: the outputs that live across the sources of a request (one per domain met
// in split mode), owned here from their creation to the request's end.
//
// Outputs are found by their file name, which split mode looks up for every line: the
// table keeps each name's 64-bit hash beside its output, so a lookup touches one slot and
// the one name it must compare. `CloseAll` finishes the outputs newest first, as the
// request's end does. Used on the thread that runs the request.
//
// Data path: beside the router: the writers it finds by name in split mode.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/out_file.h"

class SharedOutputs {
  public:
    SharedOutputs() = default;
    SharedOutputs(const SharedOutputs&) = delete;
    SharedOutputs& operator=(const SharedOutputs&) = delete;

    // The output written to `name`, or nullptr.
    MyOutFile* Find(std::string_view name) const;
    // Takes `writer`, whose file name is its key, as the newest output and returns it.
    MyOutFile* Add(std::unique_ptr<MyOutFile> writer);

    // Closes and releases every output, newest first, with `*breakFlag` as the stop flag:
    // once a close has been stopped, the rest close without writing what they hold.
    void CloseAll(int* breakFlag);

    std::size_t size() const { return outputs_.size(); }

  private:
    struct Slot {
        std::uint64_t hash = 0;
        MyOutFile* output = nullptr;  // nullptr: the slot is free
    };
    static std::uint64_t HashOf(std::string_view name);
    void Insert(std::uint64_t hash, MyOutFile* output);

    std::vector<std::unique_ptr<MyOutFile>> outputs_;  // oldest first
    std::vector<Slot> slots_;  // open addressing, linear probing; at most half full
};
