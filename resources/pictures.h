// SPDX-License-Identifier: MIT
// The program's pictures, built into the executable: the button image strip (201), the About
// picture (203) and the program's icon (128).
//
// Loading needs a QGuiApplication; each call decodes its picture anew.
#pragma once

#include <QIcon>
#include <QImage>

namespace resources {

// The bitmap with `id`, 24 bits per pixel; a null image when there is none.
QImage bitmapResource(int id);

// The sizes the program's icon is drawn in, in pixels.
inline constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

// The icon with `id` at every size drawn for it (kIconSizes); a null icon when there is none.
QIcon iconResource(int id);

}  // namespace resources
