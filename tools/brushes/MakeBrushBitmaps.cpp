// Writes the program's brush masks and brush-button pictures as <number>.bmp
// into the given folder (normally res/). The build does not run this: its output
// is kept in the repository. After changing BrushBitmaps.cpp, regenerate with
//
//   c++ -std=c++20 -O2 tools/brushes/*.cpp -o /tmp/make-brush-bitmaps
//   /tmp/make-brush-bitmaps res
//
// or build the target quorrel_make_brush_bitmaps of a configured build tree.

#include "BrushBitmaps.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    for (const auto& [number, bitmap] : MakeAllBrushBitmaps()) {
        const std::string path = std::string(argv[1]) + "/" + std::to_string(number) + ".bmp";
        const std::vector<uint8_t> bytes = EncodeBmp24(bitmap);
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
            std::fclose(file) != 0) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
