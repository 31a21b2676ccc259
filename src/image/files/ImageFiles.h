#pragma once

#include "image/ImageBuffer.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// Reading and writing image files, and the program's own bitmaps.
// Paths are the system's bytes (UTF-8 where the name is; any name opens).

// The largest image we decode or create, in pixels (2^28: a 16384 x 16384 photo;
// 1 GiB of 32-bit pixels). Larger files are refused with ELoadError::TooLarge.
constexpr int64_t kMaxImagePixels = int64_t(1) << 28;

class CReadProgress;

// Damaged: the file is of a format we read, but its data is cut short or
// corrupt before a single row of the picture could be read.
enum class ELoadError { None, NotFound, NotReadable, NotAnImage, TooLarge, OutOfMemory, Damaged };

// What a decode found of a file whose data ended early or was corrupt after
// some rows of the picture (PNG, BMP, JPEG): nRowsRead of its nRows rows are
// from the file, the others black. nRows is 0 for a file that was whole.
struct CDecodeDamage {
    int32_t nRowsRead = 0;
    int32_t nRows = 0;
    bool IsDamaged() const { return nRows > 0; }
};

// Decodes the file once. On failure returns the empty image (width and height 0)
// and sets *error; returns null only if not even that can be allocated.
// Transparent pixels come out mixed with black in proportion to their opacity.
// A damaged file that still gave rows is refused (Damaged) unless damage is
// given: then the partial picture comes back, *error None, and *damage tells
// how much of it is from the file (damage->nRows is 0 for a whole file).
// The picture comes upright: an EXIF orientation (JPEG, TIFF, PNG's eXIf) is
// applied (see Orientation.h).
std::unique_ptr<CImageBuffer> LoadImageFile(const std::string& path, ELoadError* error = nullptr,
                                            CDecodeDamage* damage = nullptr);
// The same with the pixels in the order the file stores them.
std::unique_ptr<CImageBuffer> LoadImageFileAsStored(const std::string& path, ELoadError* error = nullptr,
                                                    CDecodeDamage* damage = nullptr);
// The same, with the bytes read counted in progress; once progress is
// cancelled the decode fails (with a reason of no meaning). Any thread may
// decode: decodes take turns.
std::unique_ptr<CImageBuffer> LoadImageFile(const std::string& path, ELoadError* error,
                                            CReadProgress& progress, CDecodeDamage* damage = nullptr);
std::unique_ptr<CImageBuffer> LoadImageFileAsStored(const std::string& path, ELoadError* error,
                                                    CReadProgress& progress, CDecodeDamage* damage = nullptr);

// What a file's header tells of its decode before any: the picture's pixels and
// the bytes the decoder holds beside the decoded image at its peak (its own
// picture when it cannot decode into ours; a progressive JPEG's coefficients).
// Nothing when the file is no regular file, no image, over the pixel limit or
// does not tell its size beforehand: decoding it says why, within the limits.
struct CDecodeCost {
    int64_t nPixels = 0;
    int64_t nDecoderBytes = 0;
};
std::optional<CDecodeCost> PeekDecodeCost(const std::string& path);
// The same, reading through progress: once it is cancelled every read fails.
std::optional<CDecodeCost> PeekDecodeCost(const std::string& path, CReadProgress& progress);

// One of the program's own bitmaps by resource number (brush masks 145, 146,
// 147, 149, 151, 153; brush-button pictures 138, 143, 144, 148, 150, 152).
// The empty image when there is no such resource.
std::unique_ptr<CImageBuffer> LoadImageResource(int resourceNumber);

// TooLargeForFormat: the format cannot hold an image of that size (a GIF's sides
// end at 65535 pixels). OutOfMemory: no room for the encoder's working copy or
// the encoded file. EncoderFailed: the encoder itself gave up. The others say
// why the file could not be written: NoSpace (the disk or the user's quota is
// full), ReadOnly (an existing file the user may not write), PermissionDenied
// (the folder may not be written), ReadOnlyFileSystem, NotRegularFile (the
// target is a device, a FIFO, a socket or a folder, directly or through a
// symbolic link: it is never replaced), and CannotWrite for the rest (no such
// folder, an input/output error).
enum class ESaveError {
    None,
    NoEncoder,
    CannotWrite,
    EncoderFailed,
    TooLargeForFormat,
    OutOfMemory,
    NoSpace,
    ReadOnly,
    PermissionDenied,
    ReadOnlyFileSystem,
    NotRegularFile
};

// The reason for a failed system call's errno.
ESaveError SaveErrorForErrno(int nErrno);

// "jpg" -> "image/jpeg", "tif" -> "image/tiff", otherwise "image/" + the extension (the part after the
// last dot of the file name) lower-cased letter by letter; "image/" without one.
std::string MimeTypeForFileName(const std::string& fileName);

// Whether SaveToFile has an encoder for exactly this MIME type.
bool HasEncoder(const std::string& mimeType);

// Writes the image with the encoder for exactly this MIME type (image/bmp,
// image/jpeg, image/png, image/gif, image/tiff, image/webp). Quality is used for
// JPEG, values outside 0..100 meaning 100, and for WebP: lossy at 0..100,
// lossless for any other value (kLosslessQuality). The image is not changed.
// PNG files are written as EncodePng describes (PngEncoder.h), with
// DefaultPngSettings.
//
// The whole file is encoded into memory first, then written with every write
// checked, synced to the disk, and only then put in place of the target (see
// CAtomicFile): None means every byte reached the disk. A failed save leaves an
// existing file as it was and no temporary file behind, also when the process
// is killed part-way where the file system has unnamed temporary files (O_TMPFILE;
// elsewhere SIGINT, SIGTERM and SIGHUP still remove it once
// InstallTempFileCleanup has run). An existing file the user may not write is
// refused (ReadOnly). A new file gets mode 0666 less the umask; a replaced file
// keeps its permissions, and its owner and group where the process may set them.
// A writable file in a folder that may not be written is written in place,
// which is not atomic: a failure part-way (other than a full disk) can damage it.
constexpr int kLosslessQuality = -1;
ESaveError SaveToFile(const CImageBuffer& image, const std::string& path, const std::string& mimeType,
                      int quality);

// Qt's PNG quality setting that gives zlib level (0..9), for comparisons with
// Qt's PNG writer.
int PngQualityForLevel(int level);

// English descriptions for the command-line tool; the editor has its own Japanese texts.
const char* DescribeLoadError(ELoadError error);
// "the file is damaged: only N of M rows could be read"
std::string DescribeDamage(const CDecodeDamage& damage);
const char* DescribeSaveError(ESaveError error);
