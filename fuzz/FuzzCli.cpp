// libFuzzer: quorrel-cli's commands on argument lists built from the input,
// over small images made once in a folder of their own.
#include "CliCommands.h"
#include "image/files/ImageFiles.h"
#include "image/files/MemoryAdmission.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

// The tool's one line of failure, unprinted: only crashes count here.
int Fail(int status, const std::string&)
{
    // Stands in for the definition in main.cpp, which is not linked here; the commands still get
    // their status back and stop at the same points.
    return status;
}

namespace {

// Fills an image with pseudo-random bytes that depend only on the seed, so each start writes the
// same pixels. The name is relative, so the working folder must be set first.
void WriteImage(const char* name, int w, int h, uint32_t seed)
{
    auto image = CImageBuffer::CreateBlankImage(w, h);
    for (size_t i = 0; i < image->GetByteCount(); ++i) {
        seed = seed * 1103515245u + 12345u;
        // Takes bits 16 to 23, since the lowest bits of such a generator repeat after very few
        // steps.
        image->GetBits()[i] = static_cast<uint8_t>(seed >> 16);
    }
    SaveToFile(*image, name, MimeTypeForFileName(name), 80);
}

const char* const kFiles[] = {"edit.png", "wall.bmp", "applied.png", "brush.png", "small.gif", "missing.png"};
const char* const kOutputs[] = {"out.png",  "out.bmp", "out.jpg", "out.gif",
                                "out.tiff", "out.tif", "out",     "-"};
const char* const kOptions[] = {"--mode",      "--edit",  "--wall",   "--out",         "--at",   "--applied",
                                "--tolerance", "--blend", "--edge",   "--offset",      "--rect", "--polygon",
                                "--source",    "--brush", "--path",   "--in",          "--size", "--help",
                                "--format",    "--",      "--at=1,1", "--tolerance=9", "--out=-"};
const char* const kWords[] = {"whole", "fill", "wall", "applied", "default",
                              "",      "png",  "jpeg", "webp",    "tiff"};
// Includes both sides of paint's path limit of 16777216, the ends of the 32-bit range, and 65535,
// whose square no longer fits a signed 32-bit integer.
const int32_t kNumbers[] = {INT32_MIN, INT32_MIN + 1, -16777217, -16777216, -65536,   -1, 0, 1, 2, 3,
                            5,         16777216,      16777217,  65535,     INT32_MAX};

std::string Number(FuzzedDataProvider& input)
{
    if (input.ConsumeBool())
        return std::to_string(input.PickValueInArray(kNumbers));
    // Small numbers fall in and just around the test images, whose longest side is 15.
    return std::to_string(input.ConsumeIntegralInRange<int32_t>(-20, 40));
}

std::string Value(FuzzedDataProvider& input)
{
    switch (input.ConsumeIntegralInRange(0, 5)) {
    case 0:
        return input.PickValueInArray(kFiles);
    case 1:
        return input.PickValueInArray(kOutputs);
    case 2:
        return input.PickValueInArray(kWords);
    case 3: {
        // One to ten numbers, which covers the lists of two, three and four that the options ask
        // for, as well as polygons with even and odd counts.
        std::string list = Number(input);
        for (int n = input.ConsumeIntegralInRange(0, 9); n > 0; --n)
            list += "," + Number(input);
        return list;
    }
    case 4:
        return Number(input);
    default:
        return input.ConsumeRandomLengthString(16);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("quorrel-fuzz-cli-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    WriteImage("edit.png", 12, 9, 1);
    WriteImage("applied.png", 12, 9, 2);
    WriteImage("wall.bmp", 7, 15, 3);
    WriteImage("brush.png", 5, 4, 4);
    WriteImage("small.gif", 3, 3, 5);
    // Images that fit in a few megabytes only: a size near the pixel limit is
    // refused as a machine without the memory would refuse it.
    ::setenv(kAvailableMemoryVariable, "16000000", 1);
    // An input named "-" reads standard input and OUT "-" writes standard
    // output: an empty input, and output that goes nowhere.
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::close(null);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const int command = input.ConsumeIntegralInRange(0, 2);
    std::vector<std::string> args;
    // Stops when the input is used up: the provider then returns the lowest choice each time and
    // would only pad the list with "edit.png". Options and values are drawn independently, so
    // repeated options and missing values occur too.
    for (int n = input.ConsumeIntegralInRange(0, 24); n > 0 && input.remaining_bytes() > 0; --n)
        args.push_back(input.ConsumeBool() ? std::string(input.PickValueInArray(kOptions)) : Value(input));
    // The returned status is ignored, since a refused argument list is a normal outcome.
    switch (command) {
    case 0:
        RunCompose(args);
        break;
    case 1:
        RunPaint(args);
        break;
    default:
        RunResize(args);
        break;
    }
    return 0;
}
