#include "BenchCases.h"

// Built without the GUI layers: the view's drawing needs QImage.
std::string RegisterViewCases(const CBenchScene&)
{
    return "not built: the view's nearest-neighbour drawing (1920 x 1080 at zoom 150, target <= 0.5; at zoom "
           "25, <= 0.9), which needs the GUI layers (QUORREL_WITH_GUI=ON)";
}
