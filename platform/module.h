// SPDX-License-Identifier: MIT
// Where the running program lies (the folder of its executable file), and where it keeps its
// settings file, which depends on it.
//
// Tests put another folder in the executable's place with `SetExecutableFolderForTesting`; set
// it before use, it is read without a lock.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The folder of the running executable, without a trailing separator ("/" for the root
// folder); empty when the system cannot tell.
std::string ExecutableFolder();

// Makes `ExecutableFolder` answer `folder`; an empty text restores the real folder.
void SetExecutableFolderForTesting(const std::string& folder);

// Where the program keeps its settings file `name`. Beside the executable only when the
// program runs from a folder of its own: one that the user owns and that lies in no installed
// tree (a build tree, an unpacked archive). A program in an installed tree (under the prefix it
// was built for or under /usr, or in a copy of such a tree under a staging folder) or in a
// folder another user owns keeps it in the user's configuration folder,
// $XDG_CONFIG_HOME/varnok/, by default ~/.config/varnok/ -- so that root running /usr/bin/varnok
// writes nothing into /usr/bin. Empty when there is no such folder (no home folder at all).
std::string SettingsFilePath(const std::string& name);

// Whether `folder` lies in an installed tree: under one of `prefixes` ("/usr"), or in the
// folder of programs of such a tree staged under another folder ("/stage/usr/bin" for the
// prefix "/usr" and `binFolder` "bin"). Folders are compared by whole parts.
bool IsInstalledFolder(const std::string& folder, const std::vector<std::string>& prefixes,
                       const std::string& binFolder);

// The choice SettingsFilePath makes, from what it found: the executable's folder (empty when
// unknown), whether it is a folder of the program's own (the user owns it and it lies in no
// installed tree), and the user's configuration folder and home folder (XDG_CONFIG_HOME and
// HOME, or the home folder of the user's account; empty when unknown).
std::string ChooseSettingsPath(const std::string& executableFolder, const std::string& name,
                               bool ownFolder, const std::string& configHome,
                               const std::string& home);

// Creates the folders above `path` that are missing; false when one cannot be made.
bool CreateParentFolders(const std::string& path);

}  // namespace platform
