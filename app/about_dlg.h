// SPDX-License-Identifier: MIT
// CAboutDlg: the modal box that shows the program's name and version in a large bold line, its
// picture, the maker's notice, a link to the maker's web site and a link that opens a new
// e-mail to the maker.
//
// Built from dialog template 100; it owns its controls and keeps no state beyond its own
// lifetime. OK, Enter and Escape end it. User-interface thread only.
#pragma once

#include "framework/template_dialog.h"

class CBitmapHyperLink;

class CAboutDlg : public framework::TemplateDialog {
    Q_OBJECT

  public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    CBitmapHyperLink* siteLink() const { return siteLink_; }
    CBitmapHyperLink* emailLink() const { return emailLink_; }

  private:
    CBitmapHyperLink* siteLink_;
    CBitmapHyperLink* emailLink_;
};
