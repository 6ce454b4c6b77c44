// SPDX-License-Identifier: MIT
// The ids of the program's dialogs, pictures and controls.
//
// Dialog and picture ids name resources (see dialog_templates.h and pictures.h); control ids
// name the controls of those dialogs. Plain constants.
#pragma once

namespace ids {

// Dialogs.
inline constexpr int kAboutDialog = 100;
inline constexpr int kMainDialog = 129;
inline constexpr int kProgressDialog = 202;

// Pictures.
inline constexpr int kAppIcon = 128;
inline constexpr int kButtonImages = 201;  // ten 16×16 images side by side, magenta background
inline constexpr int kAboutPicture = 203;  // 32×32, magenta background

// The images of the button strip, by index.
enum ButtonImage {
    kImageDocument = 0,
    kImagePencil = 1,
    kImageCross = 2,
    kImageTickedBoxes = 3,
    kImageEmptyBoxes = 4,
    kImageArrowUp = 5,
    kImageArrowDown = 6,
    kImageOpenFolder = 7,
    kImageClosedFolder = 8,
    kImageEraser = 9,
};

// Controls.
inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;
inline constexpr int kSourceList = 1000;
inline constexpr int kCheckAll = 1002;
inline constexpr int kUncheckAll = 1003;
inline constexpr int kAddFile = 1004;
inline constexpr int kRemoveFile = 1005;
inline constexpr int kClearList = 1006;
inline constexpr int kMoveUp = 1007;
inline constexpr int kMoveDown = 1008;
inline constexpr int kExtractFields = 1009;
inline constexpr int kDomainsFields = 1010;
inline constexpr int kExclude = 1011;
inline constexpr int kOutput = 1012;
inline constexpr int kChooseOutputFile = 1013;
inline constexpr int kChooseOutputFolder = 1014;
inline constexpr int kSingleFile = 1015;
inline constexpr int kPerFile = 1016;
inline constexpr int kDelimTab = 1018;
inline constexpr int kDelimComma = 1019;
inline constexpr int kDelimiters = 1020;
inline constexpr int kSuffix = 1021;
inline constexpr int kEmailsOnly = 1022;
inline constexpr int kSort = 1023;
inline constexpr int kDeDup = 1024;
inline constexpr int kStart = 1025;
inline constexpr int kEmailLink = 1027;
inline constexpr int kTitleLine = 1028;
inline constexpr int kSiteLink = 1029;
inline constexpr int kProgressBar = 1030;
inline constexpr int kProgressText = 1031;
inline constexpr int kElapsedTime = 1032;
inline constexpr int kBreak = 1033;
inline constexpr int kAppPicture = 1034;
inline constexpr int kJobText = 1035;  // the whole job's share and time left
inline constexpr int kJobBar = 1036;   // the whole job's share
inline constexpr int kAbout = 57664;

}  // namespace ids
