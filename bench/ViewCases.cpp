#include "BenchCases.h"

// The view's nearest-neighbour drawing of the visible part of the image
// belongs to the window layer, which the core benchmark does not link yet.
// Its cases go here, timed like the others (AddCase), with these targets:
//   a 1920 x 1080 viewport at zoom 150               <= 0.5 x memcpy
//   the same viewport at zoom 25 (whole image shown)  <= 0.9 x memcpy
// OpenCV's nearest resize of the same jobs is already timed for comparison
// (BenchName::kCvResizeNearestZoom150 and kCvResizeNearestZoom25).
std::string RegisterViewCases(const CBenchScene&)
{
    return "not measured here yet: the view's nearest-neighbour drawing (1920 x 1080 at zoom 150, target "
           "<= 0.5; at zoom 25, <= 0.9), which comes with the window layer";
}
