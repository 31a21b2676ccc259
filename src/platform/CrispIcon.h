#pragma once

#include <QIcon>
#include <QImage>

// An icon of a small picture drawn pixel by pixel (a tool-bar or button
// picture) that stays sharp on screens of more device pixels than view
// pixels: besides the picture itself it holds its 2x and 3x enlargements by
// pixel repetition, so Qt draws whole multiples without smoothing and smooths
// only the part of a fractional scale (1.5, 2.5) that needs it.
QIcon CrispIcon(const QImage& picture);
