#pragma once

#include <span>

// Menu 128, tool bar 128, accelerators 128 and the commands' prompt strings.

struct CMenuItemResource {
    int nID; // 0 for a separator
    const char* pszText;
    bool bInactive; // marked inactive in the resource
};

struct CMenuPopupResource {
    const char* pszText;
    std::span<const CMenuItemResource> items;
};

struct CAcceleratorResource {
    const char* pszKeys; // in QKeySequence's portable text form
    int nID;
};

std::span<const CMenuPopupResource> MainMenuResource();

// Tool-bar buttons in order; 0 is a separator. Button i (not counting
// separators) shows picture i of the tool-bar bitmap.
std::span<const int> ToolBarButtons();
constexpr int kToolBarPictureWidth = 16;
constexpr int kToolBarPictureHeight = 15;

std::span<const CAcceleratorResource> Accelerators();

// The prompt string of a command ("status text\ntool tip"), or null.
const char* PromptString(int nID);
// The idle text of the status bar's message pane.
const char* IdleMessage();
