#pragma once

// The view's modes, sub-modes and selection states by name. The numbers are
// the ones the view stores and compares; they are not to change.

// The mode bar's mode (m_nMode, m_nPrevMode). Only composing and the size
// panel can be chosen: the other radios are hidden.
constexpr int kModeCompose = 0;
constexpr int kModePaint = 1;
constexpr int kModeSize = 2;
constexpr int kModeEffect = 3;
constexpr int kModeText = 4;
constexpr int kModeColor = 5;

// The composition sub-mode (m_nComposeMode), chosen on the composition bar.
constexpr int kSubWhole = 0;      // whole composite
constexpr int kSubFill = 1;       // fill composite
constexpr int kSubPaintEdit = 2;  // brush of the applied image's own pixels
constexpr int kSubPaintWall = 3;  // brush of wall pixels
constexpr int kSubRectSelect = 4; // rectangle selection
constexpr int kSubFreeSelect = 5; // free selection
constexpr int kSubPosition = 6;   // moving the wall
constexpr int kSubIgnoreArea = 7; // ignore region (its radio is hidden)

// A selection's state (m_nRectSelection, m_nFreeSelection).
constexpr int kSelectionNone = 0;
constexpr int kSelectionDrawing = 1;
constexpr int kSelectionComplete = 2;
