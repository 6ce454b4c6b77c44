// SPDX-License-Identifier: MIT
#include "resources/pictures.h"

#include <QString>

namespace resources {

// A missing bitmap leaves the QImage null, which is the "none" the header promises.
QImage bitmapResource(int id) {
    return QImage(QStringLiteral(":/varnok/bitmap%1.bmp").arg(id));
}

QIcon iconResource(int id) {
    QIcon icon;
    // Sizes without a file are skipped; when none is found, the icon stays null.
    for (int size : kIconSizes) {
        QString path = QStringLiteral(":/varnok/icon%1_%2.png").arg(id).arg(size);
        QImage image(path);
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

}  // namespace resources
