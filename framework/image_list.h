// SPDX-License-Identifier: MIT
// A row of equal images cut from one picture strip, with one color of the strip transparent.
//
// Dialogs load a strip once and share it among the controls that draw its images; the list
// must outlive them. A value type for the user-interface thread (it holds pixmaps).
#pragma once

#include <QImage>
#include <QPixmap>
#include <QSize>
#include <vector>

namespace framework {

// `image` with every pixel of exactly `color` (alpha ignored) made fully transparent.
QImage withTransparentColor(const QImage& image, QRgb color);

class ImageList {
  public:
    ImageList() = default;
    // Cuts `strip` into images `imageWidth` pixels wide and as high as the strip, from the left;
    // a rest narrower than `imageWidth` is dropped. Pixels of `maskColor` become transparent.
    ImageList(const QImage& strip, int imageWidth, QRgb maskColor);

    int count() const { return static_cast<int>(images_.size()); }
    QSize imageSize() const { return imageSize_; }
    // The image at `index`; a null pixmap when there is none.
    QPixmap image(int index) const;

  private:
    std::vector<QPixmap> images_;
    QSize imageSize_;
};

}  // namespace framework
