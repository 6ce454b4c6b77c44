// SPDX-License-Identifier: MIT
#include "app/about_dlg.h"

#include "app/maker_links.h"
#include "controls/bitmap_hyper_link.h"
#include "controls/trans_static.h"
#include "framework/dialog_units.h"
#include "resources/dialog_templates.h"
#include "resources/pictures.h"
#include "resources/resource_ids.h"

#include <QLabel>
#include <QPushButton>

namespace {

// Maps the three control ids that need their own widget classes to factories; the same map goes to
// TemplateDialog's constructor, and control<CBitmapHyperLink>() and control<CTransStatic>() below
// expect those ids to be made by it.
framework::TemplateDialog::ControlFactories customControls() {
    framework::TemplateDialog::ControlFactories factories;
    // Both links get the same factory, since both are CBitmapHyperLink.
    auto link = [](QWidget* parent) { return new CBitmapHyperLink(parent); };
    factories[ids::kSiteLink] = link;
    factories[ids::kEmailLink] = link;
    factories[ids::kAppPicture] = [](QWidget* parent) { return new CTransStatic(parent); };
    return factories;
}

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent)
    : framework::TemplateDialog(resources::aboutDialogTemplate(), customControls(), parent),
      siteLink_(control<CBitmapHyperLink>(ids::kSiteLink)),
      emailLink_(control<CBitmapHyperLink>(ids::kEmailLink)) {
    // The title line: the dialog's font, bold, 14 units high where the dialog's is 11.
    QFont titleFont = font();
    titleFont.setWeight(QFont::Bold);
    // The size is scaled by 14/11 from the dialog's own pixel size: a 22-pixel dialog font gives a
    // 28-pixel title.
    titleFont.setPixelSize(framework::mulDiv(titleFont.pixelSize(), 14, 11));
    control(ids::kTitleLine)->setFont(titleFont);

    setUpSiteLink(siteLink_);
    setUpEmailLink(emailLink_);

    auto* picture = control<CTransStatic>(ids::kAppPicture);
    // Any text on the picture control is cleared, so that only the bitmap set next shows.
    picture->setText(QString());
    picture->setBitmap(resources::bitmapResource(ids::kAboutPicture));

    // OK ends the dialog through accept().
    connect(control<QPushButton>(ids::kOk), &QPushButton::clicked, this, &CAboutDlg::accept);
}
