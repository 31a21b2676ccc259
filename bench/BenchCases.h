#pragma once

#include "BenchImages.h"

#include <cstdio>
#include <string>

// Names of the cases that other cases refer to (targets and comparisons).
namespace BenchName {
inline const std::string kMemcpy = "memcpy_48MB";
inline const std::string kColorRangeAllCores = "ColorRange_edge0_allcores";
inline const std::string kCvInRangeCopy = "cv_inRange_copyTo";
inline const std::string kCvFloodFillCopy = "cv_floodFill_copyTo";
inline const std::string kCvBlur3x3 = "cv_blur3x3";
inline const std::string kCvResizeLinearHalf = "cv_resize_linear_2000x1500";
inline const std::string kCvResizeLinearLarge = "cv_resize_linear_2500x1875";
inline const std::string kCvResizeNearestZoom150 = "cv_resize_nearest_1280x720_to_1920x1080";
inline const std::string kCvResizeNearestZoom25 = "cv_resize_nearest_4000x3000_to_1000x750";
} // namespace BenchName

// The memcpy every ratio is taken against; registered first.
void RegisterBaseline(const CBenchScene& scene);
// The same memcpy timed again as the last case, to show whether the machine's speed held.
void RegisterBaselineCheck();
// OpenCV's equivalents, timed before our cases so that those can show their ratio to them.
// Registers nothing when the program was built without OpenCV.
void RegisterOpenCvCases(const CBenchScene& scene);
bool HaveOpenCvCases();
// The engine: composites, brush, scaled redraw, edit history.
void RegisterCoreCases(const CBenchScene& scene);
// The view's drawing (the window layer); returns a line for the output saying
// what is not measured yet, or an empty string.
std::string RegisterViewCases(const CBenchScene& scene);
// The editor driven offscreen: opening, saving, the right-drag preview, a
// brush drag. Returns a line saying what is not measured, or an empty string.
std::string RegisterEditorCases(const CBenchScene& scene);
// Closes the editor before the program ends.
void FinishEditorCases();
// quorrel-cli run as a program beside libvips's tools and OpenCV from Python
// where they are installed; returns the peers that are not installed ("" when
// all are). PrintCliCases prints their table.
std::string RegisterCliCases(const CBenchScene& scene);
void PrintCliCases(FILE* out);
