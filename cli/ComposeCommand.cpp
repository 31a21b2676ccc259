// quorrel-cli compose: the whole composite or the fill composite of one click,
// with the editor's engine calls and the editor's selection variants.

#include "CliCommands.h"
#include "CliImages.h"
#include "CliNumbers.h"
#include "CliOptions.h"
#include "CliReport.h"

#include "compose/ColorRange.h"
#include "compose/FloodFill.h"
#include "compose/RegionCompose.h"
#include "image/PixelRegion.h"

#include <optional>

namespace {

// The editor's start values of the three tolerance boxes.
constexpr int32_t kDefaultTolerance = 48;

struct CComposeRequest {
    bool bFill = false;
    std::string strEdit, strApplied, strWall, strOut, strOutType;
    CPoint ptAt;
    CPoint ptOffset;
    int32_t nTolerance[3] = {kDefaultTolerance, kDefaultTolerance, kDefaultTolerance}; // red, green, blue
    int32_t nBlend = 0;
    int32_t nEdge = 0;
    std::optional<CRect> rect;
    std::vector<CPoint> polygon; // empty: none
};

// The option must be present, because Value throws otherwise: FirstMissing ensures that for "at",
// a Has test for "offset". The point is written only on success.
bool ParsePoint(const CCliOptions& options, const char* name, CPoint& point, std::string& error)
{
    std::vector<int32_t> v;
    if (!ParseInt32List(options.Value(name), 2, v)) {
        error = std::string("--") + name + " needs two numbers X,Y, not '" + options.Value(name) + "'";
        return false;
    }
    point = {v[0], v[1]};
    return true;
}

bool ParseNumber(const CCliOptions& options, const char* name, int32_t& value, std::string& error)
{
    if (ParseInt32(options.Value(name), value))
        return true;
    error = std::string("--") + name + " needs a number, not '" + options.Value(name) + "'";
    return false;
}

// Usage problems, all found before any file is read.
bool ParseRequest(const std::vector<std::string>& args, CComposeRequest& request, std::string& error)
{
    CCliOptions options;
    if (!options.Parse(args,
                       {{"mode", false},
                        {"edit", false},
                        {"wall", false},
                        {"out", false},
                        {"at", false},
                        {"applied", false},
                        {"tolerance", false},
                        {"blend", false},
                        {"edge", false},
                        {"offset", false},
                        {"rect", false},
                        {"polygon", false},
                        {"format", false}},
                       error))
        return false;
    const std::string missing = options.FirstMissing({"mode", "edit", "wall", "out", "at"});
    if (!missing.empty()) {
        error = "compose needs " + missing;
        return false;
    }
    const std::string& mode = options.Value("mode");
    if (mode != "whole" && mode != "fill") {
        error = "--mode must be whole or fill, not '" + mode + "'";
        return false;
    }
    request.bFill = mode == "fill";
    request.strEdit = options.Value("edit");
    request.strWall = options.Value("wall");
    request.strOut = options.Value("out");
    if (!ChooseOutputType(options, request.strOut, request.strOutType, error))
        return false;
    request.strApplied = options.Has("applied") ? options.Value("applied") : std::string();
    if (!ParsePoint(options, "at", request.ptAt, error))
        return false;
    if (options.Has("offset") && !ParsePoint(options, "offset", request.ptOffset, error))
        return false;
    if (options.Has("tolerance")) {
        // One number is the tolerance of all three channels.
        std::vector<int32_t> v;
        int32_t nAll = 0;
        if (ParseInt32(options.Value("tolerance"), nAll))
            v.assign(3, nAll);
        else if (!ParseInt32List(options.Value("tolerance"), 3, v)) {
            error = "--tolerance needs three numbers R,G,B or one for all three, not '" +
                    options.Value("tolerance") + "'";
            return false;
        }
        std::copy(v.begin(), v.end(), request.nTolerance);
    }
    if (options.Has("blend") && !ParseNumber(options, "blend", request.nBlend, error))
        return false;
    if (options.Has("edge") && !ParseNumber(options, "edge", request.nEdge, error))
        return false;
    if (options.Has("rect") && options.Has("polygon")) {
        error = "--rect and --polygon cannot be used together";
        return false;
    }
    if (options.Has("rect")) {
        std::vector<int32_t> v;
        if (!ParseInt32List(options.Value("rect"), 4, v)) {
            error = "--rect needs four numbers L,T,R,B, not '" + options.Value("rect") + "'";
            return false;
        }
        if (v[0] >= v[2] || v[1] >= v[3]) {
            error = "--rect " + options.Value("rect") +
                    " is empty: left must be below right and top below bottom";
            return false;
        }
        request.rect = CRect{v[0], v[1], v[2], v[3]};
    }
    if (options.Has("polygon")) {
        std::vector<int32_t> v;
        if (!ParseInt32List(options.Value("polygon"), 0, v) || v.size() % 2 != 0) {
            error =
                "--polygon needs pairs of numbers X1,Y1,X2,Y2,..., not '" + options.Value("polygon") + "'";
            return false;
        }
        for (size_t i = 0; i < v.size(); i += 2)
            request.polygon.push_back({v[i], v[i + 1]});
    }
    return true;
}

// The engine call of one left press, through the variant the editor picks for
// its selection state. applied may be edit itself: the clicked colour is read
// before anything is written.
bool RunEngine(const CComposeRequest& r, CImageBuffer& edit, const CImageBuffer& applied,
               const CImageBuffer& wallLayer)
{
    // The reference colour comes from applied, not from edit, and is read before the engine call
    // that changes edit. ptAt must already be checked, which RunCompose does after loading.
    const int32_t red = applied.GetRed(r.ptAt.x, r.ptAt.y);
    const int32_t green = applied.GetGreen(r.ptAt.x, r.ptAt.y);
    const int32_t blue = applied.GetBlue(r.ptAt.x, r.ptAt.y);
    const int32_t tr = r.nTolerance[0], tg = r.nTolerance[1], tb = r.nTolerance[2];
    // The fill variants also take the clicked point, because they grow from it; the colour range
    // variants need only the colour found there. Arguments must stay in step across all six calls,
    // since the neighbouring integers would swap without a compiler error.
    if (r.rect) {
        return r.bFill ? ComposeFloodFillInRect(edit, applied, wallLayer, r.ptAt.x, r.ptAt.y, red, green,
                                                blue, tr, tg, tb, r.nBlend, r.nEdge, *r.rect)
                       : ComposeColorRangeInRect(edit, applied, wallLayer, red, green, blue, tr, tg, tb,
                                                 r.nBlend, r.nEdge, *r.rect);
    }
    if (!r.polygon.empty()) {
        // The region is built for the edit image's width and height, so it can only be made once
        // that image is loaded.
        const CPixelRegion region = CPixelRegion::FromPolygon(r.polygon.data(), int32_t(r.polygon.size()),
                                                              edit.GetWidth(), edit.GetHeight());
        return r.bFill ? ComposeFloodFillInRegion(edit, applied, wallLayer, r.ptAt.x, r.ptAt.y, red, green,
                                                  blue, tr, tg, tb, r.nBlend, r.nEdge, region)
                       : ComposeColorRangeInRegion(edit, applied, wallLayer, red, green, blue, tr, tg, tb,
                                                   r.nBlend, r.nEdge, region);
    }
    return r.bFill
               ? ComposeFloodFill(edit, applied, wallLayer, r.ptAt.x, r.ptAt.y, red, green, blue, tr, tg, tb,
                                  r.nBlend, r.nEdge)
               : ComposeColorRange(edit, applied, wallLayer, red, green, blue, tr, tg, tb, r.nBlend, r.nEdge);
}

} // namespace

int RunCompose(const std::vector<std::string>& args)
{
    CComposeRequest request;
    std::string error;
    if (!ParseRequest(args, request, error))
        return Fail(kExitUsage, error);
    if (!CheckOutputType(request.strOut, request.strOutType))
        return kExitInput;

    std::unique_ptr<CImageBuffer> edit, applied, wall;
    // Without an applied file the edit image is its own reference: every engine
    // call settles what it reads of other pixels before it writes, or reads
    // them from a copy of its own, so no copy is made here.
    if (!LoadInputs(request.strEdit, request.strApplied, true, request.strWall, edit, applied, wall, false))
        return kExitInput;
    if (request.ptAt.x < 0 || request.ptAt.y < 0 || request.ptAt.x >= edit->GetWidth() ||
        request.ptAt.y >= edit->GetHeight())
        return Fail(kExitInput, "--at " + std::to_string(request.ptAt.x) + "," +
                                    std::to_string(request.ptAt.y) + " lies outside the edit image (" +
                                    SizeText(*edit) + ")");
    // A wall of the edit image's size at offset 0 is its own layer, as in the
    // editor; otherwise the layer replaces it.
    if (!WallIsItsOwnLayer(*edit, *wall, request.ptOffset)) {
        wall = MakeWallLayer(*edit, wall.get(), request.ptOffset);
        if (!wall)
            return Fail(kExitInput, "not enough memory");
    }
    if (!RunEngine(request, *edit, applied ? *applied : *edit, *wall))
        return Fail(kExitInput, "not enough memory");
    // The save needs the edit image alone: the others go (large ones on a
    // thread of their own) while it is encoded.
    applied.reset();
    wall.reset();
    return SaveOutput(*edit, request.strOut, request.strOutType) ? kExitOk : kExitInput;
}
