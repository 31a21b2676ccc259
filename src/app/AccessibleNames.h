#pragma once

// What assistive technology announces for the buttons that show only a
// picture: the tool-bar Undo and Redo buttons (which have no text, so that
// they get no tool tip either) and the brush buttons. Null for any other id:
// the control's own text serves.
const char* AccessibleName(int nID);
