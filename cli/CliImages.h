#pragma once

#include "image/Geometry.h"
#include "image/ImageBuffer.h"

#include <memory>
#include <string>
#include <vector>

#include "image/files/MemoryAdmission.h"

class CCliOptions;

// How many images of the edit image's size a command holds: the edit image, the
// applied image (unless the edit image is its own), the wall layer and the
// encoder's copy when it is saved.
constexpr int kEditImageCopies = 4;

// Decodes an input file of which the command will hold `copies` images of its
// size; on failure, or when they would not fit in the memory that is free (checked
// before decoding where the file tells its size), prints
// "cannot read <role> '<path>': <reason>" and returns null. A damaged file
// that gave rows is such a failure unless AcceptDamagedInputs was called.
std::unique_ptr<CImageBuffer> LoadInput(const std::string& path, const char* role, int copies = 1);

// From here on LoadInput takes the rows a damaged file gives (the rest black).
void AcceptDamagedInputs();

// "not enough memory (needs 5.1 GB, 3.2 GB free)", GB being 10^9 bytes.
std::string MemoryText(const CMemoryRoom& room);

// The edit image and the reference image as of the last apply: the file at
// appliedPath, or with an empty path a copy of the edit image. The two must be
// the same size. On failure prints its one line and returns false.
bool LoadEditAndApplied(const std::string& editPath, const std::string& appliedPath,
                        std::unique_ptr<CImageBuffer>& edit, std::unique_ptr<CImageBuffer>& applied);
// The same and, with bWall, the wall image, which is decoded on a thread of
// its own at the same time. Every input's memory is checked
// before any decode, each counting what the ones before it will hold; of
// several failures only the first in the order edit, applied, wall is printed.
// With bCopyEdit false and no applied file, applied stays null and no copy is
// made (nor counted): the caller reads the edit image as it was on entry.
bool LoadInputs(const std::string& editPath, const std::string& appliedPath, bool bWall,
                const std::string& wallPath, std::unique_ptr<CImageBuffer>& edit,
                std::unique_ptr<CImageBuffer>& applied, std::unique_ptr<CImageBuffer>& wall,
                bool bCopyEdit = true);

// "<width> x <height>", as the tool's messages give an image's size.
std::string SizeText(const CImageBuffer& image);

// Whether the wall layer would be the wall itself, pixel for pixel: a wall of
// the edit image's size at offset 0 (then the editor uses the wall as its layer).
bool WallIsItsOwnLayer(const CImageBuffer& edit, const CImageBuffer& wall, CPoint offset);

// The wall layer as the editor builds it: an image of the edit image's size,
// black, with the wall copied in so that layer pixel (x, y) is wall pixel
// (x + offset.x, y + offset.y) wherever the wall reaches. Null without memory.
std::unique_ptr<CImageBuffer> MakeWallLayer(const CImageBuffer& edit, const CImageBuffer* wall,
                                            CPoint offset);

// "-" names standard input as an input (read once: a second "-" is refused)
// and standard output as OUT.
constexpr const char* kStandardStream = "-";

// The MIME type OUT is saved as: --format's (png, jpeg, bmp, gif, tiff, webp)
// when given, otherwise OUT's extension's (left empty here). False with a usage
// message when --format names another format, or OUT is "-" without --format.
bool ChooseOutputType(const CCliOptions& options, const std::string& out, std::string& mimeType,
                      std::string& error);

// Reports early, before any work, when the output's type (mimeType, or with an
// empty one OUT's extension) has no encoder.
bool CheckOutputType(const std::string& path, const std::string& mimeType = std::string());

// Saves as the editor's Save does (format by extension unless mimeType names
// one, JPEG at quality 80); OUT "-" writes the file to standard output. On
// failure prints "cannot save '<path>': <reason>".
bool SaveOutput(const CImageBuffer& image, const std::string& path,
                const std::string& mimeType = std::string());

// How every command reads its inputs and writes its output: --orientation
// stored keeps the pixels in the order the files store them (the default,
// upright, turns them by their EXIF orientation as the editor does);
// --strip-metadata writes no EXIF, IPTC or XMP into the output (by default
// those of the edit image's or input image's file are carried on).
struct CFileSettings {
    bool bStoredOrder = false;
    bool bStripMetadata = false;
};
const CFileSettings& FileSettings();
// Takes those options (--orientation VALUE, --orientation=VALUE,
// --strip-metadata) out of args, wherever they stand after the command and
// before "--"; false with the message for a malformed one.
bool TakeFileOptions(std::vector<std::string>& args, std::string& error);

// The file whose metadata and colour profile the output carries (the edit
// image's or the input image's), read now; with --strip-metadata the profile
// alone. Warnings name it as shownAs when given.
void CarryMetadataFrom(const std::string& path, const std::string& shownAs = std::string());

// Converts a wall decoded from path into the edit image's colours where its
// profile differs (an untagged file counts as sRGB), as the editor opens a wall.
void ConvertIntoEditColours(CImageBuffer& wall, const std::string& path);
