// SPDX-License-Identifier: MIT
// What the fuzz targets share: a check that stops the run, with a message, when the engine and
// the model disagree (libFuzzer then keeps the input that showed it), and the entry points
// every target defines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// Stops the run when `agrees` is false; `what()` says what differs (it is only called then,
// so that the checks cost nothing while they pass).
template <typename What>
void Check(bool agrees, What what) {
    if (agrees)
        return;
    std::fprintf(stderr, "The engine and the model disagree: %s\n", std::string(what()).c_str());
    std::abort();
}

// Bytes shown in a message: printable ones as they are, the others as \xNN.
inline std::string Shown(const std::string& bytes) {
    std::string text;
    for (unsigned char c : bytes) {
        if (c >= 32 && c < 127 && c != '\\') {
            text += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            text += escaped;
        }
    }
    return "\"" + text + "\"";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
