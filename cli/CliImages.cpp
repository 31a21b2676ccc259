#include "CliImages.h"

#include "CliReport.h"
#include "image/files/ColourProfile.h"
#include "image/files/ImageFiles.h"
#include "image/files/ImageMetadata.h"
#include "image/files/MemoryAdmission.h"

#include <cstdio>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Some decoder libraries print their own complaints straight to stderr (libpng's
// "libpng error: ..."); while a file is decoded or encoded they go nowhere, and
// the tool's own one line says what went wrong.
class CQuietStderr {
  public:
    CQuietStderr()
    {
        std::fflush(stderr);
        m_nSaved = ::dup(2);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (m_nSaved >= 0 && null >= 0)
            ::dup2(null, 2);
        if (null >= 0)
            ::close(null);
    }
    ~CQuietStderr()
    {
        std::fflush(stderr);
        if (m_nSaved >= 0) {
            ::dup2(m_nSaved, 2);
            ::close(m_nSaved);
        }
    }
    CQuietStderr(const CQuietStderr&) = delete;
    CQuietStderr& operator=(const CQuietStderr&) = delete;

  private:
    int m_nSaved = -1;
};

// The editor's save quality.
constexpr int kJpegQuality = 80;

CFileSettings s_settings;
// The metadata the output carries; none until CarryMetadataFrom.
CImageMetadata s_carried;
std::string s_strCarriedFrom;

} // namespace

std::string MemoryText(const CMemoryRoom& room)
{
    char text[96];
    std::snprintf(text, sizeof text, "not enough memory (needs %.1f GB, %.1f GB free)",
                  double(room.nNeeded) / 1e9, double(room.nAvailable) / 1e9);
    return text;
}

std::unique_ptr<CImageBuffer> LoadInput(const std::string& path, const char* role, int copies)
{
    const std::string what = std::string("cannot read ") + role + " '" + path + "': ";
    ELoadError error = ELoadError::None;
    std::unique_ptr<CImageBuffer> image;
    CMemoryRoom room;
    {
        CQuietStderr quiet;
        room = CheckRoomToOpen(path, copies);
        if (room.Fits())
            image =
                s_settings.bStoredOrder ? LoadImageFileAsStored(path, &error) : LoadImageFile(path, &error);
    }
    if (!room.Fits()) {
        Fail(kExitInput, what + MemoryText(room));
        return nullptr;
    }
    if (!image || image->IsEmpty()) {
        Fail(kExitInput, what + DescribeLoadError(image ? error : ELoadError::OutOfMemory));
        return nullptr;
    }
    // A file that told no size beforehand: the copies still to be made.
    room = CheckMemoryRoom(ImageBytes(image->GetWidth(), image->GetHeight(), copies - 1));
    if (!room.Fits()) {
        Fail(kExitInput, what + MemoryText(room));
        return nullptr;
    }
    return image;
}

bool LoadEditAndApplied(const std::string& editPath, const std::string& appliedPath,
                        std::unique_ptr<CImageBuffer>& edit, std::unique_ptr<CImageBuffer>& applied)
{
    edit = LoadInput(editPath, "edit image", kEditImageCopies);
    if (!edit)
        return false;
    CarryMetadataFrom(editPath);
    if (appliedPath.empty()) {
        applied = CImageBuffer::CreateCopy(*edit);
        if (!applied)
            Fail(kExitInput, "not enough memory");
        return applied != nullptr;
    }
    applied = LoadInput(appliedPath, "applied image");
    if (!applied)
        return false;
    if (applied->GetWidth() != edit->GetWidth() || applied->GetHeight() != edit->GetHeight()) {
        Fail(kExitInput, "the applied image is " + SizeText(*applied) + ", the edit image " +
                             SizeText(*edit) + ": they must be the same size");
        return false;
    }
    return true;
}

std::string SizeText(const CImageBuffer& image)
{
    return std::to_string(image.GetWidth()) + " x " + std::to_string(image.GetHeight());
}

std::unique_ptr<CImageBuffer> MakeWallLayer(const CImageBuffer& edit, const CImageBuffer* wall, CPoint offset)
{
    // A blank image is black already: only the copy remains of the editor's clear-and-copy.
    auto layer = CImageBuffer::CreateBlankImage(edit.GetWidth(), edit.GetHeight());
    if (layer && wall)
        layer->CopyFrom(*wall, 0, 0, offset.x, offset.y, wall->GetWidth(), wall->GetHeight());
    return layer;
}

bool CheckOutputType(const std::string& path)
{
    const std::string mimeType = MimeTypeForFileName(path);
    if (HasEncoder(mimeType))
        return true;
    Fail(kExitInput, "cannot save '" + path + "': " + DescribeSaveError(ESaveError::NoEncoder));
    return false;
}

bool SaveOutput(const CImageBuffer& image, const std::string& path)
{
    ESaveError error = ESaveError::None;
    std::vector<std::string> leftOut;
    {
        CQuietStderr quiet;
        error = SaveToFile(image, path, MimeTypeForFileName(path), kJpegQuality, s_carried, &leftOut);
    }
    for (const std::string& block : leftOut)
        std::fprintf(
            stderr,
            "quorrel-cli: warning: the %s of '%s' cannot be read or written and is left out of '%s'\n",
            block == "metadata" ? "metadata" : (block + " block").c_str(), s_strCarriedFrom.c_str(),
            path.c_str());
    if (error == ESaveError::None)
        return true;
    Fail(kExitInput, "cannot save '" + path + "': " + DescribeSaveError(error));
    return false;
}

const CFileSettings& FileSettings()
{
    return s_settings;
}

bool TakeFileOptions(std::vector<std::string>& args, std::string& error)
{
    std::vector<std::string> rest;
    bool bOrientation = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--strip-metadata") {
            s_settings.bStripMetadata = true;
            continue;
        }
        if (args[i] != "--orientation") {
            rest.push_back(args[i]);
            continue;
        }
        if (bOrientation) {
            error = "option --orientation is given twice";
            return false;
        }
        bOrientation = true;
        if (i + 1 >= args.size() || (args[i + 1] != "upright" && args[i + 1] != "stored")) {
            error = "--orientation needs upright or stored";
            return false;
        }
        s_settings.bStoredOrder = args[++i] == "stored";
    }
    args = std::move(rest);
    return true;
}

void CarryMetadataFrom(const std::string& path)
{
    s_carried = ReadImageMetadata(path);
    if (s_settings.bStripMetadata)
        s_carried = s_carried.ProfileOnly();
    s_strCarriedFrom = path;
    // Pixels kept in their stored order keep the orientation that describes them.
    s_carried.KeepOrientation(s_settings.bStoredOrder);
}

std::unique_ptr<CImageBuffer> LoadWall(const std::string& path)
{
    std::unique_ptr<CImageBuffer> wall = LoadInput(path, "wall image");
    if (!wall)
        return nullptr;
    const std::unique_ptr<CColourTransform> transform =
        CColourTransform::Create(ReadImageMetadata(path).IccProfile(), s_carried.IccProfile());
    if (transform)
        transform->ApplyToImage(*wall);
    return wall;
}
