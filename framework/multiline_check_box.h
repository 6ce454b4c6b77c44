// SPDX-License-Identifier: MIT
// A check box whose label wraps onto as many lines as its width needs.
//
// Qt's check box draws its label on one line; a template check box with the multi-line style is
// built as this class instead. The box sits at the left, centred vertically, and the label's
// lines are centred vertically beside it. The whole control takes clicks. User-interface thread.
#pragma once

#include <QCheckBox>

namespace framework {

class MultilineCheckBox : public QCheckBox {
    Q_OBJECT

  public:
    using QCheckBox::QCheckBox;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

  private:
    // Where the label goes in a control of `width`: beside the box, as high as the control.
    QRect labelArea(int width, int height) const;
    int textFlags() const;
};

}  // namespace framework
