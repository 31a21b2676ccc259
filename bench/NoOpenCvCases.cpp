#include "BenchCases.h"

// Built when OpenCV is not installed: no comparison cases.
bool HaveOpenCvCases()
{
    return false;
}

void RegisterOpenCvCases(const CBenchScene&) {}
