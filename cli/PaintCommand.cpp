// quorrel-cli paint: one brush gesture, as the editor's two painting sub-modes
// handle it: a stamp at the press, a stroke for each move to another point, and
// nothing at the release.

#include "CliCommands.h"
#include "CliImages.h"
#include "CliNumbers.h"
#include "CliOptions.h"
#include "CliReport.h"

#include "compose/Brush.h"
#include "image/files/ImageFiles.h"

namespace {

// The default brush and the size limit of a user brush, as in the editor.
constexpr int kDefaultBrushResource = 145;
constexpr int32_t kMaxBrushSide = 512;
// Path points lie within this distance of the origin, so that brush positions and
// stroke lengths stay far from the 32-bit limits (no image is near that large).
// The usage text states it.
constexpr int32_t kMaxPathCoordinate = 1 << 24;

// Compared as they are: no negation or std::abs, which overflow at INT_MIN.
bool WithinPathLimit(int32_t coordinate)
{
    return coordinate >= -kMaxPathCoordinate && coordinate <= kMaxPathCoordinate;
}

struct CPaintRequest {
    std::string strEdit, strApplied, strWall, strOut, strOutType, strBrush = "default";
    bool bWallSource = false;
    CPoint ptOffset;
    std::vector<CPoint> path;
};

bool ParseRequest(const std::vector<std::string>& args, CPaintRequest& request, std::string& error)
{
    CCliOptions options;
    if (!options.Parse(args,
                       {{"edit", false},
                        {"out", false},
                        {"source", false},
                        {"wall", false},
                        {"applied", false},
                        {"offset", false},
                        {"brush", false},
                        {"path", true},
                        {"format", false}},
                       error))
        return false;
    const std::string missing = options.FirstMissing({"edit", "out", "source", "path"});
    if (!missing.empty()) {
        error = "paint needs " + missing;
        return false;
    }
    const std::string& source = options.Value("source");
    if (source != "wall" && source != "applied") {
        error = "--source must be wall or applied, not '" + source + "'";
        return false;
    }
    request.bWallSource = source == "wall";
    if (request.bWallSource && !options.Has("wall")) {
        error = "--source wall needs --wall";
        return false;
    }
    request.strEdit = options.Value("edit");
    request.strOut = options.Value("out");
    if (!ChooseOutputType(options, request.strOut, request.strOutType, error))
        return false;
    if (options.Has("wall"))
        request.strWall = options.Value("wall");
    if (options.Has("applied"))
        request.strApplied = options.Value("applied");
    if (options.Has("brush"))
        request.strBrush = options.Value("brush");
    if (options.Has("offset")) {
        std::vector<int32_t> v;
        if (!ParseInt32List(options.Value("offset"), 2, v)) {
            error = "--offset needs two numbers X,Y, not '" + options.Value("offset") + "'";
            return false;
        }
        request.ptOffset = {v[0], v[1]};
    }
    for (const std::string& text : options.Values("path")) {
        std::vector<int32_t> v;
        if (!ParseInt32List(text, 2, v)) {
            error = "--path needs points X,Y, not '" + text + "'";
            return false;
        }
        if (!WithinPathLimit(v[0]) || !WithinPathLimit(v[1])) {
            error = "--path point " + text + " is too far out (at most 16777216 either way)";
            return false;
        }
        request.path.push_back({v[0], v[1]});
    }
    return true;
}

std::unique_ptr<CImageBuffer> LoadBrush(const std::string& brush)
{
    if (brush == "default") {
        std::unique_ptr<CImageBuffer> mask = LoadImageResource(kDefaultBrushResource);
        if (!mask || mask->IsEmpty()) {
            Fail(kExitInput, "the built-in brush is missing from this build");
            return nullptr;
        }
        return mask;
    }
    std::unique_ptr<CImageBuffer> mask = LoadInput(brush, "brush");
    if (mask && (mask->GetWidth() > kMaxBrushSide || mask->GetHeight() > kMaxBrushSide)) {
        Fail(kExitInput,
             "the brush '" + brush + "' is " + SizeText(*mask) + "; a brush is at most 512 x 512");
        return nullptr;
    }
    return mask;
}

// The press, the moves and the release of one stroke. The brush is centred on
// each point: its upper-left pixel at the point less half its size.
void Paint(CImageBuffer& edit, const CImageBuffer& source, const CImageBuffer& brush,
           const std::vector<CPoint>& path)
{
    const int32_t halfWidth = brush.GetWidth() / 2;
    const int32_t halfHeight = brush.GetHeight() / 2;
    CPoint previous = path.front();
    StampBrush(edit, source, brush, previous.x - halfWidth, previous.y - halfHeight);
    for (size_t i = 1; i < path.size(); ++i) {
        const CPoint point = path[i];
        if (point.x == previous.x && point.y == previous.y)
            continue;
        StrokeBrush(edit, source, brush, point.x - halfWidth, point.y - halfHeight, previous.x - point.x,
                    previous.y - point.y);
        previous = point;
    }
}

} // namespace

int RunPaint(const std::vector<std::string>& args)
{
    CPaintRequest request;
    std::string error;
    if (!ParseRequest(args, request, error))
        return Fail(kExitUsage, error);
    if (!CheckOutputType(request.strOut, request.strOutType))
        return kExitInput;

    std::unique_ptr<CImageBuffer> edit, applied, wall;
    // Painting the wall reads no applied image: without --applied, none is made.
    if (!LoadInputs(request.strEdit, request.strApplied, !request.strWall.empty(), request.strWall, edit,
                    applied, wall, !request.bWallSource))
        return kExitInput;
    std::unique_ptr<CImageBuffer> brush = LoadBrush(request.strBrush);
    if (!brush)
        return kExitInput;
    // The editor ignores a press outside the edit image, and with it the whole gesture.
    const CPoint first = request.path.front();
    if (first.x < 0 || first.y < 0 || first.x >= edit->GetWidth() || first.y >= edit->GetHeight())
        return Fail(kExitInput, "the first --path point " + std::to_string(first.x) + "," +
                                    std::to_string(first.y) + " lies outside the edit image (" +
                                    SizeText(*edit) + ")");
    std::unique_ptr<CImageBuffer> wallLayer;
    if (request.bWallSource && !(wallLayer = MakeWallLayer(*edit, wall.get(), request.ptOffset)))
        return Fail(kExitInput, "not enough memory");
    Paint(*edit, request.bWallSource ? *wallLayer : *applied, *brush, request.path);
    // The save needs the edit image alone.
    applied.reset();
    wall.reset();
    wallLayer.reset();
    return SaveOutput(*edit, request.strOut, request.strOutType) ? kExitOk : kExitInput;
}
