// WebP, HEIC, AVIF, JPEG XL and TGA through the file layer's own decoders,
// with fixtures made in the test by Debian's encoders (cwebp, heif-enc, cjxl,
// ImageMagick's convert), and WebP written by our encoder.

#include "ChildProcess.h"
#include "TempFolder.h"

#include "image/files/ImageFiles.h"
#include "image/files/MemoryAdmission.h"

#include <QImage>
#include <QImageWriter>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include <malloc.h>

namespace {

constexpr int kWidth = 37;
constexpr int kHeight = 23;

// Smooth gradients with a few hard edges: what lossy codecs keep well enough
// to be compared, and lossless ones must keep exactly.
std::unique_ptr<CImageBuffer> MakePattern()
{
    auto image = CImageBuffer::CreateBlankImage(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* p = image->GetRow(y) + x * 4;
            p[0] = uint8_t(40 + x * 5);
            p[1] = uint8_t(30 + y * 9);
            p[2] = x > 20 && y > 10 ? 220 : uint8_t(100 + (x + y) * 2);
        }
    return image;
}

bool HasProgram(const char* pszName)
{
    const std::string command = std::string("command -v ") + pszName + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

struct CDifference {
    int nMax = 0;
    double dMean = 0;
};

CDifference Compare(const CImageBuffer& a, const CImageBuffer& b)
{
    CDifference d;
    int64_t sum = 0;
    for (int y = 0; y < a.GetHeight(); ++y)
        for (int x = 0; x < a.GetWidth(); ++x)
            for (int c = 0; c < 3; ++c) {
                const int diff = std::abs(a.GetRow(y)[x * 4 + c] - b.GetRow(y)[x * 4 + c]);
                d.nMax = std::max(d.nMax, diff);
                sum += diff;
            }
    d.dMean = double(sum) / (3.0 * a.GetWidth() * a.GetHeight());
    return d;
}

// The decode in a child whose every allocation starts filled with fill (glibc's
// perturbation, with all allocations on the heap): pixels a decoder leaves
// unwritten would differ between two fills.
std::string DecodeWithFill(const std::string& path, int nPerturb)
{
    return RunInChild([&](std::string& report) {
               mallopt(M_MMAP_THRESHOLD, 32 << 20);
               mallopt(M_PERTURB, nPerturb);
               ELoadError error = ELoadError::None;
               std::unique_ptr<CImageBuffer> image = LoadImageFile(path, &error);
               report = std::to_string(int(error)) + ":";
               if (image && !image->IsEmpty())
                   for (int y = 0; y < image->GetHeight(); ++y)
                       report.append(reinterpret_cast<const char*>(image->GetRow(y)),
                                     size_t(image->GetWidth()) * 4);
           })
        .strReport;
}

struct CFixture {
    const char* pszName;    // the file the command writes, in the folder
    const char* pszCommand; // with IN for the PNG source and OUT for the file
    int nMaxDifference;     // the codec's tolerance: 0 for lossless
    double dMeanDifference;
    // Compared with ImageMagick's own decode of the file rather than the
    // pattern (where the encoder drops precision of its own).
    bool bAgainstConvert = false;
    // The alpha every pixel is stored with: the pattern mixed with black by it.
    int nAlpha = 255;
};

class FormatDecode : public ::testing::Test {
  protected:
    void SetUp() override
    {
        m_pPattern = MakePattern();
        ASSERT_EQ(SaveToFile(*m_pPattern, m_folder.Path("in.png"), "image/png", 80), ESaveError::None);
    }

    // Runs the fixture's command; false when its program is missing.
    bool Make(const CFixture& fixture)
    {
        const std::string command = fixture.pszCommand;
        const std::string program = command.substr(0, command.find(' '));
        if (!HasProgram(program.c_str()))
            return false;
        std::string line = "cd '" + m_folder.Root().string() + "' && ";
        for (size_t i = 0; i < command.size(); ++i) {
            if (command.compare(i, 2, "IN") == 0) {
                line += "in.png";
                ++i;
            } else if (command.compare(i, 3, "OUT") == 0) {
                line += fixture.pszName;
                i += 2;
            } else {
                line += command[i];
            }
        }
        line += " >/dev/null 2>&1";
        EXPECT_EQ(std::system(line.c_str()), 0) << line;
        return true;
    }

    CTempFolder m_folder;
    std::unique_ptr<CImageBuffer> m_pPattern;
};

// Every fixture decodes as its encoder's tolerance allows, tells its cost
// before decoding, decodes to the same pixels whatever memory held before, and
// a file cut short is refused.
TEST_F(FormatDecode, EachFormatDecodesWithinItsTolerance)
{
    // ImageMagick writes TGA rows in its own order and states the origin it is
    // told: flipping the pixels and naming the matching origin stores the
    // rows from each of the four corners.
    const CFixture fixtures[] = {
        {"lossless.webp", "cwebp -quiet -lossless IN -o OUT", 0, 0},
        {"lossy.webp", "cwebp -quiet -q 90 IN -o OUT", 40, 3},
        {"lossless.jxl", "cjxl -d 0 IN OUT", 0, 0},
        {"lossy.jxl", "cjxl -d 1 IN OUT", 40, 3},
        {"lossless.heic", "heif-enc -L -p chroma=444 IN -o OUT", 3, 1},
        {"lossy.heic", "heif-enc -q 90 IN -o OUT", 60, 4},
        // heif-enc 1.15 with Debian's AV1 encoder stops on an assertion for 4:2:0 and 4:4:4; 4:2:2 works.
        {"lossy.avif", "heif-enc -A -q 90 -p chroma=422 IN -o OUT", 60, 4},
        {"top-left.tga", "convert IN -orient TopLeft OUT", 0, 0},
        {"bottom-left.tga", "convert IN -flip -orient BottomLeft OUT", 0, 0},
        {"top-right.tga", "convert IN -flop -orient TopRight OUT", 0, 0},
        {"bottom-right.tga", "convert IN -rotate 180 -orient BottomRight OUT", 0, 0},
        {"rle.tga", "convert IN -flip -orient BottomLeft -compress RLE OUT", 0, 0},
        {"alpha32.tga", "convert IN -orient TopLeft -alpha set -channel A -evaluate set 100% +channel OUT", 0,
         0},
        {"rle32.tga", "convert IN -orient TopLeft -alpha set -compress RLE OUT", 0, 0},
        // Five bits a channel: ImageMagick widens them to eight bits its own way.
        {"sixteen.tga", "convert IN -orient TopLeft -depth 5 OUT", 1, 1, true},
        // PSD: the flattened composite after ImageMagick's one layer.
        {"rle.psd", "convert IN OUT", 0, 0},
        {"raw.psd", "convert IN -compress None OUT", 0, 0},
        {"sixteen.psd", "convert IN -depth 16 OUT", 0, 0},
        {"grey.psd", "convert IN -type Grayscale OUT", 0, 0, true},
        {"alpha.psd", "convert IN -alpha set -channel A -evaluate set 50% +channel OUT", 0, 0, false, 128},
    };
    int nMade = 0;
    for (const CFixture& fixture : fixtures) {
        SCOPED_TRACE(fixture.pszName);
        if (!Make(fixture))
            continue;
        ++nMade;
        const std::string path = m_folder.Path(fixture.pszName);
        ELoadError error = ELoadError::NotFound;
        const std::unique_ptr<CImageBuffer> image = LoadImageFile(path, &error);
        ASSERT_EQ(error, ELoadError::None);
        ASSERT_EQ(image->GetWidth(), kWidth);
        ASSERT_EQ(image->GetHeight(), kHeight);
        std::unique_ptr<CImageBuffer> reference;
        if (fixture.bAgainstConvert) {
            const std::string command = "convert '" + path + "[0]' '" + path + ".png'";
            ASSERT_EQ(std::system(command.c_str()), 0);
            reference = LoadImageFile(path + ".png");
            ASSERT_EQ(reference->GetWidth(), kWidth);
        }
        if (fixture.nAlpha != 255) {
            reference = CImageBuffer::CreateCopy(*m_pPattern);
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth * 4; ++x)
                    if (x % 4 != 3)
                        reference->GetRow(y)[x] =
                            uint8_t((reference->GetRow(y)[x] * fixture.nAlpha + 127) / 255);
        }
        const CDifference d = Compare(*image, reference ? *reference : *m_pPattern);
        EXPECT_LE(d.nMax, fixture.nMaxDifference);
        EXPECT_LE(d.dMean, fixture.dMeanDifference);

        const std::optional<CDecodeCost> cost = PeekDecodeCost(path);
        ASSERT_TRUE(cost);
        EXPECT_EQ(cost->nPixels, int64_t(kWidth) * kHeight);
        EXPECT_GE(cost->nDecoderBytes, int64_t(kWidth) * kHeight * 4);

        const std::string zeroFilled = DecodeWithFill(path, 0xFF);
        EXPECT_EQ(zeroFilled.substr(0, 2), "0:");
        EXPECT_EQ(zeroFilled, DecodeWithFill(path, 0x01))
            << "a pixel depends on memory the decoder never wrote";

        // Cut short: refused with a reason, as a damaged file of any format.
        const std::string bytes = ReadFileBytes(path);
        for (const size_t kept : {bytes.size() * 3 / 5, size_t(40), size_t(12)}) {
            const std::string cut = m_folder.Path(std::string("cut-") + fixture.pszName);
            WriteFileBytes(cut, bytes.substr(0, kept));
            const std::unique_ptr<CImageBuffer> damaged = LoadImageFile(cut, &error);
            EXPECT_TRUE(damaged && damaged->IsEmpty()) << kept;
            EXPECT_NE(error, ELoadError::None) << kept;
            EXPECT_EQ(DecodeWithFill(cut, 0xFF), DecodeWithFill(cut, 0x01)) << kept;
        }
    }
    if (nMade < int(std::size(fixtures)))
        GTEST_SKIP() << "only " << nMade << " of the fixtures could be made: the encoders are missing "
                     << "(./quorrel.sh test installs webp, libjxl-tools, libheif-examples and imagemagick)";
}

// The same pixels by their file name or, for TGA, by the footer of TGA 2.0
// alone (standard input has no name).
TEST_F(FormatDecode, TgaIsKnownByItsNameOrItsFooter)
{
    // A 2 x 2 bottom-up 24-bit file, then the same with the footer under another name.
    std::string tga("\0\0\2\0\0\0\0\0\0\0\0\0\2\0\2\0\30\0", 18);
    tga += std::string("\x10\x20\x30\x40\x50\x60\x70\x80\x90\xA0\xB0\xC0", 12);
    WriteFileBytes(m_folder.Path("plain.tga"), tga);
    WriteFileBytes(m_folder.Path("plain.bin"), tga);
    const std::string footer = std::string(8, '\0') + std::string("TRUEVISION-XFILE.\0", 18);
    WriteFileBytes(m_folder.Path("footer.bin"), tga + footer);
    ELoadError error = ELoadError::None;
    const auto named = LoadImageFile(m_folder.Path("plain.tga"), &error);
    ASSERT_EQ(error, ELoadError::None);
    // The first stored row is the bottom one.
    EXPECT_EQ(named->GetBlue(0, 1), 0x10);
    EXPECT_EQ(named->GetRed(1, 1), 0x60);
    EXPECT_EQ(named->GetBlue(0, 0), 0x70);
    EXPECT_EQ(named->GetRed(1, 0), 0xC0);
    const auto byFooter = LoadImageFile(m_folder.Path("footer.bin"), &error);
    ASSERT_EQ(error, ELoadError::None);
    EXPECT_EQ(Compare(*byFooter, *named).nMax, 0);
    EXPECT_TRUE(LoadImageFile(m_folder.Path("plain.bin"), &error)->IsEmpty());
    EXPECT_EQ(error, ELoadError::NotAnImage);
}

TEST_F(FormatDecode, HostileTgaHeadersAreRefused)
{
    const std::string footer = std::string(8, '\0') + std::string("TRUEVISION-XFILE.\0", 18);
    const struct {
        const char* pszWhat;
        std::string bytes;
        ELoadError eError;
    } cases[] = {
        // 65535 x 65535 declared: over the pixel limit before anything is allocated.
        {"huge", std::string("\0\0\2\0\0\0\0\0\0\0\0\0\xFF\xFF\xFF\xFF\30\0", 18), ELoadError::TooLarge},
        // An index beyond a two-entry map.
        {"index",
         std::string("\0\1\1\0\0\2\0\30\0\0\0\0\1\0\1\0\10\0", 18) + std::string("\0\0\0\1\1\1\5", 7),
         ELoadError::NotAnImage},
        // A run-length packet of 128 pixels in a 2-pixel file, then nothing: clipped, not overrun.
        {"run", std::string("\0\0\12\0\0\0\0\0\0\0\0\0\2\0\1\0\30\0", 18) + std::string("\xFF\1\2\3", 4),
         ELoadError::None},
        // Raw packets that end before the picture.
        {"short", std::string("\0\0\12\0\0\0\0\0\0\0\0\0\4\0\4\0\30\0", 18) + std::string("\x7F\1\2\3", 4),
         ELoadError::NotAnImage},
        // A depth the type does not have.
        {"depth", std::string("\0\0\3\0\0\0\0\0\0\0\0\0\2\0\2\0\30\0", 18) + std::string(12, '\1'),
         ELoadError::NotAnImage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        const std::string path = m_folder.Path(std::string(c.pszWhat) + ".tga");
        WriteFileBytes(path, c.bytes + footer);
        ELoadError error = ELoadError::NotFound;
        const auto image = LoadImageFile(path, &error);
        EXPECT_EQ(error, c.eError);
        EXPECT_EQ(image->IsEmpty(), c.eError != ELoadError::None);
        if (c.eError == ELoadError::TooLarge) {
            EXPECT_FALSE(PeekDecodeCost(path));
        }
    }
}

// Every pattern of the open dialogs' filter names files that open (those not
// made here are the fixtures above: .webp .avif .heic .jxl .tga .psd).
TEST_F(FormatDecode, EveryExtensionTheOpenDialogListsOpens)
{
    const struct {
        const char* pszName;
        const char* pszMimeType;
    } written[] = {
        {"a.bmp", "image/bmp"}, {"a.jpg", "image/jpeg"}, {"a.jpeg", "image/jpeg"}, {"a.png", "image/png"},
        {"a.gif", "image/gif"}, {"a.tif", "image/tiff"}, {"a.tiff", "image/tiff"}, {"a.webp", "image/webp"},
    };
    for (const auto& w : written)
        ASSERT_EQ(SaveToFile(*m_pPattern, m_folder.Path(w.pszName), w.pszMimeType, 80), ESaveError::None);
    QImageWriter icon(QString::fromStdString(m_folder.Path("a.ico")), "ico");
    ASSERT_TRUE(icon.write(QImage(16, 16, QImage::Format_RGB32)));
    std::vector<std::string> names = {"a.ico"};
    for (const auto& w : written)
        names.push_back(w.pszName);
    // .heif is HEIC's other name.
    const CFixture heif = {"a.heif", "heif-enc -q 90 IN -o a.heic && mv a.heic OUT", 0, 0};
    if (Make(heif))
        names.push_back("a.heif");
    for (const std::string& name : names) {
        ELoadError error = ELoadError::NotFound;
        const auto image = LoadImageFile(m_folder.Path(name), &error);
        EXPECT_EQ(error, ELoadError::None) << name;
        EXPECT_FALSE(image->IsEmpty()) << name;
    }
}

TEST_F(FormatDecode, HostilePsdFilesAreRefused)
{
    // The header of a 2 x 1 RGB file at 8 bits, then empty sections.
    const auto header = [](uint32_t width, uint32_t height, uint16_t depth, uint16_t mode) {
        std::string h("8BPS\0\1\0\0\0\0\0\0\0\3", 14);
        for (uint32_t v : {height, width})
            for (int shift = 24; shift >= 0; shift -= 8)
                h += char(v >> shift);
        h += char(depth >> 8);
        h += char(depth);
        h += char(mode >> 8);
        h += char(mode);
        return h + std::string(12, '\0');
    };
    const struct {
        const char* pszWhat;
        std::string bytes;
        ELoadError eError;
    } cases[] = {
        {"raw", header(2, 1, 8, 3) + std::string("\0\0", 2) + "\x10\x20\x30\x40\x50\x60", ELoadError::None},
        {"huge", header(30000, 30000, 8, 3) + std::string("\0\0", 2), ELoadError::TooLarge},
        {"cmyk", header(2, 1, 8, 4) + std::string("\0\0", 2) + std::string(8, '\1'), ELoadError::NotAnImage},
        {"zip", header(2, 1, 8, 3) + std::string("\0\2", 2) + std::string(6, '\1'), ELoadError::NotAnImage},
        // PackBits that would run past the row: a run of 100 in a 2-pixel row.
        {"run", header(2, 1, 8, 3) + std::string("\0\1\0\2\0\2\0\2\x9D\1\x9D\1\x9D\1", 14),
         ELoadError::NotAnImage},
        // A row length table that points past the end.
        {"table", header(2, 1, 8, 3) + std::string("\0\1\xFF\xFF\0\2\0\2\1\1", 10), ELoadError::NotAnImage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        const std::string path = m_folder.Path(std::string(c.pszWhat) + ".psd");
        WriteFileBytes(path, c.bytes);
        ELoadError error = ELoadError::NotFound;
        const auto image = LoadImageFile(path, &error);
        EXPECT_EQ(error, c.eError);
        EXPECT_EQ(image->IsEmpty(), c.eError != ELoadError::None);
        if (c.eError == ELoadError::None) {
            EXPECT_EQ(image->GetRed(0, 0), 0x10);
            EXPECT_EQ(image->GetRed(1, 0), 0x20);
            EXPECT_EQ(image->GetGreen(0, 0), 0x30);
            EXPECT_EQ(image->GetBlue(1, 0), 0x60);
        }
    }
}

// Our WebP encoder: lossless gives the pixels back exactly, lossy at the
// editor's quality within the codec's tolerance, in a smaller file; Debian's
// dwebp reads both.
TEST_F(FormatDecode, WebpIsWrittenLosslessAndLossy)
{
    ASSERT_TRUE(HasEncoder("image/webp"));
    const std::string lossless = m_folder.Path("ours-lossless.webp");
    const std::string lossy = m_folder.Path("ours-lossy.webp");
    ASSERT_EQ(SaveToFile(*m_pPattern, lossless, "image/webp", kLosslessQuality), ESaveError::None);
    ASSERT_EQ(SaveToFile(*m_pPattern, lossy, MimeTypeForFileName(lossy), 80), ESaveError::None);
    ELoadError error = ELoadError::None;
    const auto exact = LoadImageFile(lossless, &error);
    ASSERT_EQ(error, ELoadError::None);
    EXPECT_EQ(Compare(*exact, *m_pPattern).nMax, 0);
    const auto close = LoadImageFile(lossy, &error);
    ASSERT_EQ(error, ELoadError::None);
    const CDifference d = Compare(*close, *m_pPattern);
    EXPECT_GT(d.nMax, 0);
    EXPECT_LE(d.dMean, 4);
    EXPECT_NE(ReadFileBytes(lossy), ReadFileBytes(lossless));
    if (HasProgram("dwebp")) {
        for (const std::string& file : {lossless, lossy}) {
            const std::string command = "dwebp -quiet '" + file + "' -o '" + file + ".png'";
            EXPECT_EQ(std::system(command.c_str()), 0) << file;
        }
    }
    // Beyond WebP's 16383-pixel sides.
    auto wide = CImageBuffer::CreateBlankImage(16384, 1);
    EXPECT_EQ(SaveToFile(*wide, m_folder.Path("wide.webp"), "image/webp", 80), ESaveError::TooLargeForFormat);
}

} // namespace
