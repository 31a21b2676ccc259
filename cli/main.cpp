// quorrel-cli: the editor's composites, brush strokes and resizing, from a
// script, with the same engine and the same file layer as the editor.

#include "CliCommands.h"
#include "CliImages.h"
#include "CliReport.h"
#include "image/files/TempFileCleanup.h"

#include <QString>
#include <QtGlobal>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#ifndef QUORREL_VERSION
// Printed by --version when the build defines no version of its own.
#define QUORREL_VERSION "unknown"
#endif

namespace {

// Qt's decoders report damaged files through warnings of their own; the tool's
// one line on stderr says what went wrong instead.
void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // Debug, info and warning messages are dropped. A fatal message still has to be printed here,
    // because Qt ends the program once the handler returns.
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "quorrel-cli: %s\n", message.toLocal8Bit().constData());
}

} // namespace

// Prints the failure line and hands the status back unchanged, so a command can report and return
// in one statement. It does not end the program: the caller must return the value itself.
int Fail(int status, const std::string& message)
{
    // The message goes in as an argument, not as the format, so a percent sign in a file name is
    // printed as it is.
    std::fprintf(stderr, "quorrel-cli: %s\n", message.c_str());
    return status;
}

namespace {

// The four command descriptions end with a line break and start without one, so UsageText can join
// them directly.
constexpr const char* s_composeHelp =
    R"(compose  One click of the whole composite (--mode whole) or the fill composite
         (--mode fill) at X,Y: pixels of EDIT whose colour in APPLIED (default:
         EDIT itself) lies within the tolerances (default 48,48,48; one number
         is the tolerance of all three channels) of the colour of APPLIED at
         X,Y take the pixels of WALL, placed at the wall offset (default 0,0:
         wall pixel X+offset,Y+offset lands on X,Y).
         --blend 0..3 (default 0) and --edge 0, 1, 3 or 5 (default 0) as on the
         editor's bars; --rect (right and bottom exclusive) or --polygon
         (even-odd) limit the change like a complete selection.
)";

constexpr const char* s_paintHelp =
    R"(paint    One brush gesture: a press at the first point, moves through the
         others, the release at the last. --source wall paints WALL (placed at
         the offset), --source applied paints APPLIED (default: EDIT). --brush
         default is the built-in 8 x 8 brush; a file is a user brush of at most
         512 x 512 (its red channel is the weight: 255 keeps, 0 replaces).
         Path coordinates lie within -16777216..16777216.
)";

constexpr const char* s_infoHelp =
    R"(info     Prints FILE's size (as the editor opens it), format, EXIF orientation,
         colour profile and number of metadata tags (EXIF, IPTC and XMP).
)";

// The text starts with a line break, which leaves a blank line between it and the section before;
// the file and convention texts do the same.
constexpr const char* s_metadataHelp = R"(
Every command reads its images upright as the editor does: a JPEG, TIFF or
PNG with an EXIF orientation of 2 to 8 is turned and mirrored by it;
--orientation stored keeps the pixels in the order the file stores them.
OUT carries the EXIF, IPTC and XMP of EDIT (of IN for resize) where its
format holds them (JPEG, PNG, TIFF), with the orientation set to 1 (kept with
--orientation stored), the pixel dimensions of OUT and no thumbnail;
--strip-metadata writes none. A block that cannot be read or written is left
out with a warning on stderr; the save goes on. EDIT's colour profile is kept
(also with --strip-metadata): OUT carries it (a BMP or GIF OUT is converted to
sRGB instead), and a WALL of other colours is converted into EDIT's (an
untagged file counts as sRGB).
)";

constexpr const char* s_resizeHelp = R"(resize   Scales IN to W x H as the editor's size panel does.
)";

// Usage lines are kept apart from the descriptions because UsageText lists all four before the
// first description, while CommandHelp pairs one line with its own description.
constexpr const char* s_composeUsage =
    "  quorrel-cli compose --mode whole|fill --edit EDIT --wall WALL --out OUT --at X,Y [--applied APPLIED] "
    "[--tolerance R,G,B|N] [--blend N] [--edge N] [--offset X,Y] [--rect L,T,R,B | --polygon "
    "X1,Y1,X2,Y2,...] "
    "[--format FORMAT]\n";
constexpr const char* s_paintUsage =
    "  quorrel-cli paint --edit EDIT --out OUT --source wall|applied [--wall WALL] [--applied APPLIED] "
    "[--offset X,Y] [--brush FILE|default] [--format FORMAT] --path X1,Y1 [X2,Y2 ...]\n";
constexpr const char* s_resizeUsage = "  quorrel-cli resize --in IN --out OUT --size W,H [--format FORMAT]\n";
constexpr const char* s_infoUsage = "  quorrel-cli info FILE\n";

constexpr const char* s_filesHelp = R"(
OUT's extension chooses the format as the editor's Save does: .bmp, .jpg or
.jpeg (quality 80), .png, .gif, .tiff, .webp (lossy, quality 80); --format
png|jpeg|bmp|gif|tiff|webp chooses it instead. Inputs may also be HEIC, AVIF,
JPEG XL, TGA, ICO or PSD (its flattened composite) files. A failed save leaves an existing OUT as it was and nothing
beside it (except where OUT's folder cannot be written: a writable OUT there is
written in place). An OUT the user may not write is refused.
An input named - is read from standard input (one input at most); OUT - writes
to standard output and needs --format.
An input file that is damaged (cut short or corrupt after some rows) is
refused, "the file is damaged: only N of M rows could be read"; with
--accept-damaged (any command) its rows are used as read, the missing ones
black.
)";

constexpr const char* s_conventionsHelp = R"(
Options take their value as --name VALUE or --name=VALUE. Numbers may be
negative: a value that starts with one minus sign is a value. -- ends the
options: what follows are values of the option before it, even when they
start with --. -h or --help after a command shows that command's help.

Exit status: 0 done, 1 an input cannot be read or used, or OUT cannot be
written; 2 a usage error (unknown command or option, a missing or malformed
value).
)";

// Builds the help of one command: its usage line, its description and the sections that hold for
// all commands. Any name other than the first three gets the text of info, so the caller checks
// the name with IsCommand first.
std::string CommandHelp(const std::string& command)
{
    std::string text = "Usage:\n";
    if (command == "compose")
        text += std::string(s_composeUsage) + "\n" + s_composeHelp;
    else if (command == "paint")
        text += std::string(s_paintUsage) + "\n" + s_paintHelp;
    else if (command == "resize")
        text += std::string(s_resizeUsage) + "\n" + s_resizeHelp;
    else
        text += std::string(s_infoUsage) + "\n" + s_infoHelp;
    return text + s_filesHelp + s_metadataHelp + s_conventionsHelp;
}

bool IsHelp(const std::string& arg)
{
    return arg == "--help" || arg == "-h";
}

// Must name the same commands as the dispatch at the end of main. A command missing here would
// still run, but its --help would show the general usage instead of its own.
bool IsCommand(const std::string& arg)
{
    return arg == "compose" || arg == "paint" || arg == "resize" || arg == "info";
}

} // namespace

// The text is joined on the first call and kept in a static string, so the returned pointer stays
// valid for later use.
const char* UsageText()
{
    static const std::string text =
        std::string("Usage:\n") + s_composeUsage + s_paintUsage + s_resizeUsage + s_infoUsage +
        "  quorrel-cli COMMAND --help\n  quorrel-cli -h|--help | -V|--version\n  "
        "Any command takes --accept-damaged, --orientation upright|stored and --strip-metadata.\n\n" +
        s_composeHelp + s_paintHelp + s_resizeHelp + s_infoHelp + s_filesHelp + s_metadataHelp +
        s_conventionsHelp;
    return text.c_str();
}

// Works in stages whose order matters: --accept-damaged is taken out, help is answered, then the
// version, then the file options are read, and what remains goes to one command, whose result
// becomes the exit status. Help comes before the checks that can fail, so it is shown even when
// the other arguments are wrong.
int main(int argc, char** argv)
{
    qInstallMessageHandler(QuietQtMessages);
    // A save interrupted by SIGINT, SIGTERM or SIGHUP leaves no temporary file.
    InstallTempFileCleanup();
    // A closed pipe on standard output is a failed write with its message,
    // not a silent end.
    std::signal(SIGPIPE, SIG_IGN);
    // --accept-damaged, anywhere before "--", holds for every input.
    std::vector<std::string> args;
    // Stays set once "--" is seen. The "--" itself is passed on too, since the help search below
    // and the option parsing still need it: in "paint --path -- --accept-damaged" the last word
    // stays in the list as a value.
    bool bOptionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg(argv[i]);
        bOptionsEnded = bOptionsEnded || arg == "--";
        if (!bOptionsEnded && arg == "--accept-damaged")
            AcceptDamagedInputs();
        else
            args.push_back(arg);
    }
    // Help anywhere before "--": the command's when one is named first.
    for (const std::string& arg : args) {
        // After "--" a word such as -h is a value, so the search for help ends here.
        if (arg == "--")
            break;
        if (IsHelp(arg)) {
            // With --accept-damaged already removed, "--accept-damaged compose --help" has compose
            // in front and gets that command's help. "--help compose" has --help in front and gets
            // the general usage.
            if (!args.empty() && IsCommand(args.front()))
                std::fputs(CommandHelp(args.front()).c_str(), stdout);
            else
                std::fputs(UsageText(), stdout);
            return kExitOk;
        }
    }
    // Also reached when --accept-damaged was the only argument. It has to come before front()
    // below, which needs a list that is not empty.
    if (args.empty())
        return Fail(kExitUsage, "no command given (see quorrel-cli --help)");
    const std::string& command = args.front();
    std::vector<std::string> rest(args.begin() + 1, args.end());
    // Unlike help, the version is recognised only as the first word, and any word after it is a
    // usage error.
    if (command == "--version" || command == "-V") {
        if (!rest.empty())
            return Fail(kExitUsage, command + " takes no arguments");
        std::printf("quorrel-cli %s\n", QUORREL_VERSION);
        return kExitOk;
    }
    std::string error;
    // Runs before the dispatch because these options belong to every command; RunInfo, for one,
    // accepts exactly one argument. A bad file option is therefore reported ahead of an unknown
    // command name.
    if (!TakeFileOptions(rest, error))
        return Fail(kExitUsage, error);
    if (command == "info")
        return RunInfo(rest);
    if (command == "compose")
        return RunCompose(rest);
    if (command == "paint")
        return RunPaint(rest);
    if (command == "resize")
        return RunResize(rest);
    // An option in first place ends here as well: "quorrel-cli --edit a.png" reports --edit as the
    // unknown command.
    return Fail(kExitUsage, "unknown command '" + command + "' (see quorrel-cli --help)");
}
