#include "CliImages.h"

#include "CliOptions.h"
#include "CliReport.h"
#include "CliStreams.h"
#include "image/files/ImageFiles.h"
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

} // namespace

std::string MemoryText(const CMemoryRoom& room)
{
    char text[96];
    std::snprintf(text, sizeof text, "not enough memory (needs %.1f GB, %.1f GB free)",
                  double(room.nNeeded) / 1e9, double(room.nAvailable) / 1e9);
    return text;
}

namespace {

bool s_bAcceptDamaged = false;

} // namespace

void AcceptDamagedInputs()
{
    s_bAcceptDamaged = true;
}

std::unique_ptr<CImageBuffer> LoadInput(const std::string& path, const char* role, int copies)
{
    CDecodeDamage damage;
    const std::string what = std::string("cannot read ") + role + " '" + path + "': ";
    // Standard input is copied to an unnamed file first: decoders seek.
    std::optional<CStandardInputFile> standardInput;
    std::string source = path;
    if (path == kStandardStream) {
        std::string reason;
        standardInput.emplace();
        if (!standardInput->Read(reason)) {
            Fail(kExitInput, what + reason);
            return nullptr;
        }
        source = standardInput->Path();
    }
    ELoadError error = ELoadError::None;
    std::unique_ptr<CImageBuffer> image;
    CMemoryRoom room;
    {
        CQuietStderr quiet;
        room = CheckRoomToOpen(source, copies);
        if (room.Fits())
            image = LoadImageFile(source, &error, &damage);
    }
    if (!room.Fits()) {
        Fail(kExitInput, what + MemoryText(room));
        return nullptr;
    }
    if (!image || image->IsEmpty()) {
        Fail(kExitInput, what + DescribeLoadError(image ? error : ELoadError::OutOfMemory));
        return nullptr;
    }
    if (damage.IsDamaged() && !s_bAcceptDamaged) {
        Fail(kExitInput, what + DescribeDamage(damage));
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

bool ChooseOutputType(const CCliOptions& options, const std::string& out, std::string& mimeType,
                      std::string& error)
{
    mimeType.clear();
    if (options.Has("format")) {
        const std::string& format = options.Value("format");
        for (const char* pszFormat : {"png", "jpeg", "bmp", "gif", "tiff", "webp"})
            if (format == pszFormat)
                mimeType = std::string("image/") + pszFormat;
        if (mimeType.empty()) {
            error = "--format must be png, jpeg, bmp, gif, tiff or webp, not '" + format + "'";
            return false;
        }
    } else if (out == kStandardStream) {
        error = "--out - (standard output) needs --format";
        return false;
    }
    return true;
}

bool CheckOutputType(const std::string& path, const std::string& mimeType)
{
    if (HasEncoder(mimeType.empty() ? MimeTypeForFileName(path) : mimeType))
        return true;
    Fail(kExitInput, "cannot save '" + path + "': " + DescribeSaveError(ESaveError::NoEncoder));
    return false;
}

bool SaveOutput(const CImageBuffer& image, const std::string& path, const std::string& mimeType)
{
    const std::string type = mimeType.empty() ? MimeTypeForFileName(path) : mimeType;
    ESaveError error = ESaveError::None;
    std::string reason;
    if (path == kStandardStream) {
        // Encoded into a file of a private folder, then copied out whole.
        CStandardOutputFile output;
        if (!output.Create(reason)) {
            Fail(kExitInput, "cannot save '" + path + "': " + reason);
            return false;
        }
        {
            CQuietStderr quiet;
            error = SaveToFile(image, output.Path(), type, kJpegQuality);
        }
        if (error == ESaveError::None && output.CopyToStandardOutput(reason))
            return true;
    } else {
        CQuietStderr quiet;
        error = SaveToFile(image, path, type, kJpegQuality);
    }
    if (error == ESaveError::None && reason.empty())
        return true;
    Fail(kExitInput, "cannot save '" + path + "': " + (reason.empty() ? DescribeSaveError(error) : reason));
    return false;
}
