#pragma once

#include "image/Geometry.h"
#include "image/ImageBuffer.h"

#include <cstdint>
#include <memory>

// The images every case works on, made in memory and the same on every run:
// a camera-sized photo-like image, a wall image of the same size, a worst-case
// checkerboard and two soft round brushes.
struct CBenchScene {
    static constexpr int32_t kWidth = 4000;
    static constexpr int32_t kHeight = 3000;

    // The large area of one colour (a sky with slight noise, about 40 % of the
    // photo) and the tolerance that takes all of it and nothing of the rest.
    static constexpr int32_t kAreaRed = 70;
    static constexpr int32_t kAreaGreen = 130;
    static constexpr int32_t kAreaBlue = 210;
    static constexpr int32_t kTolerance = 48;
    // A seed inside the large area, clear of every shape.
    static constexpr int32_t kSeedX = 2000;
    static constexpr int32_t kSeedY = 100;

    std::unique_ptr<CImageBuffer> m_pPhoto;
    std::unique_ptr<CImageBuffer> m_pWall;
    std::unique_ptr<CImageBuffer> m_pChecker;
    std::unique_ptr<CImageBuffer> m_pIllustration;
    std::unique_ptr<CImageBuffer> m_pBrush64;
    std::unique_ptr<CImageBuffer> m_pBrush256;

    // Share of the photo's pixels that lie in the large area's range, 0..1.
    double m_dAreaShare = 0;

    // Null members when memory ran out.
    static CBenchScene Make();
};

// Smooth gradients, a sky of one colour with noise down to a wavy horizon, and
// sharp-edged rectangles and discs (some in the sky, some of the sky's colour
// in the ground).
std::unique_ptr<CImageBuffer> MakePhotoImage(int32_t width, int32_t height);
// Bricks of varying colour with mortar lines and noise.
std::unique_ptr<CImageBuffer> MakeWallImage(int32_t width, int32_t height);
// A flat illustration: flat colours, discs and squares with dark outlines
// softened at their outer edge.
std::unique_ptr<CImageBuffer> MakeIllustrationImage(int32_t width, int32_t height);
// Alternating pixels of the sky's colour and of a colour far out of its range.
std::unique_ptr<CImageBuffer> MakeCheckerImage(int32_t width, int32_t height);
// Round brush: weight 0 (all source) at the centre rising to 255 (target kept) at the rim and beyond.
std::unique_ptr<CImageBuffer> MakeRoundBrush(int32_t size);
