// SPDX-License-Identifier: MIT
// The templates of the program's three dialogs: main (129), progress (202) and About (100).
//
// Constant data with static lifetime; see framework/dialog_template.h for what a row holds.
#pragma once

#include "framework/dialog_template.h"

namespace resources {

const framework::DialogTemplate& mainDialogTemplate();
const framework::DialogTemplate& progressDialogTemplate();
const framework::DialogTemplate& aboutDialogTemplate();

// The template with dialog id `id`, or nullptr when there is none.
const framework::DialogTemplate* dialogResource(int id);

}  // namespace resources
