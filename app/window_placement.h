// SPDX-License-Identifier: MIT
// Where the main window opens: at the place and size it was closed with, or centred; moved
// down and right for each other window of the program already open; never smaller than its
// designed size where the screen has room for that; and always whole on the screen, frame and
// title bar included.
//
// Pure functions over rectangles in device-independent pixels; any thread.
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>
#include <optional>

// The client area of a window of `size` that opens at `saved` (or, without it, centred in
// `available`), moved `instance` steps of `step` pixels down and right, and then moved, and
// made smaller if it must, so that with its `frame` it lies whole in `available`. The size is
// `saved`'s, at least `minimum`, at most what `available` holds. A cascade step that would
// leave `available` starts again from its top left, so that windows opened one after another
// do not pile up at its edge.
QRect openingGeometry(const std::optional<QRect>& saved, QSize minimum, QRect available,
                      QMargins frame, int instance, int step);

// `geometry` (a client area) moved so that with its `frame` it lies whole in `available`, and
// made smaller where it cannot.
QRect keptOnScreen(QRect geometry, QRect available, QMargins frame);
