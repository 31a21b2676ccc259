// quorrel-cli resize: the size panel's scaled redraw of a whole image.

#include "CliCommands.h"
#include "CliImages.h"
#include "CliNumbers.h"
#include "CliOptions.h"
#include "CliReport.h"

#include "compose/ScaledDraw.h"
#include "image/files/ImageFiles.h"

// Scales one whole image to the requested size and saves it. What the arguments alone can decide
// is settled first, then the input is loaded, then the memory is checked, and only after that is
// the result allocated, drawn and saved. Malformed arguments end with the usage status; a size
// over the pixel limit and a failed load, allocation or save end with the input status.
int RunResize(const std::vector<std::string>& args)
{
    CCliOptions options;
    std::string error;
    if (!options.Parse(args, {{"in", false}, {"out", false}, {"size", false}, {"format", false}}, error))
        return Fail(kExitUsage, error);
    const std::string missing = options.FirstMissing({"in", "out", "size"});
    if (!missing.empty())
        return Fail(kExitUsage, "resize needs " + missing);
    const std::string& out = options.Value("out");
    std::string outType;
    if (!ChooseOutputType(options, out, outType, error))
        return Fail(kExitUsage, error);
    std::vector<int32_t> size;
    if (!ParseInt32List(options.Value("size"), 2, size))
        return Fail(kExitUsage, "--size needs two numbers W,H, not '" + options.Value("size") + "'");
    // Two negative sides would give a positive product, so the pixel limit below cannot catch
    // them: -2 x -3 is 6.
    if (size[0] < 1 || size[1] < 1)
        return Fail(kExitUsage, "--size " + options.Value("size") + ": width and height must be at least 1");
    // Widened before multiplying: 65536 x 65536 is 4294967296, which does not fit in 32 bits but
    // is compared in full here and refused.
    if (int64_t(size[0]) * size[1] > kMaxImagePixels)
        return Fail(kExitInput,
                    "--size " + options.Value("size") + " is too large (at most 268435456 pixels)");
    if (!CheckOutputType(out, outType))
        return kExitInput;

    std::unique_ptr<CImageBuffer> in = LoadInput(options.Value("in"), "input image");
    if (!in)
        return kExitInput;
    CarryMetadataFrom(options.Value("in"));
    // The result and the encoder's copy of it.
    const CMemoryRoom room = CheckMemoryRoom(ImageBytes(size[0], size[1], 2));
    if (!room.Fits())
        return Fail(kExitInput, "no room for a " + std::to_string(size[0]) + " x " + std::to_string(size[1]) +
                                    " image: " + MemoryText(room));
    std::unique_ptr<CImageBuffer> result = CImageBuffer::CreateBlankImage(size[0], size[1]);
    if (!result)
        return Fail(kExitInput, "not enough memory for a " + std::to_string(size[0]) + " x " +
                                    std::to_string(size[1]) + " image");
    DrawScaledFrom(*result, *in, 0, 0, size[0], size[1], 0, 0, in->GetWidth(), in->GetHeight());
    return SaveOutput(*result, out, outType) ? kExitOk : kExitInput;
}
