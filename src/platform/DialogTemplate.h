#pragma once

#include <span>

// Kinds of control a dialog template can hold.
enum class EControlKind {
    Label,         // left-aligned static text
    CentredLabel,  // centred static text
    GroupBox,      // frame with a title around other controls
    PushButton,    // ordinary push button
    DefPushButton, // the default push button of a dialog
    PushRadio,     // automatic radio button drawn as a toggle button
    PushCheck,     // automatic check box drawn as a toggle button
    PictureRadio,  // push-like automatic radio button that shows a picture instead of its text
    CheckBox,      // automatic check box
    NumberEdit,    // single-line edit box that takes digits only
    DropDownCombo, // combo box with an editable field and a drop-down list
    Surface,       // framed static that the program draws into
};

// Style flags of one control.
enum EControlStyle : unsigned {
    kVisible = 1u << 0,
    kDisabled = 1u << 1,
    kGroup = 1u << 2,  // starts a group (automatic radio buttons of one group exclude each other)
    kFlat = 1u << 3,   // flat push button
    kRight = 1u << 4,  // right-aligned edit text
    kVScroll = 1u << 5 // vertical scroll bar in a list
};

// One control of a template, placed in dialog units. nID -1 marks a control
// that the program never addresses.
struct CControlTemplate {
    int nID;
    EControlKind eKind;
    const char* pszText; // UTF-8
    int x;
    int y;
    int cx;
    int cy;
    unsigned nStyle;
};

// A dialog template: its size in dialog units, caption and controls in tab order.
struct CDialogTemplate {
    int nID;
    const char* pszCaption;
    int cx;
    int cy;
    std::span<const CControlTemplate> controls;
};

constexpr int IDC_STATIC = -1;
