#pragma once

// Helpers for decoder tests: the tables of conformance suites, and decoding
// a file twice to find pixels the decoder never wrote.

#include "image/files/DecodeTarget.h"
#include "image/files/ImageFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// One row of a suite's table (tab-separated; lines starting with # are notes).
struct CSuiteRow {
    std::string strFile;
    std::string strExpect;
    std::string strReference;
    std::string strNote;
    std::string strOurs; // where the table says what our decoder does
};

inline std::vector<CSuiteRow> ReadSuiteTable(const std::string& path)
{
    std::vector<CSuiteRow> rows;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        CSuiteRow row;
        std::getline(fields, row.strFile, '\t');
        std::getline(fields, row.strExpect, '\t');
        std::getline(fields, row.strReference, '\t');
        std::getline(fields, row.strNote, '\t');
        std::getline(fields, row.strOurs, '\t');
        rows.push_back(row);
    }
    return rows;
}

// Decodes path with every new picture's bytes first set to fill.
inline std::unique_ptr<CImageBuffer> LoadFilled(const std::string& path, int fill, ELoadError* error)
{
    SetDecodeTargetFillForTests(fill);
    auto image = LoadImageFile(path, error);
    SetDecodeTargetFillForTests(-1);
    return image;
}

inline bool SameBytes(const CImageBuffer& a, const CImageBuffer& b)
{
    return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight() &&
           (a.GetByteCount() == 0 || std::memcmp(a.GetBits(), b.GetBits(), a.GetByteCount()) == 0);
}

// Decodes path twice, into memory of zeros and of 0xFF bytes: a pixel (or a
// fourth byte) the decoder never wrote differs between the two. The first.
inline std::unique_ptr<CImageBuffer> LoadDefined(const std::string& path, ELoadError* error)
{
    ELoadError second = ELoadError::None;
    auto zeros = LoadFilled(path, 0x00, error);
    auto ones = LoadFilled(path, 0xFF, &second);
    EXPECT_TRUE(zeros && ones);
    if (!zeros || !ones)
        return nullptr;
    EXPECT_EQ(*error, second) << path;
    EXPECT_TRUE(SameBytes(*zeros, *ones)) << path << ": pixels the decoder never wrote";
    for (int32_t y = 0; y < zeros->GetHeight(); ++y)
        for (int32_t x = 0; x < zeros->GetWidth(); ++x)
            if (zeros->GetRow(y)[x * 4 + 3] != 0) {
                ADD_FAILURE() << path << ": byte 3 of (" << x << ", " << y << ") is not zero";
                return zeros;
            }
    return zeros;
}
