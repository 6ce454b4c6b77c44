// The local files and folders a drag from the desktop carries.
#pragma once

#include <QStringList>

class QMimeData;

namespace controls {

// The local paths of `data`'s URL list, in order, each without a trailing "/" (except the
// root folder); URLs that name no local file are left out. Empty when there is none.
QStringList DroppedLocalPaths(const QMimeData* data);

}  // namespace controls
