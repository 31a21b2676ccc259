/*
 * Turns load and save error codes into fixed English phrases, partial-read damage into a sentence
 * with its row counts, and errno values into save error codes. The phrases are string literals, so
 * callers must not free them; DescribeDamage builds a new string for each call.
 */
#include "image/files/ImageFiles.h"

#include <cerrno>
#include <string>

// The TooLarge text spells this number out, so changing the limit stops the build until the text
// is changed too. It is 2^28, the area of a 16384 x 16384 image.
static_assert(kMaxImagePixels == 268435456, "the text below names the limit");

const char* DescribeLoadError(ELoadError error)
{
    switch (error) {
    case ELoadError::None:
        return "no error";
    case ELoadError::NotFound:
        return "no such file";
    case ELoadError::NotReadable:
        return "the file cannot be read";
    case ELoadError::NotAnImage:
        return "not an image file that can be decoded";
    case ELoadError::TooLarge:
        return "the image is too large (at most 268435456 pixels)";
    case ELoadError::OutOfMemory:
        return "not enough memory for the image";
    case ELoadError::Damaged:
        return "the file is damaged";
    }
    // Reached only by a value outside the listed enumerators; the switch has no default, so
    // compilers can warn when a new enumerator lacks a text.
    return "unknown error";
}

std::string DescribeDamage(const CDecodeDamage& damage)
{
    return "the file is damaged: only " + std::to_string(damage.nRowsRead) + " of " +
           std::to_string(damage.nRows) + " rows could be read";
}

const char* DescribeSaveError(ESaveError error)
{
    switch (error) {
    case ESaveError::None:
        return "no error";
    case ESaveError::NoEncoder:
        return "no encoder for this file type (use .bmp, .jpg, .jpeg, .png, .gif, .tiff or .webp)";
    case ESaveError::CannotWrite:
        return "the file cannot be written there";
    case ESaveError::EncoderFailed:
        return "the encoder failed";
    case ESaveError::TooLargeForFormat:
        return "the image is too large for this file type";
    case ESaveError::OutOfMemory:
        return "not enough memory to encode the image";
    case ESaveError::NoSpace:
        return "no space left on the device";
    case ESaveError::ReadOnly:
        return "the file is read-only";
    case ESaveError::PermissionDenied:
        return "permission denied (the folder cannot be written)";
    case ESaveError::ReadOnlyFileSystem:
        return "the file system is read-only";
    case ESaveError::NotRegularFile:
        return "the target is not a regular file";
    }
    return "unknown error";
}

ESaveError SaveErrorForErrno(int nErrno)
{
    // A used-up disk quota counts as a full device. Errno values not listed, such as EISDIR, come
    // out as CannotWrite; ReadOnly and NotRegularFile are never produced here.
    switch (nErrno) {
    case 0:
        return ESaveError::None;
    case ENOSPC:
    case EDQUOT:
        return ESaveError::NoSpace;
    case EACCES:
    case EPERM:
        return ESaveError::PermissionDenied;
    case EROFS:
        return ESaveError::ReadOnlyFileSystem;
    default:
        return ESaveError::CannotWrite;
    }
}
