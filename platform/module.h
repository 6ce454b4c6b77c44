// Where the running program lies: the folder of its executable file.
//
// The windowed application keeps its settings file there. Tests put another folder in its
// place with `SetExecutableFolderForTesting`; set it before use, it is read without a lock.
#pragma once

#include <string>

namespace platform {

// The folder of the running executable, without a trailing separator ("/" for the root
// folder); empty when the system cannot tell.
std::string ExecutableFolder();

// Makes `ExecutableFolder` answer `folder`; an empty text restores the real folder.
void SetExecutableFolderForTesting(const std::string& folder);

}  // namespace platform
