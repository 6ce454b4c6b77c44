// SPDX-License-Identifier: MIT
// The error box: how the engine shows an error to a person when it is not reporting on the
// console.
//
// Without a window system the box is a line "[caption] message" on standard error. A host
// with a user interface installs its own handler, which shows a modal box and returns when
// the person has closed it. The handler runs on the thread that reports the error.
#pragma once

namespace platform {

using ErrorBoxHandler = void (*)(const char* caption, const char* message, void* context);

// Installs `handler` (nullptr restores the standard-error line). Install before a request
// starts; the handler is read without a lock.
void SetErrorBoxHandler(ErrorBoxHandler handler, void* context);

// Shows `message` under `caption` with the error icon and a single OK button, and returns
// when it has been dismissed.
void ShowErrorBox(const char* caption, const char* message);

}  // namespace platform
