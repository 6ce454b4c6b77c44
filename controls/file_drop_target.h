// SPDX-License-Identifier: MIT
// FileDropTarget: the drop handling shared by the controls that take files and folders dragged
// from the desktop (CFileDropEdit, CFileDropListView).
//
// A drag that carries at least one local file is taken as a copy, or as a link when the source
// offers no copy, never as a move, which would let the source delete what it "moved"; when it
// is dropped, the control's `filesDropped` receives the local paths in drop order. A drag that
// carries no local file is handled as the control's own class handles it, or refused. For the
// user-interface thread, like the controls.
#pragma once

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QStringList>

class QMimeData;

namespace controls {

// The local paths of `data`'s URL list, in order, each without a trailing "/" (except the
// root folder); URLs that name no local file are left out. Empty when there is none.
QStringList droppedLocalPaths(const QMimeData* data);

// Takes `event` (a drag entering, moving or dropping) as a copy, or as a link when the source
// offers no copy. Refuses it when the source offers neither. Answers whether it was taken.
bool acceptAsCopy(QDropEvent* event);

// What a file-drop control does with a drag that carries no local file.
enum class OtherDrags {
    AsTheControlDoes,  // as the control's own class does (plain text dropped into an edit field)
    Refused,
};

// `Control` (a Qt widget class) taking dropped local files. The drag events reach these
// handlers whether they arrive at the control itself or, for a list, at its viewport.
template <class Control, OtherDrags other>
class FileDropTarget : public Control {
  public:
    using Control::Control;

  protected:
    // The dropped local paths, in drop order, each without a trailing "/"; never empty.
    virtual void filesDropped(const QStringList& paths) = 0;

    void dragEnterEvent(QDragEnterEvent* event) override {
        if (!takeLocalFiles(event))
            passOn(event, [&] { Control::dragEnterEvent(event); });
    }

    void dragMoveEvent(QDragMoveEvent* event) override {
        if (!takeLocalFiles(event))
            passOn(event, [&] { Control::dragMoveEvent(event); });
    }

    void dropEvent(QDropEvent* event) override {
        const QStringList paths = droppedLocalPaths(event->mimeData());
        if (paths.isEmpty()) {
            passOn(event, [&] { Control::dropEvent(event); });
        } else if (acceptAsCopy(event)) {
            filesDropped(paths);
        }
    }

  private:
    // Takes a drag that carries local files (see acceptAsCopy); answers whether it carries any.
    static bool takeLocalFiles(QDropEvent* event) {
        if (droppedLocalPaths(event->mimeData()).isEmpty())
            return false;
        acceptAsCopy(event);
        return true;
    }

    // A drag without local files: `asControl` hands it to the control's own class.
    template <class Handler>
    static void passOn(QDropEvent* event, Handler asControl) {
        if constexpr (other == OtherDrags::AsTheControlDoes) {
            asControl();
        } else {
            event->ignore();
        }
    }
};

}  // namespace controls
