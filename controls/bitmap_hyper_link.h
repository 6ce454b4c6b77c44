// SPDX-License-Identifier: MIT
// CBitmapHyperLink: a text label that works as a link.
//
// It draws its label underlined in the link color (the visited color once it has been
// opened), shows a pointing hand and a tooltip with its target while the pointer is on the
// label, and opens the target when the label is clicked (pressed and released on it) or when
// Enter or Space is pressed while it has the focus. Targets are opened by a process-wide
// opener, the desktop's by default, which tests replace. User-interface thread only.
#pragma once

#include <QColor>
#include <QLabel>
#include <functional>

class CBitmapHyperLink : public QLabel {
    Q_OBJECT

  public:
    // Opens `target` (a web address, a "mailto:" address); answers whether it was opened.
    using Opener = std::function<bool(const QString& target)>;

    explicit CBitmapHyperLink(QWidget* parent = nullptr);

    // What is opened. Without a target the label is opened.
    void setTarget(const QString& target);
    QString target() const;
    // What is shown; it also becomes the label's text. Without a label the text is shown.
    void setLabel(const QString& label);
    QString label() const;

    void setLinkColor(const QColor& color);
    QColor linkColor() const { return linkColor_; }
    void setVisitedColor(const QColor& color);
    QColor visitedColor() const { return visitedColor_; }
    bool isVisited() const { return visited_; }

    // Where the label's text lies in the control.
    QRect labelRect() const;

    // Opens the target; the link counts as visited when that succeeds. A failure changes
    // nothing and shows nothing.
    bool open();

    // Makes every link open its target with `opener`; an empty function restores the desktop's
    // opener (QDesktopServices).
    static void setOpener(Opener opener);

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    QFont linkFont() const;
    int textFlags() const;
    QString shownText() const;

    QString label_;
    QString target_;
    QColor linkColor_{0, 0, 255};
    QColor visitedColor_{128, 0, 128};
    bool visited_ = false;
    bool pressed_ = false;  // the left button went down on the label and is still down
};
