// SPDX-License-Identifier: MIT
#include "app/maker_links.h"

#include "controls/bitmap_hyper_link.h"
#include "resources/maker.h"

namespace {

// Sets the visited colour to the same pure blue as the link colour, so a link looks the same after
// it has been opened.
void setUpBlueLink(CBitmapHyperLink* link, const QString& target, const QString& label) {
    link->setTarget(target);
    link->setLabel(label);
    link->setLinkColor(QColor(0, 0, 255));
    link->setVisitedColor(QColor(0, 0, 255));
}

}  // namespace

void setUpSiteLink(CBitmapHyperLink* link) {
    // The target and the label come from two separate constants, so the opened address can differ
    // from the one shown.
    setUpBlueLink(link, QString::fromUtf8(maker::kSiteUrl), QString::fromUtf8(maker::kSiteAddress));
}

// Only the target gets the "mailto:" prefix; the label shows the bare address.
void setUpEmailLink(CBitmapHyperLink* link) {
    const QString address = QString::fromUtf8(maker::kEmailAddress);
    setUpBlueLink(link, QStringLiteral("mailto:") + address, address);
}
