// quorrel-cli run as a program in a temporary folder: its results against the
// engine called directly on the same files, and its errors.

#include "CliRun.h"
#include "files/HostileFiles.h"
#include "files/ImageColours.h"
#include "files/TempFolder.h"
#include "image/files/MemoryAdmission.h"

#include "compose/Brush.h"
#include "compose/ColorRange.h"
#include "compose/FloodFill.h"
#include "compose/RegionCompose.h"
#include "compose/ScaledDraw.h"
#include "image/PixelRegion.h"
#include "image/files/ImageFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

namespace {

// Packs a 0xRRGGBB colour into a 4-byte pixel with blue first: 0xC81E1E is stored as 1E, 1E, C8.
// The fourth byte keeps its value, and nothing checks x and y, so they must lie inside the image.
void SetPixel(CImageBuffer& image, int x, int y, uint32_t rgb)
{
    uint8_t* p = image.GetRow(y) + x * 4;
    p[0] = uint8_t(rgb);
    p[1] = uint8_t(rgb >> 8);
    p[2] = uint8_t(rgb >> 16);
}

// Each test gets a new fixture object, and with it its own folders and freshly drawn images. The
// pictures exist twice, in memory for calling the engine and as files for the tool; PNG and BMP
// lose no colour, so results from both sides can be compared pixel by pixel.
class Cli : public ::testing::Test {
  protected:
    // Literals in the test cases depend on this size: 40,0 is the first point past the right edge,
    // and small.png is made one column narrower to be refused.
    static constexpr int kWidth = 40;
    static constexpr int kHeight = 30;

    void SetUp() override
    {
        // Edit image: a background of two close greys, two red blobs (one
        // reachable from the other only through the background) and a stripe of
        // noise, so that tolerances, fills and selections all make a difference.
        m_pEdit = CImageBuffer::CreateBlankImage(kWidth, kHeight);
        // The greys 0x808080 and 0x8A8478 lie 10, 4 and 8 apart by channel, so a small tolerance
        // parts them and the default of 48 does not. The round blob is centred at (10, 10); the
        // square one covers columns 26 to 34 and rows 16 to 24.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                uint32_t c = (x + y) % 3 == 0 ? 0x808080 : 0x8A8478;
                // x % 4 varies the red a little: at x = 10 it adds 2 * 0x010200, giving 0xCA221E.
                if ((x - 10) * (x - 10) + (y - 10) * (y - 10) < 30 || (x > 25 && x < 35 && y > 15 && y < 25))
                    c = 0xC81E1E + uint32_t(x % 4) * 0x010200;
                // The stripe overrides the colour chosen above for row 27. The product is unsigned
                // and wraps, which gives the same scattered colours on each run.
                if (y == 27)
                    c = uint32_t(x * 2654435761u) & 0xFFFFFF;
                SetPixel(*m_pEdit, x, y, c);
            }
        Save(*m_pEdit, "edit.png");
        // The applied image differs from the edit image in its left half.
        m_pApplied = CImageBuffer::CreateCopy(*m_pEdit);
        // Columns 0 to 19 alternate between 0x808080 where x + y is odd and 0x203040 where it is
        // even. At (3, 3) this image has 0x203040 and the edit image 0x808080, so a reference
        // taken from the wrong one shows.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth / 2; ++x)
                SetPixel(*m_pApplied, x, y, (x + y) % 2 ? 0x808080 : 0x203040);
        Save(*m_pApplied, "applied.png");
        // The wall is larger than the edit image, a gradient.
        m_pWall = CImageBuffer::CreateBlankImage(50, 44);
        // Red is five times the column and green five times the row, at most 245 and 215, so each
        // stays in its byte and a layer shifted by a single pixel gives other colours.
        for (int y = 0; y < 44; ++y)
            for (int x = 0; x < 50; ++x)
                SetPixel(*m_pWall, x, y,
                         uint32_t(x * 5) << 16 | uint32_t(y * 5) << 8 | uint32_t((x * y) & 0xFF));
        Save(*m_pWall, "wall.bmp");
        // A user brush: a hard 5 x 3 block of weights, colour channels other than red irrelevant.
        m_pBrush = CImageBuffer::CreateBlankImage(5, 3);
        // The weights in red rise from 0 in the first column to 240 in the last. Green stays at
        // 255, so a tool that read the wrong channel would paint something else.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                SetPixel(*m_pBrush, x, y, uint32_t(x * 60) << 16 | 0x00FF00);
        Save(*m_pBrush, "brush.png");
        WriteFileBytes(m_folder.Path("notes.png"), "not an image");
        // A PNG signature and then nothing sensible: libpng itself complains on stderr.
        WriteFileBytes(m_folder.Path("broken.png"),
                       std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, 'z'));
        WriteFileBytes(m_folder.Path("plain-file"), "a file, not a folder");
    }

    // The format follows the name's extension. A failed ASSERT leaves only this helper, so the
    // test that called it goes on after the failure is recorded.
    void Save(const CImageBuffer& image, const std::string& name)
    {
        ASSERT_EQ(SaveToFile(image, m_folder.Path(name), MimeTypeForFileName(name), 80), ESaveError::None);
    }

    // Runs the tool in the fixture folder (see RunCli); with stdinName it reads
    // that file of the folder as its standard input.
    CRun Run(std::vector<std::string> args, const std::vector<std::string>& prefix = {},
             const std::string& stdinName = {}) const
    {
        // The captured output goes to a folder of its own, so m_folder.Entries() shows just the
        // fixture's files and what the tool leaves there. An empty stdinName stays empty, which
        // RunCli turns into /dev/null. Each run overwrites the capture files of the one before, so
        // runs must follow one another; the returned CRun holds its own copies.
        return RunCli(m_folder.Root(), m_capture.Root(), args, prefix,
                      stdinName.empty() ? std::string() : m_folder.Path(stdinName));
    }

    std::unique_ptr<CImageBuffer> Output(const std::string& name) const
    {
        // A load failure is recorded here without ending the test, so callers check the pointer
        // before they use it.
        ELoadError error = ELoadError::None;
        auto image = LoadImageFile(m_folder.Path(name), &error);
        EXPECT_EQ(error, ELoadError::None) << name;
        return image;
    }

    // The wall layer by its definition: layer (x, y) = wall (x + ox, y + oy), black beyond the wall.
    std::unique_ptr<CImageBuffer> WallLayer(int ox, int oy) const
    {
        // Built pixel by pixel from m_pWall, so that it does not lean on the tool's own way of
        // making the layer. With offset -3,4 layer pixel (3, 0) is wall pixel (0, 4), and columns
        // 0 to 2 fall left of the wall and keep the blank image's colour.
        auto layer = CImageBuffer::CreateBlankImage(kWidth, kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int wx = x + ox, wy = y + oy;
                if (wx >= 0 && wy >= 0 && wx < m_pWall->GetWidth() && wy < m_pWall->GetHeight())
                    SetPixel(*layer, x, y,
                             uint32_t(m_pWall->GetRed(wx, wy)) << 16 |
                                 uint32_t(m_pWall->GetGreen(wx, wy)) << 8 |
                                 uint32_t(m_pWall->GetBlue(wx, wy)));
            }
        return layer;
    }

    CTempFolder m_folder;
    CTempFolder m_capture;
    std::unique_ptr<CImageBuffer> m_pEdit, m_pApplied, m_pWall, m_pBrush;
};

TEST_F(Cli, HelpAndVersion)
{
    const CRun help = Run({"--help"});
    EXPECT_EQ(help.nStatus, 0);
    EXPECT_NE(
        help.strOut.find("quorrel-cli compose --mode whole|fill --edit EDIT --wall WALL --out OUT --at X,Y"),
        std::string::npos);
    EXPECT_NE(help.strOut.find("quorrel-cli paint --edit EDIT"), std::string::npos);
    EXPECT_NE(help.strOut.find("quorrel-cli resize --in IN --out OUT --size W,H"), std::string::npos);
    // The same limit is tried in ErrorsGiveTheirStatusAndMessage, where 16777216 is taken and
    // 16777217 refused.
    EXPECT_NE(help.strOut.find("Path coordinates lie within -16777216..16777216."), std::string::npos);
    EXPECT_EQ(help.strErr, "");
    const CRun version = Run({"--version"});
    EXPECT_EQ(version.nStatus, 0);
    // The version is compared with the one this test was built with, so a tool left over from a
    // build with a different version fails here.
    EXPECT_EQ(version.strOut, std::string("quorrel-cli ") + QUORREL_VERSION + "\n");
}

TEST_F(Cli, HelpPerCommandAndShortOptions)
{
    const CRun overall = Run({"-h"});
    EXPECT_EQ(overall.nStatus, 0);
    EXPECT_EQ(overall.strOut, Run({"--help"}).strOut);
    EXPECT_NE(overall.strOut.find("quorrel-cli COMMAND --help"), std::string::npos);
    // pszUsage must appear in the command's own help; pszOther, the start of another command's
    // usage, must not.
    const struct {
        const char* pszCommand;
        const char* pszUsage;
        const char* pszOther;
    } commands[] = {
        {"compose", "quorrel-cli compose --mode whole|fill", "quorrel-cli paint"},
        {"paint", "quorrel-cli paint --edit EDIT --out OUT --source wall|applied", "quorrel-cli resize"},
        {"resize", "quorrel-cli resize --in IN --out OUT --size W,H", "quorrel-cli compose"},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.pszCommand);
        for (const char* pszHelp : {"--help", "-h"}) {
            // Also after other options, whatever they hold.
            const CRun run = Run({c.pszCommand, "--edit", "missing.png", pszHelp});
            // missing.png does not exist and required options are left out, yet the status is 0:
            // help is answered before the options are checked or the files opened.
            EXPECT_EQ(run.nStatus, 0);
            EXPECT_NE(run.strOut.find(c.pszUsage), std::string::npos) << run.strOut;
            EXPECT_EQ(run.strOut.find(c.pszOther), std::string::npos) << run.strOut;
            EXPECT_NE(run.strOut.find("--format"), std::string::npos);
            EXPECT_EQ(run.strErr, "");
        }
    }
    const CRun version = Run({"-V"});
    EXPECT_EQ(version.nStatus, 0);
    EXPECT_EQ(version.strOut, std::string("quorrel-cli ") + QUORREL_VERSION + "\n");
    EXPECT_EQ(Run({"-V", "x"}).nStatus, 2);
}

// Standard input and output: every output format through a pipe gives the
// bytes the same command writes to a file of that format.
TEST_F(Cli, PipesInAndOutForEveryFormat)
{
    for (const char* pszFormat : {"png", "jpeg", "bmp", "gif", "tiff", "webp"}) {
        SCOPED_TRACE(pszFormat);
        const std::string file = std::string("resized.") + pszFormat;
        // The tool does the same work twice, once with named files and once with - for both ends,
        // so the file serves as the expected output for the pipe.
        const CRun toFile =
            Run({"resize", "--in", "edit.png", "--out", file, "--format", pszFormat, "--size", "23,17"});
        const CRun piped = Run(
            {"resize", "--in", "-", "--out", "-", "--format", pszFormat, "--size", "23,17"}, {}, "edit.png");
        EXPECT_EQ(piped.nStatus, toFile.nStatus) << piped.strErr;
        // A format whose encoder is absent still tests something: the pipe must fail with the same
        // status, name '-' in its message and send no bytes.
        if (toFile.nStatus != 0) {
            // An encoder that is missing is missing for both.
            EXPECT_NE(piped.strErr.find("cannot save '-': no encoder"), std::string::npos) << piped.strErr;
            EXPECT_EQ(piped.strOut, "");
            continue;
        }
        EXPECT_EQ(piped.strErr, "");
        ASSERT_FALSE(piped.strOut.empty());
        EXPECT_EQ(piped.strOut, ReadFileBytes(m_folder.Path(file)));
    }
    // --format also overrides OUT's extension.
    ASSERT_EQ(
        Run({"resize", "--in", "edit.png", "--out", "really-a.bmp", "--format=png", "--size", "5,5"}).nStatus,
        0);
    EXPECT_EQ(ReadFileBytes(m_folder.Path("really-a.bmp")).substr(1, 3), "PNG");

    // The engine's inputs through standard input: a composite with the edit
    // image piped in matches the one read from the file.
    const std::vector<std::string> compose = {"compose", "--mode", "whole", "--wall",   "wall.bmp", "--at",
                                              "3,3",     "--out",  "-",     "--format", "png"};
    // base is taken by value, so the shared argument list stays as it is for the next call.
    auto with = [](std::vector<std::string> base, std::initializer_list<std::string> more) {
        base.insert(base.end(), more);
        return base;
    };
    const CRun fromFile = Run(with(compose, {"--edit", "edit.png"}));
    const CRun fromPipe = Run(with(compose, {"--edit", "-"}), {}, "edit.png");
    ASSERT_EQ(fromFile.nStatus, 0) << fromFile.strErr;
    ASSERT_EQ(fromPipe.nStatus, 0) << fromPipe.strErr;
    EXPECT_EQ(fromPipe.strOut, fromFile.strOut);
    // Both runs ask for BMP on standard output, so the comparison needs no output file; BM are the
    // first two bytes of that format.
    const CRun wallPiped = Run({"paint", "--edit", "edit.png", "--source", "wall", "--wall", "-", "--path",
                                "5,5", "9,9", "--out", "-", "--format", "bmp"},
                               {}, "wall.bmp");
    const CRun wallFile = Run({"paint", "--edit", "edit.png", "--source", "wall", "--wall", "wall.bmp",
                               "--path", "5,5", "9,9", "--out", "-", "--format", "bmp"});
    ASSERT_EQ(wallPiped.nStatus, 0) << wallPiped.strErr;
    EXPECT_EQ(wallPiped.strOut, wallFile.strOut);
    EXPECT_EQ(wallPiped.strOut.substr(0, 2), "BM");
    // Standard input serves one input only.
    const CRun twice = Run(with(compose, {"--edit", "-", "--applied", "-"}), {}, "edit.png");
    // Status 1, not 2: the arguments are well formed, but the second image cannot be read. The
    // edit image has the first claim on standard input, so the message names the applied image.
    EXPECT_EQ(twice.nStatus, 1);
    EXPECT_EQ(
        twice.strErr,
        "quorrel-cli: cannot read applied image '-': standard input is read once: only one input may be -\n");
    EXPECT_EQ(twice.strOut, "");
}

// The conventions in today's commands: --opt=value, "--" before a value that
// starts with "--", one tolerance for all three channels.
TEST_F(Cli, OptionConventionsGiveTheSameResults)
{
    // A file name that starts with dashes, which the tool would take for an option unless it
    // follows -- or is attached with =.
    ASSERT_EQ(SaveToFile(*m_pWall, m_folder.Path("--wall.bmp"), "image/bmp", 80), ESaveError::None);
    const CRun reference = Run({"compose", "--mode", "whole", "--edit", "edit.png", "--wall", "wall.bmp",
                                "--out", "a.png", "--at", "3,3", "--tolerance", "40,40,40"});
    ASSERT_EQ(reference.nStatus, 0) << reference.strErr;
    const CRun conventions = Run({"compose", "--mode=whole", "--edit=edit.png", "--tolerance", "40",
                                  "--at=3,3", "--out", "b.png", "--wall", "--", "--wall.bmp"});
    ASSERT_EQ(conventions.nStatus, 0) << conventions.strErr;
    EXPECT_EQ(ReadFileBytes(m_folder.Path("b.png")), ReadFileBytes(m_folder.Path("a.png")));
    const CRun attached = Run({"compose", "--mode=whole", "--edit=edit.png", "--tolerance=40", "--at=3,3",
                               "--out=c.png", "--wall=--wall.bmp"});
    ASSERT_EQ(attached.nStatus, 0) << attached.strErr;
    EXPECT_EQ(ReadFileBytes(m_folder.Path("c.png")), ReadFileBytes(m_folder.Path("a.png")));
    // A different single tolerance makes a difference.
    ASSERT_EQ(Run({"compose", "--mode", "whole", "--edit", "edit.png", "--wall", "wall.bmp", "--out", "d.png",
                   "--at", "3,3", "--tolerance", "5"})
                  .nStatus,
              0);
    // The clicked pixel (3, 3) is 0x808080. The other grey differs by 10 in red and 8 in blue, so
    // a tolerance of 5 leaves it out while 40 takes it in. Without this check an ignored
    // --tolerance would pass.
    EXPECT_NE(ReadFileBytes(m_folder.Path("d.png")), ReadFileBytes(m_folder.Path("a.png")));
}

// One case in two forms: args is what the tool gets, the other fields are the same settings for
// the direct engine call. The two must be changed together. Where args leaves an option out, the
// field holds the tool's default, 48 for each tolerance and 0 for blend, edge and offset.
struct CComposeCase {
    std::vector<std::string> args; // beyond --edit, --wall, --out
    bool bFill;
    int nAtX, nAtY;
    bool bApplied;
    int nTolerance[3];
    int nBlend, nEdge, nOffsetX, nOffsetY;
    std::vector<int> rect;    // left, top, right, bottom, or empty
    std::vector<int> polygon; // x, y pairs, or empty
};

TEST_F(Cli, ComposeMatchesTheEngine)
{
    // The rows mix both modes with no selection, a rectangle or a polygon, and with the edit image
    // or an applied image as the reference. The negative tolerance in the third row, -5, is handed
    // on as it is and must have the same effect in the tool and in the engine.
    const CComposeCase cases[] = {
        {{"--mode", "whole", "--at", "5,5"}, false, 5, 5, false, {48, 48, 48}, 0, 0, 0, 0, {}, {}},
        {{"--mode", "fill", "--at", "10,10", "--tolerance", "10,20,30", "--blend", "2", "--edge", "3",
          "--offset", "-3,4"},
         true,
         10,
         10,
         false,
         {10, 20, 30},
         2,
         3,
         -3,
         4,
         {},
         {}},
        {{"--mode", "whole", "--at", "30,20", "--tolerance", "-5,3,2", "--rect", "2,3,33,22", "--offset",
          "6,2"},
         false,
         30,
         20,
         false,
         {-5, 3, 2},
         0,
         0,
         6,
         2,
         {2, 3, 33, 22},
         {}},
        {{"--mode", "fill", "--at", "1,1", "--polygon", "0,0,38,2,12,28", "--offset", "5,-2", "--edge", "1"},
         true,
         1,
         1,
         false,
         {48, 48, 48},
         0,
         1,
         5,
         -2,
         {},
         {0, 0, 38, 2, 12, 28}},
        {{"--mode", "whole", "--at", "3,3", "--applied", "applied.png", "--blend", "3", "--tolerance",
          "90,90,90"},
         false,
         3,
         3,
         true,
         {90, 90, 90},
         3,
         0,
         0,
         0,
         {},
         {}},
        {{"--mode", "fill", "--at", "12,4", "--applied", "applied.png", "--rect", "0,0,40,12", "--edge", "5"},
         true,
         12,
         4,
         true,
         {48, 48, 48},
         0,
         5,
         0,
         0,
         {0, 0, 40, 12},
         {}},
    };
    int index = 0;
    for (const CComposeCase& c : cases) {
        SCOPED_TRACE(index);
        const std::string out = "out" + std::to_string(index++) + ".png";
        std::vector<std::string> args = {"compose", "--edit", "edit.png", "--wall", "wall.bmp", "--out", out};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CRun run = Run(args);
        ASSERT_EQ(run.nStatus, 0) << run.strErr;
        EXPECT_EQ(run.strErr, "");

        // The engine changes its first argument in place, so it works on a copy and m_pEdit stays
        // usable for the next row.
        auto expected = CImageBuffer::CreateCopy(*m_pEdit);
        const CImageBuffer& reference = c.bApplied ? *m_pApplied : *m_pEdit;
        auto layer = WallLayer(c.nOffsetX, c.nOffsetY);
        // The colour to look for comes from the reference at the clicked point. In the fifth row
        // that is (3, 3) of the applied image, 0x203040, where the edit image holds 0x808080.
        const int r = reference.GetRed(c.nAtX, c.nAtY), g = reference.GetGreen(c.nAtX, c.nAtY),
                  b = reference.GetBlue(c.nAtX, c.nAtY);
        const int* t = c.nTolerance;
        // A row has a rectangle, a polygon or neither, as the tool refuses both together. Fill
        // mode also passes the clicked point, where the fill starts; whole mode needs just the
        // colour.
        if (!c.rect.empty()) {
            const CRect rect{c.rect[0], c.rect[1], c.rect[2], c.rect[3]};
            if (c.bFill)
                ComposeFloodFillInRect(*expected, reference, *layer, c.nAtX, c.nAtY, r, g, b, t[0], t[1],
                                       t[2], c.nBlend, c.nEdge, rect);
            else
                ComposeColorRangeInRect(*expected, reference, *layer, r, g, b, t[0], t[1], t[2], c.nBlend,
                                        c.nEdge, rect);
        } else if (!c.polygon.empty()) {
            // Six numbers make three points. The list must have an even length, since the loop
            // reads i + 1 without a check.
            std::vector<CPoint> points;
            for (size_t i = 0; i < c.polygon.size(); i += 2)
                points.push_back({c.polygon[i], c.polygon[i + 1]});
            const CPixelRegion region =
                CPixelRegion::FromPolygon(points.data(), int32_t(points.size()), kWidth, kHeight);
            if (c.bFill)
                ComposeFloodFillInRegion(*expected, reference, *layer, c.nAtX, c.nAtY, r, g, b, t[0], t[1],
                                         t[2], c.nBlend, c.nEdge, region);
            else
                ComposeColorRangeInRegion(*expected, reference, *layer, r, g, b, t[0], t[1], t[2], c.nBlend,
                                          c.nEdge, region);
        } else if (c.bFill) {
            ComposeFloodFill(*expected, reference, *layer, c.nAtX, c.nAtY, r, g, b, t[0], t[1], t[2],
                             c.nBlend, c.nEdge);
        } else {
            ComposeColorRange(*expected, reference, *layer, r, g, b, t[0], t[1], t[2], c.nBlend, c.nEdge);
        }
        auto got = Output(out);
        ASSERT_TRUE(got);
        EXPECT_EQ(Colours(*got), Colours(*expected));
        // If neither the tool nor the engine changed a pixel, the check above would pass and prove
        // nothing.
        EXPECT_NE(Colours(*got), Colours(*m_pEdit)) << "the case should change something";
    }
}

// A wall of the edit image's size at offset 0 is used as its own layer, and
// gives what the layer by its definition gives; at another offset it does too.
TEST_F(Cli, AWallOfTheEditImagesSizeGivesTheLayersResult)
{
    auto wall = CImageBuffer::CreateBlankImage(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            SetPixel(*wall, x, y, uint32_t(250 - x * 3) << 16 | uint32_t(y * 7) << 8 | uint32_t((x ^ y) * 5));
    Save(*wall, "same.png");
    // Save comes first because the move empties wall. wall.bmp still holds the old picture, so the
    // runs below must name same.png.
    m_pWall = std::move(wall); // WallLayer builds from it
    // The first three rows have offset 0,0, where wall and layer match exactly. With 2,-1 the top
    // row and the last two columns of the layer lie beyond the wall, so the wall cannot stand in
    // for the layer.
    const struct {
        const char* mode;
        const char* edge;
        int ox, oy;
    } cases[] = {{"whole", "0", 0, 0}, {"whole", "3", 0, 0}, {"fill", "5", 0, 0}, {"whole", "1", 2, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " edge " + c.edge + " offset " + std::to_string(c.ox));
        const std::string offset = std::to_string(c.ox) + "," + std::to_string(c.oy);
        const CRun run = Run({"compose", "--mode", c.mode, "--edit", "edit.png", "--wall", "same.png",
                              "--out", "out.png", "--at", "10,10", "--edge", c.edge, "--offset", offset});
        ASSERT_EQ(run.nStatus, 0) << run.strErr;
        auto expected = CImageBuffer::CreateCopy(*m_pEdit);
        auto layer = WallLayer(c.ox, c.oy);
        const int r = m_pEdit->GetRed(10, 10), g = m_pEdit->GetGreen(10, 10), b = m_pEdit->GetBlue(10, 10);
        // The literals after the colour are the tool's defaults, tolerance 48 and blend 0, as the
        // command line sets neither.
        if (std::string(c.mode) == "fill")
            ComposeFloodFill(*expected, *m_pEdit, *layer, 10, 10, r, g, b, 48, 48, 48, 0, std::stoi(c.edge));
        else
            ComposeColorRange(*expected, *m_pEdit, *layer, r, g, b, 48, 48, 48, 0, std::stoi(c.edge));
        auto got = Output("out.png");
        ASSERT_TRUE(got);
        EXPECT_EQ(Colours(*got), Colours(*expected));
        EXPECT_NE(Colours(*got), Colours(*m_pEdit));
    }
}

// Without --applied the edit image is its own reference, read in place: the
// same pixels as with an applied file equal to the edit image, for both modes,
// edge sizes and blend levels, with and without a selection, on the fixture's
// image (a wall layer of its own) and on one large enough for the engine to
// split its work on three threads (the wall as its own layer).
TEST_F(Cli, TheEditImageAsItsOwnReferenceGivesTheAppliedFilesResult)
{
    // A fixed seed, and raw generator output without a distribution, give the same pictures on
    // each run and platform.
    std::mt19937 rng(7);
    auto large = CImageBuffer::CreateBlankImage(300, 1000);
    auto largeWall = CImageBuffer::CreateBlankImage(300, 1000);
    for (int y = 0; y < 1000; ++y)
        for (int x = 0; x < 300; ++x) {
            // The row term is a multiple of 3 and drops out, so cell follows the column: bands 9
            // pixels wide take the three colours in turn. At x = 200 the band is 22, 22 * 7 % 3 =
            // 1, and the base is 0x807A70.
            const uint32_t cell = ((x / 9) * 7 + (y / 7) * 3) % 3;
            const uint32_t base = cell == 0 ? 0x8A8478 : cell == 1 ? 0x807A70 : 0xC81E1E;
            // The noise adds the same 0 to 15 to each channel. The two greys stay within 25 of
            // each other and so within the default tolerance, while the red of the third colour is
            // at least 57 above that of the clicked band, which gives a fill an edge to stop at.
            SetPixel(*large, x, y, base + uint32_t(rng() % 16) * 0x010101);
            SetPixel(*largeWall, x, y, uint32_t(rng()) & 0xFFFFFF);
        }
    Save(*large, "large.png");
    Save(*largeWall, "large-wall.png");
    const struct {
        const char *edit, *wall, *at, *rect, *polygon;
    } images[] = {{"edit.png", "wall.bmp", "10,10", "2,3,33,22", "0,0,38,2,12,28"},
                  {"large.png", "large-wall.png", "200,150", "20,30,280,920", "0,0,290,20,120,980"}};
    const char* const edgeAndBlend[][2] = {{"0", "0"}, {"1", "3"}, {"3", "0"}, {"5", "2"}};
    int changed = 0, runs = 0;
    // RunCli passes this process's environment on, so the setting reaches the tool. The destructor
    // removes it even when an ASSERT leaves the test early, and later tests do not inherit it.
    struct CThreeThreads {
        CThreeThreads() { ::setenv("QUORREL_THREADS", "3", 1); }
        ~CThreeThreads() { ::unsetenv("QUORREL_THREADS"); }
    } threads;
    // Two images, two modes, four edge and blend pairs and three selections make 48 combinations,
    // and the tool runs twice for each.
    for (const auto& image : images)
        for (const char* mode : {"whole", "fill"})
            for (const auto& eb : edgeAndBlend)
                for (int selection = 0; selection < 3; ++selection) {
                    SCOPED_TRACE(std::string(image.edit) + " " + mode + " edge " + eb[0] + " blend " + eb[1] +
                                 " selection " + std::to_string(selection));
                    std::vector<std::string> args = {"compose", "--mode",   mode,   "--edit", image.edit,
                                                     "--wall",  image.wall, "--at", image.at, "--edge",
                                                     eb[0],     "--blend",  eb[1]};
                    if (selection == 1)
                        args.insert(args.end(), {"--rect", image.rect});
                    if (selection == 2)
                        args.insert(args.end(), {"--polygon", image.polygon});
                    std::vector<std::string> own = args, applied = args;
                    own.insert(own.end(), {"--out", "own.png"});
                    // The applied file is the edit file itself, so apart from the output's name
                    // the two runs differ just in whether the option is given.
                    applied.insert(applied.end(), {"--out", "with-applied.png", "--applied", image.edit});
                    const CRun ownRun = Run(own), appliedRun = Run(applied);
                    ASSERT_EQ(ownRun.nStatus, 0) << ownRun.strErr;
                    ASSERT_EQ(appliedRun.nStatus, 0) << appliedRun.strErr;
                    auto got = Output("own.png"), expected = Output("with-applied.png"),
                         edit = Output(image.edit);
                    ASSERT_TRUE(got && expected && edit);
                    EXPECT_EQ(Colours(*got), Colours(*expected));
                    changed += Colours(*got) != Colours(*edit);
                    ++runs;
                }
    EXPECT_EQ(changed, runs) << "every case should change something";
}

// JPEG output is the editor's Save: quality 80, the same encoder, byte for byte.
TEST_F(Cli, JpegOutputIsTheEditorsSave)
{
    // The upper-case extension must still choose JPEG, which the byte comparison with an
    // image/jpeg save confirms.
    const CRun run = Run({"compose", "--mode", "whole", "--edit", "edit.png", "--wall", "wall.bmp", "--out",
                          "out.JPG", "--at", "0,0"});
    ASSERT_EQ(run.nStatus, 0) << run.strErr;
    auto expected = CImageBuffer::CreateCopy(*m_pEdit);
    auto layer = WallLayer(0, 0);
    ComposeColorRange(*expected, *m_pEdit, *layer, m_pEdit->GetRed(0, 0), m_pEdit->GetGreen(0, 0),
                      m_pEdit->GetBlue(0, 0), 48, 48, 48, 0, 0);
    ASSERT_EQ(SaveToFile(*expected, m_capture.Path("expected.jpg"), "image/jpeg", 80), ESaveError::None);
    EXPECT_EQ(ReadFileBytes(m_folder.Path("out.JPG")), ReadFileBytes(m_capture.Path("expected.jpg")));
}

// The editor's gesture: stamp at the press, stroke from each new point toward the
// previous one when it moved, nothing at the release.
void PaintLikeTheEditor(CImageBuffer& edit, const CImageBuffer& source, const CImageBuffer& brush,
                        const std::vector<CPoint>& path)
{
    // Path points name the brush's centre, while the engine takes its top left corner. Halves are
    // rounded down: a 5 x 3 brush gives 2 and 1, so a press at (5, 5) stamps at (3, 4). path must
    // hold at least one point.
    const int hw = brush.GetWidth() / 2, hh = brush.GetHeight() / 2;
    CPoint last = path[0];
    StampBrush(edit, source, brush, last.x - hw, last.y - hh);
    for (size_t i = 1; i < path.size(); ++i) {
        // A repeated point would give a stroke of length zero; nothing is painted for it, so the
        // second 9,6 in the cases below is passed over.
        if (path[i].x == last.x && path[i].y == last.y)
            continue;
        // The last two arguments point back to where the pointer was: going from (5, 5) to (9, 6)
        // strokes at (9, 6) with the step (-4, -1).
        StrokeBrush(edit, source, brush, path[i].x - hw, path[i].y - hh, last.x - path[i].x,
                    last.y - path[i].y);
        last = path[i];
    }
}

TEST_F(Cli, PaintMatchesTheEngine)
{
    // The built-in brush is fetched by its resource number, and the width check makes sure that
    // the expected one was loaded before anything is compared with it.
    auto defaultBrush = LoadImageResource(145);
    ASSERT_TRUE(defaultBrush && defaultBrush->GetWidth() == 8);
    // A row without --brush and one with --brush default must both use the built-in brush. Later
    // path points may lie outside the image, as -3,14 and 20,-2 do; the first point may not.
    const struct {
        std::vector<std::string> args;
        bool bWall;
        bool bApplied;
        bool bUserBrush;
        int nOffsetX, nOffsetY;
        std::vector<CPoint> path;
    } cases[] = {
        {{"--source", "wall", "--wall", "wall.bmp", "--path", "5,5"}, true, false, false, 0, 0, {{5, 5}}},
        {{"--source", "wall", "--wall", "wall.bmp", "--offset", "-4,3", "--brush", "default", "--path", "5,5",
          "9,6", "9,6", "2,12", "-3,14", "20,-2"},
         true,
         false,
         false,
         -4,
         3,
         {{5, 5}, {9, 6}, {9, 6}, {2, 12}, {-3, 14}, {20, -2}}},
        {{"--source", "applied", "--applied", "applied.png", "--brush", "brush.png", "--path", "1,1", "30,8",
          "30,20"},
         false,
         true,
         true,
         0,
         0,
         {{1, 1}, {30, 8}, {30, 20}}},
        {{"--source", "wall", "--wall", "wall.bmp", "--brush", "brush.png", "--offset", "7,7", "--path",
          "39,29", "0,0"},
         true,
         false,
         true,
         7,
         7,
         {{39, 29}, {0, 0}}},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(index);
        const std::string out = "paint" + std::to_string(index++) + ".bmp";
        std::vector<std::string> args = {"paint", "--edit", "edit.png", "--out", out};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CRun run = Run(args);
        ASSERT_EQ(run.nStatus, 0) << run.strErr;

        auto expected = CImageBuffer::CreateCopy(*m_pEdit);
        auto layer = WallLayer(c.nOffsetX, c.nOffsetY);
        const CImageBuffer& source = c.bWall ? *layer : c.bApplied ? *m_pApplied : *m_pEdit;
        PaintLikeTheEditor(*expected, source, c.bUserBrush ? *m_pBrush : *defaultBrush, c.path);
        auto got = Output(out);
        ASSERT_TRUE(got);
        EXPECT_EQ(Colours(*got), Colours(*expected));
        EXPECT_NE(Colours(*got), Colours(*m_pEdit)) << "the case should change something";
    }
}

TEST_F(Cli, ResizeMatchesTheEngine)
{
    // The sizes cover shrinking, enlarging, a single pixel and the unchanged 40 x 30.
    for (auto [w, h] : {std::pair{13, 7}, std::pair{80, 61}, std::pair{1, 1}, std::pair{40, 30}}) {
        const std::string size = std::to_string(w) + "," + std::to_string(h);
        const CRun run = Run({"resize", "--in", "edit.png", "--out", "small.png", "--size", size});
        ASSERT_EQ(run.nStatus, 0) << run.strErr;
        auto expected = CImageBuffer::CreateBlankImage(w, h);
        DrawScaledFrom(*expected, *m_pEdit, 0, 0, w, h, 0, 0, kWidth, kHeight);
        auto got = Output("small.png");
        ASSERT_TRUE(got);
        ASSERT_EQ(got->GetWidth(), w);
        ASSERT_EQ(got->GetHeight(), h);
        EXPECT_EQ(Colours(*got), Colours(*expected)) << size;
    }
}

// Every error: its exit status, one line on stderr naming it, nothing written.
// With the memory available given by the environment, an input that does not
// fit is refused before it is decoded (these files hold no pixels to decode).
TEST_F(Cli, InputsThatDoNotFitInMemoryAreRefused)
{
    // The header promises 16000 x 15938 pixels, about 1.02 GB at four bytes each, while the file
    // itself stays tiny.
    WriteFileBytes(m_folder.Path("huge.png"), hostile::PngHeaderOnly(16000, 15938));
    WriteFileBytes(m_folder.Path("bomb.gif"), hostile::TinyGif(16000, 16000));
    ::setenv(kAvailableMemoryVariable, "3200000000", 1);
    // The variable is set just before the run it is meant for and reaches the tool through the
    // inherited environment. Each amount lies below what its run needs: 3.2 GB against 4.1, 0.9
    // against 1.0 and 1.5 against 2.0.
    const CRun edit =
        Run({"paint", "--edit", "huge.png", "--out", "out.png", "--source", "applied", "--path", "1,1"});
    ::setenv(kAvailableMemoryVariable, "900000000", 1);
    const CRun wall = Run({"compose", "--mode", "whole", "--edit", "edit.png", "--wall", "bomb.gif", "--out",
                           "out.png", "--at", "1,1"});
    ::setenv(kAvailableMemoryVariable, "1500000000", 1);
    const CRun resize = Run({"resize", "--in", "edit.png", "--out", "out.png", "--size", "16000,16000"});
    ::unsetenv(kAvailableMemoryVariable);
    EXPECT_EQ(edit.nStatus, 1);
    EXPECT_EQ(
        edit.strErr,
        "quorrel-cli: cannot read edit image 'huge.png': not enough memory (needs 4.1 GB, 3.2 GB free)\n");
    // The wall (giflib decodes into it).
    EXPECT_EQ(wall.nStatus, 1);
    EXPECT_EQ(
        wall.strErr,
        "quorrel-cli: cannot read wall image 'bomb.gif': not enough memory (needs 1.0 GB, 0.9 GB free)\n");
    // The result and the encoder's copy.
    EXPECT_EQ(resize.nStatus, 1);
    // 16000 * 16000 * 4 bytes is 1.024 GB; twice that, rounded to one decimal, gives the 2.0 GB in
    // the message.
    EXPECT_EQ(resize.strErr,
              "quorrel-cli: no room for a 16000 x 16000 image: not enough memory (needs 2.0 GB, "
              "1.5 GB free)\n");
    EXPECT_FALSE(std::filesystem::exists(m_folder.Path("out.png")));
}

// A real cgroup version 1 memory limit (root, where the machine has the
// version 1 memory controller): the tool refuses with its message instead of
// being killed by the kernel.
TEST_F(Cli, ACgroupVersion1LimitIsRefusedWithTheMessage)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make a cgroup";
    std::string mountPoint;
    {
        std::ifstream in("/proc/self/mountinfo");
        std::string line;
        // A line of mountinfo names the file system type after a separating dash. The space after
        // cgroup keeps out cgroup2, and memory is looked for behind the separator so that a match
        // in a path does not count.
        while (std::getline(in, line))
            if (line.find(" - cgroup ") != std::string::npos &&
                line.find("memory", line.find(" - cgroup ")) != std::string::npos) {
                // The fourth field is the root of the mount and the fifth is where it is mounted.
                // If the root is not /, only part of the hierarchy is visible and this process's
                // own path could not simply be appended, so the mount point is cleared and the
                // test is skipped.
                std::istringstream fields(line);
                std::string skip, root;
                fields >> skip >> skip >> skip >> root >> mountPoint;
                if (root != "/")
                    mountPoint.clear();
                break;
            }
    }
    std::string own;
    {
        std::ifstream in("/proc/self/cgroup");
        std::string line;
        while (std::getline(in, line)) {
            // The line has the form number:controllers:path. For 9:memory:/a the colons are at 1
            // and 8, which gives memory and /a.
            const size_t first = line.find(':'), second = line.find(':', first + 1);
            const std::string controllers = line.substr(first + 1, second - first - 1);
            // Commas on both sides make it a match of whole names, also for a list such as
            // cpu,memory.
            if (("," + controllers + ",").find(",memory,") != std::string::npos)
                own = line.substr(second + 1);
        }
    }
    // A path of / is dropped to avoid a double slash. The process number keeps test runs side by
    // side apart.
    const std::string group =
        mountPoint + (own == "/" ? std::string() : own) + "/quorrel-test-" + std::to_string(::getpid());
    // mkdir is tried only when both paths were found, and doubles as the test for permission. Once
    // it succeeds, the group has to be removed again below.
    if (mountPoint.empty() || own.empty() || ::mkdir(group.c_str(), 0755) != 0)
        GTEST_SKIP() << "no cgroup version 1 memory controller that can be written here";
    ::unsetenv(kAvailableMemoryVariable);
    // 300 MB is far below the 2.0 GB the resize needs. The environment variable was cleared so
    // that it cannot hide this limit.
    WriteFileBytes(group + "/memory.limit_in_bytes", "300000000\n");
    // The shell writes its own process number into the group and then becomes the tool through
    // exec, which keeps that number and so the limit. The test process itself stays outside.
    const std::string join = "echo $$ > '" + group + "/cgroup.procs' && exec \"$@\"";
    // The last sh becomes the script's $0, so that $@ holds the tool's path and its arguments.
    const CRun run = Run({"resize", "--in", "edit.png", "--out", "out.png", "--size", "16000,16000"},
                         {"sh", "-c", join, "sh"});
    ::rmdir(group.c_str());
    EXPECT_EQ(run.nStatus, 1);
    // rfind with position 0 tests for a prefix. The text stops after "0." because the free amount
    // depends on what the group already uses.
    EXPECT_EQ(run.strErr.rfind(
                  "quorrel-cli: no room for a 16000 x 16000 image: not enough memory (needs 2.0 GB, 0.", 0),
              0u)
        << run.strErr;
    EXPECT_FALSE(std::filesystem::exists(m_folder.Path("out.png")));
}

TEST_F(Cli, ErrorsGiveTheirStatusAndMessage)
{
    // 513 is one past the largest brush side; 512 x 512 is the limit itself, tried after the loop.
    auto big = CImageBuffer::CreateBlankImage(513, 10);
    Save(*big, "big-brush.png");
    auto limit = CImageBuffer::CreateBlankImage(512, 512);
    Save(*limit, "limit-brush.png");
    auto small = CImageBuffer::CreateBlankImage(kWidth - 1, kHeight);
    Save(*small, "small.png");
    const std::vector<std::string> compose = {"compose", "--mode",   "whole", "--edit", "edit.png",
                                              "--wall",  "wall.bmp", "--out", "out.png"};
    const std::vector<std::string> paint = {"paint", "--edit", "edit.png", "--out", "out.png"};
    auto with = [](std::vector<std::string> base, std::initializer_list<std::string> more) {
        base.insert(base.end(), more);
        return base;
    };
    // Status 2 stands for a mistake in the arguments themselves, status 1 for trouble with the
    // images and files. That is why --at 40,0 gives 1: it is a valid point until the image's size
    // is known. message is a part of the expected line, not the whole.
    const struct {
        std::vector<std::string> args;
        int nStatus;
        std::string message;
    } cases[] = {
        {{}, 2, "no command given"},
        {{"blend"}, 2, "unknown command 'blend'"},
        {{"--version", "x"}, 2, "--version takes no arguments"},
        {with(compose, {"--at", "1,1", "--frobnicate", "1"}), 2, "unknown option --frobnicate"},
        {with(compose, {}), 2, "compose needs --at"},
        {{"compose", "--mode", "whole", "--edit", "edit.png", "--at", "1,1", "--out", "out.png"},
         2,
         "compose needs --wall"},
        {with(compose, {"--at", "1,x"}), 2, "--at needs two numbers X,Y, not '1,x'"},
        {with(compose, {"--at", "1"}), 2, "--at needs two numbers"},
        {with(compose, {"--at", "1,1", "--tolerance", "1,2"}), 2, "--tolerance needs three numbers"},
        {with(compose, {"--at", "1,1", "--tolerance", "x"}), 2,
         "--tolerance needs three numbers R,G,B or one"},
        {{"resize", "--in", "edit.png", "--out", "-", "--size", "5,5"},
         2,
         "--out - (standard output) needs --format"},
        {{"resize", "--in", "edit.png", "--out", "o.png", "--size", "5,5", "--format", "jpg"},
         2,
         "--format must be png, jpeg, bmp, gif, tiff or webp, not 'jpg'"},
        {with(compose, {"--at", "1,1", "--", "stray"}), 2, "unexpected argument 'stray'"},
        {with(compose, {"--at=1,1", "--at", "2,2"}), 2, "option --at is given twice"},
        {{"resize", "--in", "-", "--out", "out.png", "--size", "5,5"},
         1,
         "cannot read input image '-': not an image"},
        {with(compose, {"--at", "1,1", "--blend", "--edge", "1"}), 2, "option --blend needs a value"},
        {with(compose, {"--at", "1,1", "--edge", "3.5"}), 2, "--edge needs a number, not '3.5'"},
        {with(compose, {"--at", "1,1", "--at", "2,2"}), 2, "option --at is given twice"},
        {with(compose, {"--at", "1,1", "--rect", "5,5,5,9"}), 2, "--rect 5,5,5,9 is empty"},
        {with(compose, {"--at", "1,1", "--rect", "9,5,5,9"}), 2, "--rect 9,5,5,9 is empty"},
        {with(compose, {"--at", "1,1", "--rect", "1,2,3"}), 2, "--rect needs four numbers"},
        {with(compose, {"--at", "1,1", "--rect", "0,0,5,5", "--polygon", "0,0,5,0,0,5"}), 2,
         "--rect and --polygon cannot be used together"},
        {with(compose, {"--at", "1,1", "--polygon", "0,0,5"}), 2, "--polygon needs pairs of numbers"},
        {{"compose", "--mode", "sideways", "--edit", "edit.png", "--wall", "wall.bmp", "--out", "out.png",
          "--at", "1,1"},
         2,
         "--mode must be whole or fill, not 'sideways'"},
        {with(paint, {"--source", "wall", "--path", "1,1"}), 2, "--source wall needs --wall"},
        {with(paint, {"--source", "both", "--path", "1,1"}), 2, "--source must be wall or applied"},
        {with(paint, {"--source", "applied", "--path"}), 2, "option --path needs a value"},
        {with(paint, {"--source", "applied"}), 2, "paint needs --path"},
        {with(paint, {"--source", "applied", "--path", "1,1", "99999999,1"}), 2, "is too far out"},
        // The path limit holds at the 32-bit bounds and just past its own edge.
        {with(paint, {"--source", "applied", "--path", "1,1", "-2147483648,1"}), 2,
         "--path point -2147483648,1 is too far out"},
        {with(paint, {"--source", "applied", "--path", "1,-2147483648"}), 2, "is too far out"},
        {with(paint, {"--source", "applied", "--path", "1,1", "2147483647,2147483647"}), 2, "is too far out"},
        {with(paint, {"--source", "applied", "--path", "1,1", "16777217,0"}), 2, "is too far out"},
        {with(paint, {"--source", "applied", "--path", "1,1", "0,-16777217"}), 2, "is too far out"},
        {with(paint, {"--source", "applied", "--path", "-2147483649,1"}), 2, "--path needs points X,Y"},
        {{"resize", "--in", "edit.png", "--out", "out.png", "--size", "0,5"},
         2,
         "width and height must be at least 1"},
        {{"resize", "--in", "edit.png", "--out", "out.png", "--size", "5,-1"},
         2,
         "width and height must be at least 1"},
        {{"resize", "--in", "edit.png", "--out", "out.png", "--size", "99999999999,1"},
         2,
         "--size needs two numbers W,H"},
        {{"resize", "--in", "edit.png", "--out", "out.png"}, 2, "resize needs --size"},

        {{"compose", "--mode", "whole", "--edit", "missing.png", "--wall", "wall.bmp", "--out", "out.png",
          "--at", "1,1"},
         1,
         "cannot read edit image 'missing.png': no such file"},
        {{"compose", "--mode", "whole", "--edit", "notes.png", "--wall", "wall.bmp", "--out", "out.png",
          "--at", "1,1"},
         1,
         "cannot read edit image 'notes.png': not an image"},
        {{"resize", "--in", "broken.png", "--out", "out.png", "--size", "5,5"},
         1,
         "cannot read input image 'broken.png': not an image"},
        {{"compose", "--mode", "fill", "--edit", "edit.png", "--wall", "nowall.bmp", "--out", "out.png",
          "--at", "1,1"},
         1,
         "cannot read wall image 'nowall.bmp'"},
        // The wall is read beside the others; of several failures the first named is told.
        {{"compose", "--mode", "whole", "--edit", "missing.png", "--wall", "nowall.bmp", "--out", "out.png",
          "--at", "1,1"},
         1,
         "cannot read edit image 'missing.png': no such file"},
        {{"compose", "--mode", "whole", "--edit", "edit.png", "--applied", "gone.png", "--wall", "notes.png",
          "--out", "out.png", "--at", "1,1"},
         1,
         "cannot read applied image 'gone.png'"},
        {{"compose", "--mode", "whole", "--edit", "edit.png", "--applied", "small.png", "--wall",
          "broken.png", "--out", "out.png", "--at", "1,1"},
         1,
         "they must be the same size"},
        {{"paint", "--edit", "notes.png", "--out", "out.png", "--source", "wall", "--wall", "nowall.bmp",
          "--path", "1,1"},
         1,
         "cannot read edit image 'notes.png': not an image"},
        {with(paint, {"--source", "wall", "--wall", "broken.png", "--path", "1,1"}), 1,
         "cannot read wall image 'broken.png': not an image"},
        {{"compose", "--mode", "whole", "--edit", "edit.png", "--wall", "", "--out", "out.png", "--at",
          "1,1"},
         1,
         "cannot read wall image '': no such file"},
        {with(compose, {"--at", "40,0"}), 1, "--at 40,0 lies outside the edit image (40 x 30)"},
        {with(compose, {"--at", "0,-1"}), 1, "--at 0,-1 lies outside the edit image"},
        {with(compose, {"--at", "1,1", "--applied", "small.png"}), 1, "they must be the same size"},
        {with(compose, {"--at", "1,1", "--applied", "gone.png"}), 1, "cannot read applied image 'gone.png'"},
        {with(paint, {"--source", "applied", "--brush", "big-brush.png", "--path", "1,1"}), 1,
         "is 513 x 10; a brush is at most 512 x 512"},
        {with(paint, {"--source", "applied", "--brush", "nobrush.png", "--path", "1,1"}), 1,
         "cannot read brush 'nobrush.png': no such file"},
        {with(paint, {"--source", "applied", "--path", "40,3", "1,1"}), 1,
         "the first --path point 40,3 lies outside the edit image"},
        // Points at the limit itself are taken.
        {with(paint, {"--source", "applied", "--path", "-16777216,16777216", "1,1"}), 1,
         "the first --path point -16777216,16777216 lies outside"},
        {{"compose", "--mode", "whole", "--edit", "edit.png", "--wall", "wall.bmp", "--out",
          "nowhere/out.png", "--at", "1,1"},
         1,
         "cannot save 'nowhere/out.png': the file cannot be written there"},
        {{"resize", "--in", "edit.png", "--out", "plain-file/out.png", "--size", "5,5"},
         1,
         "cannot save 'plain-file/out.png'"},
        {{"resize", "--in", "edit.png", "--out", "out.tmf", "--size", "5,5"},
         1,
         "cannot save 'out.tmf': no encoder for this file type"},
        {{"resize", "--in", "edit.png", "--out", "out", "--size", "5,5"}, 1, "cannot save 'out': no encoder"},
        {{"resize", "--in", "edit.png", "--out", "out.gif", "--size", "70000,1"},
         1,
         "cannot save 'out.gif': the image is too large for this file type"},
        {{"resize", "--in", "edit.png", "--out", "out.png", "--size", "20000,20000"}, 1, "is too large"},
    };
    // Taken after the brushes and small.png are saved and before the first run, so a difference
    // can come just from the tool.
    const std::vector<std::string> before = m_folder.Entries();
    for (const auto& c : cases) {
        std::string joined;
        for (const std::string& a : c.args)
            joined += " " + a;
        SCOPED_TRACE(joined);
        // Standard input is /dev/null here, so the row with --in - reads an empty input and
        // expects "not an image".
        const CRun run = Run(c.args);
        EXPECT_EQ(run.nStatus, c.nStatus);
        // Together with the next two checks this asks for a single line that starts with the
        // program's name and has the message in it.
        EXPECT_NE(run.strErr.find(c.message), std::string::npos) << run.strErr;
        EXPECT_EQ(run.strErr.rfind("quorrel-cli: ", 0), 0u) << run.strErr;
        EXPECT_EQ(std::count(run.strErr.begin(), run.strErr.end(), '\n'), 1) << run.strErr;
        EXPECT_EQ(run.strOut, "");
        EXPECT_EQ(m_folder.Entries(), before) << "nothing may be left behind";
    }
    // The limit itself is allowed.
    const CRun run = Run(with(paint, {"--source", "applied", "--brush", "limit-brush.png", "--path", "1,1"}));
    EXPECT_EQ(run.nStatus, 0) << run.strErr;
}

// Saving over a file the user may not write is refused with its reason, and
// the file stays as it was (run as nobody when the tests run as root).
TEST_F(Cli, AReadOnlyOutputIsRefused)
{
    std::vector<std::string> prefix;
    // Root is not held back by the file's mode, so as root the tool is started under another user.
    // The folder is opened to everyone first; otherwise the folder and not the file could be what
    // stops the write.
    if (::geteuid() == 0) {
        ::chmod(m_folder.Root().c_str(), 0777);
        // The -- ends setpriv's own options, and RunCli adds the tool after it.
        prefix = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"};
    }
    WriteFileBytes(m_folder.Path("ro.png"), "previous");
    ::chmod(m_folder.Path("ro.png").c_str(), 0444);
    const std::vector<std::string> before = m_folder.Entries();
    const CRun run = Run({"resize", "--in", "edit.png", "--out", "ro.png", "--size", "5,5"}, prefix);
    EXPECT_EQ(run.nStatus, 1) << run.strErr;
    EXPECT_EQ(run.strErr, "quorrel-cli: cannot save 'ro.png': the file is read-only\n");
    EXPECT_EQ(ReadFileBytes(m_folder.Path("ro.png")), "previous");
    EXPECT_EQ(m_folder.Entries(), before);
}

// A full disk: a small tmpfs in a private mount namespace (root only).
TEST_F(Cli, AFullDiskIsNamedAndKeepsThePreviousFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    const std::string disk = m_folder.Path("disk");
    // The mount point has to exist before the script runs. The mount is seen only inside the
    // script's namespace and goes away with it, so the folder looks empty from here.
    std::filesystem::create_directory(disk);
    // The tool's line goes to stderr; the script reports on stdout.
    const std::string script =
        "mount -t tmpfs -o size=64k none '" + disk + "' || exit 99; cd '" + disk +
        "' && printf previous > out.bmp && dd if=/dev/zero of=filler bs=4096 2>/dev/null;"
        " \"$0\" resize --in '" +
        m_folder.Path("edit.png") +
        "' --out out.bmp --size 200,200; echo status=$?; cat out.bmp; echo; ls -A";
    // With no arguments the tool's path is the last word of the command, and sh -c takes it as $0,
    // which the script calls. Status 99 is the script's own sign that the mount failed; an empty
    // output means that it did not get as far as its first report.
    const CRun run = Run({}, {"unshare", "-m", "sh", "-c", script});
    if (run.nStatus == 99 || run.strOut.empty())
        GTEST_SKIP() << "no private mount namespace with a tmpfs here: " << run.strErr;
    // The listing has just filler and out.bmp, so no temporary file remains, and the line after
    // the status is the old content of out.bmp.
    EXPECT_EQ(run.strOut, "status=1\nprevious\nfiller\nout.bmp\n");
    EXPECT_EQ(run.strErr, "quorrel-cli: cannot save 'out.bmp': no space left on the device\n");
}

} // namespace

// A file cut short is refused with the rows it holds, unless --accept-damaged
// is given (anywhere): then its rows are used, the rest black.
TEST_F(Cli, DamagedInputsAreRefusedUnlessAccepted)
{
    // Noise in blue, so that half of each file still holds rows however well it compresses.
    auto picture = CImageBuffer::CreateBlankImage(120, 90);
    // A small generator on unsigned numbers that wrap, so the picture is the same on each run.
    // Blue takes the top 8 bits, which vary better than the low ones.
    uint32_t seed = 1;
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x) {
            seed = seed * 1664525u + 1013904223u;
            SetPixel(*picture, x, y, uint32_t(x * 2) << 16 | uint32_t(y * 2) << 8 | (seed >> 24));
        }
    for (const char* name : {"whole.png", "whole.bmp", "whole.jpg", "whole.gif"}) {
        SCOPED_TRACE(name);
        Save(*picture, name);
        const std::string bytes = ReadFileBytes(m_folder.Path(name));
        const std::string cut = std::string("cut-") + name;
        WriteFileBytes(m_folder.Path(cut), bytes.substr(0, bytes.size() / 2));
        CDecodeDamage damage;
        // The same cut file is read through the library first, which gives the row count for the
        // message and the pixels that the accepted run should write. The count depends on the
        // format, so it is not spelled out.
        auto partial = LoadImageFile(m_folder.Path(cut), nullptr, &damage);
        ASSERT_TRUE(damage.IsDamaged());
        const std::string expected = "quorrel-cli: cannot read input image '" + cut +
                                     "': the file is damaged: only " + std::to_string(damage.nRowsRead) +
                                     " of 90 rows could be read\n";

        const CRun refused = Run({"resize", "--in", cut, "--out", "out.bmp", "--size", "120,90"});
        EXPECT_EQ(refused.nStatus, 1);
        EXPECT_EQ(refused.strErr, expected);
        EXPECT_FALSE(std::filesystem::exists(m_folder.Path("out.bmp")));

        const CRun accepted =
            Run({"--accept-damaged", "resize", "--in", cut, "--out", "out.bmp", "--size", "120,90"});
        EXPECT_EQ(accepted.nStatus, 0) << accepted.strErr;
        auto out = Output("out.bmp");
        ASSERT_TRUE(out && partial);
        // The requested size is the picture's own, so the resize leaves the pixels as decoded and
        // the raw bytes can be compared.
        EXPECT_TRUE(std::memcmp(out->GetBits(), partial->GetBits(), out->GetByteCount()) == 0);
        // The next format checks that a refused run leaves no out.bmp, so this one has to go.
        std::filesystem::remove(m_folder.Path("out.bmp"));
    }
}

// File names are bytes: a Latin-1 name (not UTF-8) is read and written as given.
TEST_F(Cli, FileNamesThatAreNotUtf8AreReadAndWritten)
{
    auto picture = CImageBuffer::CreateBlankImage(12, 9);
    picture->Fill(0x336699);
    // The byte E9 on its own is not valid UTF-8. The escape ends before the dot here and before
    // the s in the next name, as neither is a hexadecimal digit.
    const std::string in = "caf\xE9.png";
    const std::string out = "r\xE9sultat.bmp";
    Save(*picture, in);
    // Starting from NotFound shows that a good load sets the error to None.
    ELoadError error = ELoadError::NotFound;
    ASSERT_FALSE(LoadImageFile(m_folder.Path(in), &error)->IsEmpty());
    EXPECT_EQ(error, ELoadError::None);
    const CRun run = Run({"resize", "--in", in, "--out", out, "--size", "6,3"});
    EXPECT_EQ(run.nStatus, 0) << run.strErr;
    auto result = Output(out);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->GetWidth(), 6);
    // The picture has one colour, so scaling keeps it and one inner pixel is enough.
    EXPECT_EQ(result->GetRed(2, 1), 0x33);
}
