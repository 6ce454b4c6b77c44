// SPDX-License-Identifier: MIT
#include "resources/dialog_templates.h"

#include "resources/maker.h"
#include "resources/resource_ids.h"

namespace resources {
namespace {

using framework::ControlKind;
using framework::kNoId;
using enum framework::ControlStyle;
using enum framework::DialogStyle;
using framework::kFollowsBottom;
using framework::kFollowsBottomAndWidens;
using framework::kFollowsBottomCentered;
using framework::kFollowsBottomRight;
using framework::kGrows;

// Short names for the control kinds, so each row below fits on one line. In every row the four
// numbers are x, y, width and height. For example, the main dialog's About button at {303, 332,
// 50, 16} ends at x 353 and y 348, inside the dialog's 359 by 358.
constexpr ControlKind kButton = ControlKind::PushButton;
// The per-file option pairs kCheck with kMultiline and a height of 31, so its long label takes
// several lines within a width of 60. The other check boxes are 10 or 11 high.
constexpr ControlKind kCheck = ControlKind::CheckBox;
constexpr ControlKind kStatic = ControlKind::Static;
// kEtched rows carry no text and are 1 unit high. The main dialog puts two of them among the
// buttons beside the source list, and the progress dialog puts one between its two bars.
constexpr ControlKind kEtched = ControlKind::EtchedLine;
// The main dialog's Source Files box at {6, 4, 347, 136} encloses the list and its buttons. It is
// the last of that dialog's rows and grows with the list.
constexpr ControlKind kGroup = ControlKind::GroupBox;
constexpr ControlKind kEdit = ControlKind::Edit;
// Only the main dialog's source list uses kList. Its row asks for report view, single selection,
// no sorting header and dropped files.
constexpr ControlKind kList = ControlKind::ListView;
// Both uses of kBar are in the progress dialog: one bar for the current step and one for the whole
// job.
constexpr ControlKind kBar = ControlKind::ProgressBar;

// The style every edit row shares: a tab stop, a border and horizontal scrolling as text passes
// the field's width. The output field adds kAcceptFiles to it.
constexpr unsigned kField = kTabStop | kBorder | kAutoHScroll;

// The main window grows as a form does: the source list takes the extra height and width,
// fields and texts the extra width, and everything below the list moves down with the bottom
// edge; the picture buttons keep their places beside the list, the output choosers beside
// their field, About the bottom right corner, and the footer's link its middle.
const framework::DialogTemplate kMainDialog = {
    ids::kMainDialog,
    "Varnok v1.0b",
    "MS Sans Serif",
    8,
    359,
    358,
    kCaption | kSystemMenu | kMinimizeBox | kInitiallyHidden | kResizable,
    {
        {ids::kAbout, kButton, "&About...", kTabStop, {303, 332, 50, 16}, kFollowsBottomRight},
        {ids::kCheckAll, kButton, "...", kTabStop | kDisabled, {10, 17, 13, 13}},
        {ids::kUncheckAll, kButton, "...", kTabStop | kDisabled, {10, 32, 13, 13}},
        {kNoId, kEtched, "", kNoStyle, {10, 49, 13, 1}},
        {ids::kAddFile, kButton, "...", kTabStop, {10, 91, 13, 13}},
        {ids::kRemoveFile, kButton, "...", kTabStop | kDisabled, {10, 107, 13, 13}},
        {ids::kClearList, kButton, "...", kTabStop | kDisabled, {10, 122, 13, 13}},
        {kNoId, kEtched, "", kNoStyle, {11, 86, 12, 1}},
        {ids::kMoveUp, kButton, "...", kTabStop | kDisabled, {10, 54, 13, 13}},
        {ids::kMoveDown, kButton, "...", kTabStop | kDisabled, {10, 69, 13, 13}},
        {ids::kExtractFields,
         kCheck,
         "Check this option if you want to extract/exclude &fields instead of email domains.",
         kTabStop,
         {10, 144, 343, 13},
         kFollowsBottomAndWidens},
        {kNoId, kStatic, "&Domains/Fields:", kNoStyle, {10, 161, 63, 11}, kFollowsBottom},
        {ids::kDomainsFields, kEdit, "", kField, {80, 159, 273, 12}, kFollowsBottomAndWidens},
        {kNoId,
         kStatic,
         "Enter one or more domains/fields separated by comma.",
         kNoStyle,
         {80, 173, 185, 8},
         kFollowsBottomAndWidens},
        {kNoId,
         kStatic,
         "If you don't specify domains/fields to extract/exclude then email lists will be just "
         "combined/separated by domain and optionally sorted/deduped.",
         kNoStyle,
         {80, 185, 273, 20},
         kFollowsBottomAndWidens},
        {ids::kExclude, kCheck, "E&xclude", kTabStop, {13, 184, 41, 11}, kFollowsBottom},
        {kNoId, kStatic, "&Output File/Folder:", kNoStyle, {10, 209, 63, 11}, kFollowsBottom},
        {ids::kOutput,
         kEdit,
         "",
         kField | kAcceptFiles,
         {80, 207, 243, 12},
         kFollowsBottomAndWidens},
        {ids::kChooseOutputFile, kButton, "...", kTabStop, {325, 206, 13, 13}, kFollowsBottomRight},
        {ids::kChooseOutputFolder,
         kButton,
         "...",
         kTabStop,
         {340, 206, 13, 13},
         kFollowsBottomRight},
        {ids::kSingleFile, kCheck, "Single F&ile", kTabStop, {13, 225, 60, 10}, kFollowsBottom},
        {ids::kPerFile,
         kCheck,
         "Single Output File For &Each Source File",
         kTabStop | kMultiline,
         {13, 241, 60, 31},
         kFollowsBottom},
        {kNoId,
         kStatic,
         "You can specify a single file or a folder where you want to place output files "
         "(separate file for each domain). If you specify a folder don't forget the trailing "
         "\"/\".",
         kNoStyle,
         {80, 225, 265, 18},
         kFollowsBottomAndWidens},
        {kNoId, kStatic, "Delimiters:", kNoStyle, {80, 297, 36, 10}, kFollowsBottom},
        {ids::kDelimTab, kCheck, "&Tab", kTabStop, {118, 296, 27, 11}, kFollowsBottom},
        {ids::kDelimComma, kCheck, "Co&mma", kTabStop, {151, 296, 38, 11}, kFollowsBottom},
        {kNoId, kStatic, "Additional De&limiters:", kNoStyle, {193, 297, 66, 10}, kFollowsBottom},
        {ids::kDelimiters, kEdit, "", kField, {262, 295, 91, 12}, kFollowsBottomAndWidens},
        {kNoId,
         kStatic,
         "If you specify an output file you can check 'Single File' option to extract emails of "
         "all domains to a single file. Otherwise emails of different domains will be placed to "
         "separate files.",
         kNoStyle,
         {80, 245, 265, 25},
         kFollowsBottomAndWidens},
        {kNoId,
         kStatic,
         "If you specify an output folder then you can check option 'Single Output File For Each "
         "Source File'.",
         kNoStyle,
         {80, 272, 265, 16},
         kFollowsBottomAndWidens},
        {kNoId, kStatic, "Output File S&uffix:", kNoStyle, {9, 281, 63, 11}, kFollowsBottom},
        {ids::kSuffix, kEdit, "", kField, {13, 291, 60, 12}, kFollowsBottom},
        {ids::kEmailsOnly,
         kCheck,
         "Extract Emails O&nly ",
         kTabStop,
         {10, 314, 78, 10},
         kFollowsBottom},
        {ids::kSort,
         kCheck,
         "So&rt Emails Alphabetically",
         kTabStop,
         {94, 314, 95, 10},
         kFollowsBottom},
        {ids::kDeDup,
         kCheck,
         "Remove Du&plicates",
         kTabStop | kDisabled,
         {195, 314, 78, 10},
         kFollowsBottom},
        {ids::kStart,
         kButton,
         "&Start",
         kTabStop | kDefaultButton,
         {10, 332, 55, 16},
         kFollowsBottom},
        {kNoId, kStatic, maker::kNotice, kCentered, {80, 332, 217, 9}, kFollowsBottomAndWidens},
        {ids::kSiteLink,
         kStatic,
         maker::kSiteAddress,
         kTabStop,
         {156, 343, 62, 8},
         kFollowsBottomCentered},
        {ids::kSourceList,
         kList,
         "",
         kTabStop | kReportView | kSingleSelection | kShowSelectionAlways | kNoSortHeader |
             kBorder | kAcceptFiles,
         {27, 17, 318, 116},
         kGrows},
        {kNoId, kGroup, "Source Files", kNoStyle, {6, 4, 347, 136}, kGrows},
    },
    // The form from top to bottom and left to right: the buttons beside the list, the list,
    // then each row of the form, and the footer.
    {
        ids::kCheckAll,
        ids::kUncheckAll,
        ids::kMoveUp,
        ids::kMoveDown,
        ids::kAddFile,
        ids::kRemoveFile,
        ids::kClearList,
        ids::kSourceList,
        ids::kExtractFields,
        ids::kDomainsFields,
        ids::kExclude,
        ids::kOutput,
        ids::kChooseOutputFile,
        ids::kChooseOutputFolder,
        ids::kSingleFile,
        ids::kPerFile,
        ids::kSuffix,
        ids::kDelimTab,
        ids::kDelimComma,
        ids::kDelimiters,
        ids::kEmailsOnly,
        ids::kSort,
        ids::kDeDup,
        ids::kStart,
        ids::kSiteLink,
        ids::kAbout,
    },
};

// The progress dialog's style has no kResizable, and none of its rows names a follow rule, so
// nothing in it moves. The rows share a right edge at 213: the texts and bars start at 7 and are
// 206 wide, and the elapsed time starts at 132 and is 81 wide. From the top come the text (7 to
// 34), then the Break button with the elapsed time to its right (39 to 55), the step's bar (59 to
// 69), and finally the line, text and bar of the whole job, ending at 96 of the height of 103. Its
// tab-order list is empty, unlike the main dialog's.
const framework::DialogTemplate kProgressDialog = {
    ids::kProgressDialog,
    "Progress...",
    "MS Shell Dlg",
    8,
    220,
    103,
    kPopup | kCaption | kModalFrame,
    {
        {ids::kElapsedTime, kStatic, "Elapsed Time: 0:00:00", kRightAligned, {132, 45, 81, 10}},
        {ids::kProgressBar, kBar, "", kNoStyle, {7, 59, 206, 10}},
        {ids::kProgressText, kStatic, "", kNoStyle, {7, 7, 206, 27}},
        {ids::kBreak, kButton, "Break", kTabStop, {7, 39, 49, 16}},
        // Below the step's bar: the whole job.
        {kNoId, kEtched, "", kNoStyle, {7, 74, 206, 1}},
        {ids::kJobText, kStatic, "Whole job: 0% done", kNoStyle, {7, 78, 206, 10}},
        {ids::kJobBar, kBar, "", kNoStyle, {7, 88, 206, 8}},
    },
    {},
};

// The About dialog also has no kResizable. The OK button's right edge, 153 + 50 = 203, lines up
// with the group box's, 7 + 196 = 203. The box spans y 4 to 65 and holds the picture, the title
// line, the notice and the site link; the request for comments and the email link sit below it,
// left of OK. The email link at y 82 lies in the lower half of the 18-unit-high request text that
// starts at y 74. The site link carries the same id, ids::kSiteLink, as the main dialog's footer
// link.
const framework::DialogTemplate kAboutDialog = {
    ids::kAboutDialog,
    "About",
    "MS Sans Serif",
    8,
    210,
    99,
    kPopup | kCaption | kSystemMenu | kModalFrame,
    {
        {ids::kOk, kButton, "OK", kTabStop | kDefaultButton, {153, 78, 50, 14}},
        {ids::kTitleLine, kStatic, "Varnok v1.0b", kNoStyle, {44, 18, 152, 10}},
        {kNoId, kGroup, "", kNoStyle, {7, 4, 196, 61}},
        {kNoId, kStatic, maker::kNotice, kNoStyle, {44, 35, 152, 13}},
        {ids::kSiteLink, kStatic, maker::kSiteAddress, kNoStyle, {44, 49, 64, 12}},
        {kNoId,
         kStatic,
         "Please feel free to send your comments and suggestions to",
         kNoStyle,
         {7, 74, 140, 18}},
        {ids::kEmailLink, kStatic, maker::kEmailAddress, kNoStyle, {55, 82, 96, 10}},
        {ids::kAppPicture, kStatic, "App Icon", kNoStyle, {15, 15, 23, 20}},
    },
    {},
};

}  // namespace

// Each accessor returns a reference to a file-local constant with static lifetime, so a caller may
// keep the reference for the whole run.
const framework::DialogTemplate& mainDialogTemplate() {
    return kMainDialog;
}
const framework::DialogTemplate& progressDialogTemplate() {
    return kProgressDialog;
}
const framework::DialogTemplate& aboutDialogTemplate() {
    return kAboutDialog;
}

// Looks up a template by dialog id with a linear search in the order main, progress, About, and
// returns the first one whose id field matches.
const framework::DialogTemplate* dialogResource(int id) {
    // The braced list is a std::initializer_list of three pointers that lives only for the loop.
    // The pointers in it point at the static templates, so the one returned stays valid after the
    // loop ends.
    for (const framework::DialogTemplate* dialog :
         {&kMainDialog, &kProgressDialog, &kAboutDialog}) {
        if (dialog->id == id)
            return dialog;
    }
    // An id that none of the three templates carries gives nullptr, so callers must test the
    // result before using it.
    return nullptr;
}

}  // namespace resources
