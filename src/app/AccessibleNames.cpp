#include "app/AccessibleNames.h"

#include "ids/ResourceIds.h"

namespace {

struct CAccessibleName {
    int nID;
    const char* pszName;
};

constexpr CAccessibleName s_names[] = {
    {ID_EDIT_UNDO, "元に戻す"},
    {ID_EDIT_REDO, "やり直し"},
    // The brush buttons by the size of the brush they choose.
    {IDC_BRUSH_8, "8×8"},
    {IDC_BRUSH_24, "24×24"},
    {IDC_BRUSH_32, "32×32"},
    {IDC_BRUSH_64, "64×64"},
    {IDC_BRUSH_128, "128×128"},
    {IDC_BRUSH_256, "256×256"},
};

} // namespace

const char* AccessibleName(int nID)
{
    for (const CAccessibleName& name : s_names)
        if (name.nID == nID)
            return name.pszName;
    return nullptr;
}
