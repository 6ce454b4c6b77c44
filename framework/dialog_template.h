// SPDX-License-Identifier: MIT
// Dialog templates as data: a dialog's caption, font, size and styles, and its controls in
// template order, which is also their tab order unless the template gives one of its own.
//
// Rectangles are in dialog units (see `DialogUnits`); a resizable dialog moves or stretches each
// control by its anchor. Templates are plain constant data with
// static lifetime, shared by every dialog built from them and safe to read from any thread.
#pragma once

#include <vector>

namespace framework {

// The id of a control that is never looked up (a label, a frame).
inline constexpr int kNoId = -1;

enum class ControlKind {
    PushButton,
    CheckBox,    // a check box that toggles itself when clicked
    Static,      // a text label
    EtchedLine,  // a static drawn as an etched horizontal line
    GroupBox,
    Edit,  // a one-line edit field
    ListView,
    ProgressBar,
};

// Style notes of a control.
enum ControlStyle : unsigned {
    kNoStyle = 0,
    kTabStop = 1u << 0,
    kDisabled = 1u << 1,       // created disabled
    kDefaultButton = 1u << 2,  // push button: pressed by Enter wherever the focus is
    kMultiline = 1u << 3,      // check box: the label wraps onto several lines
    kCentered = 1u << 4,       // static: each line centred
    kRightAligned = 1u << 5,   // static: each line right-aligned
    kBorder = 1u << 6,         // edit, list view: a sunken border
    kAutoHScroll = 1u << 7,    // edit: the text scrolls sideways instead of stopping at the edge
    kAcceptFiles = 1u << 8,    // takes files dropped from the desktop
    kReportView = 1u << 9,     // list view: rows under a header of columns
    kSingleSelection = 1u << 10,
    kShowSelectionAlways = 1u << 11,  // list view: the selection shows without the focus too
    kNoSortHeader = 1u << 12,         // list view: clicking a column header does nothing
};

// Styles of the dialog window itself.
enum DialogStyle : unsigned {
    kCaption = 1u << 0,
    kSystemMenu = 1u << 1,   // a window menu and a close box
    kMinimizeBox = 1u << 2,  // the window can be minimised; such a dialog is a main window
    kModalFrame = 1u << 3,
    kPopup = 1u << 4,
    kInitiallyHidden = 1u << 5,
    // A sizing border: the designed size is the smallest and the first; controls follow their
    // anchors. Such a dialog can also be maximised.
    kResizable = 1u << 6,
};

// Where an edge of a control goes when a resizable dialog grows: it keeps its distance from
// the dialog's left (top) edge, from its right (bottom) edge, or moves by half the growth, so
// that it keeps its place relative to the middle.
enum class Edge : unsigned char { Near, Middle, Far };

struct Anchor {
    Edge left = Edge::Near;
    Edge top = Edge::Near;
    Edge right = Edge::Near;
    Edge bottom = Edge::Near;
};

// The anchors a form needs.
inline constexpr Anchor kStays{};  // keeps its place and size
inline constexpr Anchor kGrows{Edge::Near, Edge::Near, Edge::Far, Edge::Far};
inline constexpr Anchor kWidens{Edge::Near, Edge::Near, Edge::Far, Edge::Near};
inline constexpr Anchor kFollowsBottom{Edge::Near, Edge::Far, Edge::Near, Edge::Far};
inline constexpr Anchor kFollowsBottomAndWidens{Edge::Near, Edge::Far, Edge::Far, Edge::Far};
inline constexpr Anchor kFollowsBottomRight{Edge::Far, Edge::Far, Edge::Far, Edge::Far};
inline constexpr Anchor kFollowsBottomCentered{Edge::Middle, Edge::Far, Edge::Middle, Edge::Far};

// x, y, width and height in dialog units.
struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct ControlTemplate {
    ControlTemplate() = default;
    ControlTemplate(int controlId, ControlKind controlKind, const char* controlText,
                    unsigned controlStyle, Rect controlRect, Anchor controlAnchor = kStays)
        : id(controlId),
          kind(controlKind),
          text(controlText),
          style(controlStyle),
          rect(controlRect),
          anchor(controlAnchor) {}

    int id = kNoId;
    ControlKind kind = ControlKind::Static;
    const char* text = "";
    unsigned style = kNoStyle;
    Rect rect;
    Anchor anchor;  // only a resizable dialog moves its controls
};

struct DialogTemplate {
    int id = 0;
    const char* title = "";
    // The font the dialog was laid out with. Dialogs use the system's sans font instead, at the
    // size `DialogUnits::dialogFont` chooses for this point size.
    const char* fontName = "";
    int pointSize = 8;
    int width = 0;  // client area, in dialog units
    int height = 0;
    unsigned style = 0;
    std::vector<ControlTemplate> controls;  // template order = tab order
    // The ids of the tab stops in the order Tab visits them; empty: template order.
    std::vector<int> tabOrder;
};

}  // namespace framework
