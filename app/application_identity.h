// SPDX-License-Identifier: MIT
// The application's identity as the desktop sees it: its name and version from the version
// record, the desktop entry it belongs to, and the icon its windows show.
//
// Set once by main() on the user-interface thread, after the QApplication has been made.
#pragma once

void setApplicationIdentity();
