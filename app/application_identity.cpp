// SPDX-License-Identifier: MIT
#include "app/application_identity.h"

#include "resources/pictures.h"
#include "resources/resource_ids.h"
#include "resources/version.h"

#include <QApplication>

void setApplicationIdentity() {
    QApplication::setApplicationName(QString::fromUtf8(version::kInternalName));
    QApplication::setApplicationVersion(QString::fromUtf8(version::kVersion));
    // Ties the windows to the desktop entry named "varnok", where desktops look up the program's
    // name and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("varnok"));
    QApplication::setWindowIcon(resources::iconResource(ids::kAppIcon));
}
