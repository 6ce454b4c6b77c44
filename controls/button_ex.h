// SPDX-License-Identifier: MIT
// CButtonEx: a flat push button that shows one 16×16 image from a shared image list.
//
// Idle it is flat; with the pointer over it a thin raised edge appears; pressed it shows a
// thin sunken edge and the image moved one pixel right and down. It clicks when the left
// button is released over it (a double click is two clicks); Space and Enter do not press it;
// disabled, its image is drawn greyed and it reacts to nothing. With the focus it shows a dotted
// frame around its image.
// The image list belongs to the dialog and must outlive the button. User-interface thread only.
#pragma once

#include "framework/image_list.h"

#include <QPushButton>

class CButtonEx : public QPushButton {
    Q_OBJECT

  public:
    explicit CButtonEx(QWidget* parent = nullptr);

    void setImageList(const framework::ImageList* images);
    // Image indices by state; −1 shows the normal image in that state.
    void setImages(int normal, int pushed = -1, int hot = -1, int disabled = -1);
    int normalImage() const { return normal_; }

    // The pointer is over the button.
    bool isHot() const { return hot_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

  private:
    const framework::ImageList* images_ = nullptr;
    int normal_ = -1;
    int pushed_ = -1;
    int hotImage_ = -1;
    int disabled_ = -1;
    bool hot_ = false;
};
