// The local files and folders a drag from the desktop carries.
#pragma once

#include <QStringList>

class QDropEvent;
class QMimeData;

namespace controls {

// The local paths of `data`'s URL list, in order, each without a trailing "/" (except the
// root folder); URLs that name no local file are left out. Empty when there is none.
QStringList droppedLocalPaths(const QMimeData* data);

// Takes `event` (a drag entering, moving or dropping) as a copy, or as a link when the source
// offers no copy; never as a move, which would let the source delete what it "moved". Refuses
// it when the source offers neither. Answers whether it was taken.
bool acceptAsCopy(QDropEvent* event);

}  // namespace controls
