// SPDX-License-Identifier: MIT
// WrittenOutputs counts the files a run wrote, for the summary: the console host learns
// nothing of the outputs from the engine, so it looks at the output's folder afterwards.
// Counted are the regular files there written since the object was made, but run files
// ("<name>.<n>.$$$"); for an output file, only names made from it ("list_a_com.csv",
// "list.csv", "list_new.txt" for "list.csv" or "list"). Any thread; it keeps only names.
#pragma once

#include <ctime>
#include <string>

namespace cli {

class WrittenOutputs {
  public:
    // `output` is the OUTPUT argument as the request names it.
    explicit WrittenOutputs(const std::string& output);

    int Count() const;

  private:
    bool IsOutputName(const std::string& name) const;

    std::string folder_;
    std::string stem_;       // empty for an output folder
    std::string extension_;  // with its dot; ".txt" when the output file has none
    std::timespec start_;    // on the clock that stamps file times
};

}  // namespace cli
