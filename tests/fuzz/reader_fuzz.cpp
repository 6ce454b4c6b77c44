// SPDX-License-Identifier: MIT
// The reader against the model: a file of any bytes, read as a source in blocks of a size the
// input picks, must give the lines the model cuts from it (a byte-order mark dropped, UTF-16
// decoded, CR, LF, CR LF and LF CR as line ends, empty lines passed over, a zero byte ending a
// line's text).
//
// Input: one byte that picks the block size, then the file's bytes.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/in_file.h"
#include "tests/engine/model.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

std::string fileName;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // One file, in memory when the system has a folder there, rewritten for every input.
    const char* folder = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    fileName = std::string(folder) + "/varnok-reader-fuzz-" + std::to_string(::getpid());
    std::atexit([] { ::unlink(fileName.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    static const int blockSizes[] = {1, 2, 3, 7, 16, 64, 4096, MyInFile::kBlockSize};
    const int blockSize = blockSizes[data[0] % 8];
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    std::ofstream(fileName, std::ios::binary | std::ios::trunc) << bytes;

    std::vector<std::string> lines;
    {
        MyInFile reader(nullptr, nullptr);
        reader.SetBlockSizeForTesting(blockSize);
        reader.Init(fileName, true, true);
        while (reader.hasLine()) {
            lines.emplace_back(reader.line(), reader.textLength());
            reader.ReadNextLine(nullptr);
        }
        Check(!reader.failed(), [&] { return "the reader failed on " + Shown(bytes); });
    }
    std::vector<std::string> expected = model::SourceLines(bytes);
    std::string shown;
    for (const std::string& line : lines)
        shown += " " + Shown(line);
    std::string shownExpected;
    for (const std::string& line : expected)
        shownExpected += " " + Shown(line);
    Check(lines == expected, [&] {
        return "the lines of " + Shown(bytes) + " in blocks of " + std::to_string(blockSize) + ":" +
               shown + " against" + shownExpected;
    });
    return 0;
}
