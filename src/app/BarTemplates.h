#pragma once

#include "platform/DialogTemplate.h"

// The dialog templates of the seven dialog bars and the about box.
const CDialogTemplate& ModeBarTemplate();    // dialog 9
const CDialogTemplate& MainBarTemplate();    // dialog 135
const CDialogTemplate& ComposeBarTemplate(); // dialog 133
const CDialogTemplate& RangeBarTemplate();   // dialog 134
const CDialogTemplate& BrushBarTemplate();   // dialog 136
const CDialogTemplate& SelectBarTemplate();  // dialog 137
const CDialogTemplate& SizeBarTemplate();    // dialog 155
const CDialogTemplate& AboutBoxTemplate();   // dialog 100
