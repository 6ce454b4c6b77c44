// SPDX-License-Identifier: MIT
#include "app/window_placement.h"

#include <algorithm>

namespace {

// `position` within [low, high], `low` winning when the range is empty.
int within(int position, int low, int high) {
    // For example, within(5, 10, 8) gives 10: the min step gives 5, and the max step raises it to
    // 10.
    return std::max(low, std::min(position, high));
}

}  // namespace

QRect keptOnScreen(QRect geometry, QRect available, QMargins frame) {
    const QRect room = available.marginsRemoved(frame);
    QSize size = geometry.size().boundedTo(room.size()).expandedTo(QSize(1, 1));
    // The size is cut to the room but kept at least 1×1. For example, with the room at left 0 and
    // 1000 wide, a window 1200 wide at x 300 becomes 1000 wide, and x is clamped to [0, 0], giving
    // 0.
    const int x = within(geometry.x(), room.left(), room.left() + room.width() - size.width());
    const int y = within(geometry.y(), room.top(), room.top() + room.height() - size.height());
    return QRect(QPoint(x, y), size);
}

QRect openingGeometry(const std::optional<QRect>& saved, QSize minimum, QRect available,
                      QMargins frame, int instance, int step) {
    const QRect room = available.marginsRemoved(frame);
    // A saved size is raised to `minimum`; keptOnScreen may still shrink it below that on a small
    // screen.
    QSize size = saved ? saved->size().expandedTo(minimum) : minimum;
    QRect geometry(QPoint(), size);
    if (saved) {
        geometry.moveTopLeft(saved->topLeft());
    } else {
        geometry.moveCenter(room.center());
    }
    geometry = keptOnScreen(geometry, available, frame);

    // Each step within the room left beside the window, wrapping to its start.
    const int freeX = room.width() - geometry.width();
    const int freeY = room.height() - geometry.height();
    // A negative instance counts as none.
    const int offset = std::max(0, instance) * step;
    if (offset > 0) {
        // For example, with the room at left 0, freeX 200, the window at x 150 and an offset of
        // 100: (150 + 100) % 201 = 49, so the window wraps to x 49. With no free room, the
        // coordinate stays as it is.
        const int x = freeX > 0 ? room.left() + (geometry.x() - room.left() + offset) % (freeX + 1)
                                : geometry.x();
        const int y = freeY > 0 ? room.top() + (geometry.y() - room.top() + offset) % (freeY + 1)
                                : geometry.y();
        geometry.moveTopLeft(QPoint(x, y));
    }
    return geometry;
}
