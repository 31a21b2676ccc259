#include "BenchCases.h"

// Built without the GUI layers: the editor itself cannot be started.
std::string RegisterEditorCases(const CBenchScene&)
{
    return "not built: opening and saving through the editor, the right-drag preview (target <= 6 per move) "
           "and the brush drag need the GUI layers (QUORREL_WITH_GUI=ON)";
}

void FinishEditorCases() {}
