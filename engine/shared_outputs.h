// SharedOutputs: the outputs that live across the sources of a request (one per domain met
// in split mode), owned here from their creation to the request's end.
//
// Outputs are found by their file name. `CloseAll` finishes them newest first, as the
// request's end does. Used on the thread that runs the request.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/out_file.h"

class SharedOutputs {
  public:
    SharedOutputs() = default;
    SharedOutputs(const SharedOutputs&) = delete;
    SharedOutputs& operator=(const SharedOutputs&) = delete;

    // The output written to `name`, or nullptr.
    MyOutFile* Find(const std::string& name) const;
    // Takes `writer` as the newest output, under `name`, and returns it.
    MyOutFile* Add(const std::string& name, std::unique_ptr<MyOutFile> writer);

    // Closes and releases every output, newest first, with `*breakFlag` as the stop flag:
    // once a close has been stopped, the rest close without writing what they hold.
    void CloseAll(int* breakFlag);

    std::size_t size() const { return outputs_.size(); }

  private:
    std::vector<std::unique_ptr<MyOutFile>> outputs_;  // oldest first
    std::unordered_map<std::string, MyOutFile*> byName_;
};
