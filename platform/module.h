// SPDX-License-Identifier: MIT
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

// Where the program keeps its settings file `name`: beside the executable, as a program run
// from its own folder does; but when no such file is there and the folder takes no new file
// (an installed program in /usr/bin), in the user's configuration folder.
std::string SettingsFilePath(const std::string& name);

// The choice SettingsFilePath makes, from what it found: the executable's folder (empty when
// unknown), whether the file exists there, whether that folder is writable, and the
// environment's XDG_CONFIG_HOME and HOME (empty when unset).
std::string ChooseSettingsPath(const std::string& executableFolder, const std::string& name,
                               bool existsBeside, bool folderWritable,
                               const std::string& configHome, const std::string& home);

// Creates the folders above `path` that are missing; false when one cannot be made.
bool CreateParentFolders(const std::string& path);

}  // namespace platform
