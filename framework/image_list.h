// A row of equal images cut from one picture strip, with one colour of the strip transparent.
//
// Dialogs load a strip once and share it among the controls that draw its images; the list
// must outlive them. A value type for the user-interface thread (it holds pixmaps).
#pragma once

#include <QImage>
#include <QPixmap>
#include <QSize>
#include <vector>

namespace framework {

// `image` with every pixel of exactly `colour` (alpha ignored) made fully transparent.
QImage WithTransparentColour(const QImage& image, QRgb colour);

class ImageList {
  public:
    ImageList() = default;
    // Cuts `strip` into images `imageWidth` pixels wide and as high as the strip, from the left;
    // a rest narrower than `imageWidth` is dropped. Pixels of `maskColour` become transparent.
    ImageList(const QImage& strip, int imageWidth, QRgb maskColour);

    int Count() const { return static_cast<int>(images_.size()); }
    QSize ImageSize() const { return imageSize_; }
    // The image at `index`; a null pixmap when there is none.
    QPixmap Image(int index) const;

  private:
    std::vector<QPixmap> images_;
    QSize imageSize_;
};

}  // namespace framework
