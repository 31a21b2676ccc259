#include "CliImages.h"

#include "CliOptions.h"
#include "CliReport.h"
#include "CliStreams.h"
#include "image/files/ColourProfile.h"
#include "image/files/ImageFiles.h"
#include "image/files/ImageMetadata.h"
#include "image/files/MemoryAdmission.h"
#include "image/files/ProgressDevice.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Some decoder libraries print their own complaints straight to stderr (libpng's
// "libpng error: ..."); while a file is decoded or encoded they go nowhere, and
// the tool's own one line says what went wrong.
class CQuietStderr {
  public:
    // Redirects descriptor 2 for the whole process, so output from other threads is lost too. The
    // flush sends text already buffered to the real stderr before the switch.
    CQuietStderr()
    {
        std::fflush(stderr);
        m_nSaved = ::dup(2);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        // Without a saved descriptor stderr could not be restored, so it is then left as it was.
        if (m_nSaved >= 0 && null >= 0)
            ::dup2(null, 2);
        if (null >= 0)
            ::close(null);
    }
    ~CQuietStderr()
    {
        // Pushes out what the library left buffered while descriptor 2 still points at /dev/null;
        // later it would appear on the real stderr.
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

namespace {

bool s_bAcceptDamaged = false;

// One input file: its decode, or the line that says why it failed.
struct CInput {
    std::string strPath;
    const char* pszRole = "";
    int nCopies = 1;
    std::unique_ptr<CImageBuffer> pImage;
    std::string strFailure; // "cannot read <role> '<path>': <reason>", or empty
    // Standard input ("-") copied to an unnamed file first, since decoders seek.
    std::unique_ptr<CStandardInputFile> pStandardInput;

    std::string What() const { return std::string("cannot read ") + pszRole + " '" + strPath + "': "; }
    // The file to decode: the one named, or standard input's copy.
    std::string Source() const { return pStandardInput ? pStandardInput->Path() : strPath; }
};

// Reads standard input when the input names it; false (with the failure set)
// when it cannot be read.
bool TakeStandardInput(CInput& input)
{
    if (input.strPath != kStandardStream)
        return true;
    std::string reason;
    input.pStandardInput = std::make_unique<CStandardInputFile>();
    if (input.pStandardInput->Read(reason))
        return true;
    input.strFailure = input.What() + reason;
    return false;
}

// The room check before the decode, less nHeldBefore bytes that inputs decoded
// beside this one will hold.
CMemoryRoom RoomToOpen(const CInput& input, int64_t nHeldBefore)
{
    CMemoryRoom room = CheckRoomToOpen(input.Source(), input.nCopies);
    if (room.nAvailable >= 0)
        room.nAvailable = std::max<int64_t>(0, room.nAvailable - nHeldBefore);
    return room;
}

// Decodes input once its room is known, upright unless --orientation stored;
// prints nothing (stderr is quiet around it).
void DecodeInput(CInput& input, const CMemoryRoom& room, CReadProgress* progress = nullptr)
{
    if (!input.strFailure.empty())
        return;
    const std::string what = input.What();
    if (!room.Fits()) {
        input.strFailure = what + MemoryText(room);
        return;
    }
    ELoadError error = ELoadError::None;
    CDecodeDamage damage;
    const std::string source = input.Source();
    std::unique_ptr<CImageBuffer> image;
    if (s_settings.bStoredOrder)
        image = progress ? LoadImageFileAsStored(source, &error, *progress, &damage)
                         : LoadImageFileAsStored(source, &error, &damage);
    else
        image = progress ? LoadImageFile(source, &error, *progress, &damage)
                         : LoadImageFile(source, &error, &damage);
    if (!image || image->IsEmpty()) {
        input.strFailure = what + DescribeLoadError(image ? error : ELoadError::OutOfMemory);
        return;
    }
    if (damage.IsDamaged() && !s_bAcceptDamaged) {
        input.strFailure = what + DescribeDamage(damage);
        return;
    }
    // A file that told no size beforehand: the copies still to be made.
    const CMemoryRoom after =
        CheckMemoryRoom(ImageBytes(image->GetWidth(), image->GetHeight(), input.nCopies - 1));
    if (!after.Fits()) {
        input.strFailure = what + MemoryText(after);
        return;
    }
    input.pImage = std::move(image);
}

// The applied image: the file, or without one the copy of the edit image
// (made already: null when there was no memory for it).
bool TakeApplied(const CImageBuffer& edit, CInput* file, std::unique_ptr<CImageBuffer>& copy,
                 std::unique_ptr<CImageBuffer>& applied)
{
    if (!file) {
        applied = std::move(copy);
        if (!applied)
            Fail(kExitInput, "not enough memory");
        return applied != nullptr;
    }
    if (!file->strFailure.empty()) {
        Fail(kExitInput, file->strFailure);
        return false;
    }
    applied = std::move(file->pImage);
    if (applied->GetWidth() != edit.GetWidth() || applied->GetHeight() != edit.GetHeight()) {
        Fail(kExitInput, "the applied image is " + SizeText(*applied) + ", the edit image " + SizeText(edit) +
                             ": they must be the same size");
        return false;
    }
    return true;
}

} // namespace

void AcceptDamagedInputs()
{
    s_bAcceptDamaged = true;
}

std::unique_ptr<CImageBuffer> LoadInput(const std::string& path, const char* role, int copies)
{
    CInput input{path, role, copies, nullptr, {}, nullptr};
    if (TakeStandardInput(input)) {
        CQuietStderr quiet;
        DecodeInput(input, RoomToOpen(input, 0));
    }
    if (!input.strFailure.empty())
        Fail(kExitInput, input.strFailure);
    return std::move(input.pImage);
}

bool LoadEditAndApplied(const std::string& editPath, const std::string& appliedPath,
                        std::unique_ptr<CImageBuffer>& edit, std::unique_ptr<CImageBuffer>& applied)
{
    std::unique_ptr<CImageBuffer> noWall;
    return LoadInputs(editPath, appliedPath, false, std::string(), edit, applied, noWall);
}

bool LoadInputs(const std::string& editPath, const std::string& appliedPath, bool bWall,
                const std::string& wallPath, std::unique_ptr<CImageBuffer>& edit,
                std::unique_ptr<CImageBuffer>& applied, std::unique_ptr<CImageBuffer>& wall, bool bCopyEdit)
{
    const bool bApplied = !appliedPath.empty();
    const bool bCopy = !bApplied && bCopyEdit;
    const int editCopies = bApplied || bCopy ? kEditImageCopies : kEditImageCopies - 1;
    CInput editInput{editPath, "edit image", editCopies, nullptr, {}, nullptr};
    CInput appliedInput{appliedPath, "applied image", 1, nullptr, {}, nullptr};
    CInput wallInput{wallPath, "wall image", 1, nullptr, {}, nullptr};
    std::unique_ptr<CImageBuffer> appliedCopy;
    // Standard input is read in the order the inputs are named; a failure
    // there is the input's failure, told in that order as well.
    if (TakeStandardInput(editInput) && (!bApplied || TakeStandardInput(appliedInput)) && bWall)
        TakeStandardInput(wallInput);
    {
        CQuietStderr quiet;
        // Each input's room counts what the ones before it will hold, as when
        // they were read one after the other.
        const CMemoryRoom editRoom = RoomToOpen(editInput, 0);
        int64_t held = editRoom.nNeeded;
        CMemoryRoom appliedRoom, wallRoom;
        if (bApplied) {
            appliedRoom = RoomToOpen(appliedInput, held);
            held += appliedRoom.nNeeded;
        }
        if (bWall)
            wallRoom = RoomToOpen(wallInput, held);
        // The wall is decoded on a thread of its own while this one decodes the
        // edit image and then the applied image (or copies the edit image); a
        // failure here stops it.
        CReadProgress wallProgress;
        std::thread wallThread;
        if (bWall && wallRoom.Fits()) {
            try {
                wallThread = std::thread([&] { DecodeInput(wallInput, wallRoom, &wallProgress); });
            } catch (const std::system_error&) {
                // no thread to be had: decoded below, after the others
            }
        }
        DecodeInput(editInput, editRoom);
        // The output carries the edit image's metadata and profile, and the
        // wall is converted into its colours.
        if (editInput.pImage)
            CarryMetadataFrom(editInput.Source(), editInput.strPath);
        if (bApplied && editInput.strFailure.empty())
            DecodeInput(appliedInput, appliedRoom);
        if (bCopy && editInput.pImage)
            appliedCopy = CImageBuffer::CreateCopy(*editInput.pImage);
        const bool bFailedHere = !editInput.strFailure.empty() ||
                                 (bApplied ? !appliedInput.strFailure.empty() : bCopy && !appliedCopy);
        if (wallThread.joinable()) {
            if (bFailedHere)
                wallProgress.Cancel();
            wallThread.join();
        } else if (bWall && !bFailedHere) {
            DecodeInput(wallInput, wallRoom);
        }
    }
    // What failed first, in the order the inputs are named.
    if (!editInput.strFailure.empty()) {
        Fail(kExitInput, editInput.strFailure);
        return false;
    }
    edit = std::move(editInput.pImage);
    if ((bApplied || bCopy) && !TakeApplied(*edit, bApplied ? &appliedInput : nullptr, appliedCopy, applied))
        return false;
    if (bWall) {
        if (!wallInput.strFailure.empty()) {
            Fail(kExitInput, wallInput.strFailure);
            return false;
        }
        wall = std::move(wallInput.pImage);
        ConvertIntoEditColours(*wall, wallInput.Source());
    }
    return true;
}

std::string SizeText(const CImageBuffer& image)
{
    return std::to_string(image.GetWidth()) + " x " + std::to_string(image.GetHeight());
}

bool WallIsItsOwnLayer(const CImageBuffer& edit, const CImageBuffer& wall, CPoint offset)
{
    return wall.GetWidth() == edit.GetWidth() && wall.GetHeight() == edit.GetHeight() && offset.x == 0 &&
           offset.y == 0;
}

std::unique_ptr<CImageBuffer> MakeWallLayer(const CImageBuffer& edit, const CImageBuffer* wall, CPoint offset)
{
    // A blank image is black already: only the copy remains of the editor's clear-and-copy.
    auto layer = CImageBuffer::CreateBlankImage(edit.GetWidth(), edit.GetHeight());
    // Without a wall the layer stays entirely black.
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
    std::vector<std::string> leftOut;
    if (path == kStandardStream) {
        // Encoded into a file of a private folder, then copied out whole.
        CStandardOutputFile output;
        if (!output.Create(reason)) {
            Fail(kExitInput, "cannot save '" + path + "': " + reason);
            return false;
        }
        {
            CQuietStderr quiet;
            error = SaveToFile(image, output.Path(), type, kJpegQuality, s_carried, &leftOut);
        }
        if (error == ESaveError::None && !output.CopyToStandardOutput(reason) && reason.empty())
            reason = "cannot write to standard output";
    } else {
        CQuietStderr quiet;
        error = SaveToFile(image, path, type, kJpegQuality, s_carried, &leftOut);
    }
    for (const std::string& block : leftOut)
        std::fprintf(
            stderr,
            "quorrel-cli: warning: the %s of '%s' cannot be read or written and is left out of '%s'\n",
            block == "metadata" ? "metadata" : (block + " block").c_str(), s_strCarriedFrom.c_str(),
            path.c_str());
    if (error == ESaveError::None && reason.empty())
        return true;
    Fail(kExitInput, "cannot save '" + path + "': " + (reason.empty() ? DescribeSaveError(error) : reason));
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
    bool bOptionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        bOptionsEnded = bOptionsEnded || arg == "--";
        if (bOptionsEnded) {
            rest.push_back(arg);
            continue;
        }
        if (arg == "--strip-metadata") {
            s_settings.bStripMetadata = true;
            continue;
        }
        std::optional<std::string> value;
        if (arg.rfind("--orientation=", 0) == 0)
            value = arg.substr(std::string("--orientation=").size());
        else if (arg == "--orientation" && i + 1 < args.size())
            value = args[++i];
        else if (arg != "--orientation") {
            rest.push_back(arg);
            continue;
        }
        if (bOrientation) {
            error = "option --orientation is given twice";
            return false;
        }
        bOrientation = true;
        if (!value || (*value != "upright" && *value != "stored")) {
            error = "--orientation needs upright or stored";
            return false;
        }
        s_settings.bStoredOrder = *value == "stored";
    }
    args = std::move(rest);
    return true;
}

void CarryMetadataFrom(const std::string& path, const std::string& shownAs)
{
    s_carried = ReadImageMetadata(path);
    if (s_settings.bStripMetadata)
        s_carried = s_carried.ProfileOnly();
    s_strCarriedFrom = shownAs.empty() ? path : shownAs;
    // Pixels kept in their stored order keep the orientation that describes them.
    s_carried.KeepOrientation(s_settings.bStoredOrder);
}

void ConvertIntoEditColours(CImageBuffer& wall, const std::string& path)
{
    const std::unique_ptr<CColourTransform> transform =
        CColourTransform::Create(ReadImageMetadata(path).IccProfile(), s_carried.IccProfile());
    if (transform)
        transform->ApplyToImage(wall);
}
