// quorrel-cli run as a program, the way a script runs it, on the bench's photo
// and wall saved as files (12 MP, and 100 MP for the L100_ cases), with the
// general-purpose tools doing the same job beside it where they are installed:
// libvips's command-line tools and OpenCV from Python. A peer's result counts
// only when its pixels are exactly ours; each case's target is a share of the
// fastest peer's time in the same run.
#include "BenchCase.h"
#include "BenchCases.h"

#include "image/files/ImageFiles.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using S = CBenchScene;

// quorrel-cli against the fastest peer: at most this share of its time.
constexpr double kPeerShare = 0.7;
// Peak resident memory of a 100 MP whole composite, in images of 400 MB.
constexpr double kPeakImageSizes = 3.0;
constexpr int32_t kLargeSide = 10000;

struct CRunResult {
    bool bOk = false;
    long nPeakKb = 0; // with bWatchPeak: the child's VmHWM as last seen
};

// kB of VmHWM in /proc/<pid>/status, or -1.
long PeakKbOf(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmHWM:") == 0)
            return std::stol(line.substr(6));
    return -1;
}

// Runs argv (found on the PATH) with stdout and stderr to /dev/null. With
// bWatchPeak the child's peak resident memory is read from /proc every
// millisecond while it runs (the kernel's own figure for a child started from
// this process would count this process's memory too).
CRunResult RunProgram(const std::vector<std::string>& args, bool bWatchPeak = false)
{
    std::vector<char*> argv;
    std::vector<std::string> copy = args;
    for (std::string& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    CRunResult result;
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        pid_t done = 0;
        if (bWatchPeak) {
            while ((done = waitpid(pid, &status, WNOHANG)) == 0) {
                result.nPeakKb = std::max(result.nPeakKb, PeakKbOf(pid));
                usleep(1000);
            }
        } else {
            done = waitpid(pid, &status, 0);
        }
        result.bOk = done == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    posix_spawn_file_actions_destroy(&actions);
    return result;
}

bool HaveVips()
{
    static const bool have = RunProgram({"vips", "--version"}).bOk;
    return have;
}

// Debian's python3-opencv is for the system's Python, which another python3
// on the PATH may hide.
const char* Python()
{
    return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

bool HaveOpenCvPython()
{
    static const bool have = RunProgram({Python(), "-c", "import cv2"}).bOk;
    return have;
}

// The folder the files live in, removed at the end.
struct CFolder {
    std::filesystem::path path;
    CFolder()
    {
        char name[] = "/tmp/quorrel-bench-cli-XXXXXX";
        if (const char* made = mkdtemp(name))
            path = made;
    }
    ~CFolder()
    {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
    std::string File(const std::string& name) const { return (path / name).string(); }
};

CFolder& Folder()
{
    static CFolder folder;
    return folder;
}

// One size's input files: photo and wall as PNG and as JPEG (quality 90), made
// when a case first needs them.
struct CInputs {
    int32_t nSide = 0; // 0: the 12 MP scene
    bool bTried = false;
    bool bMade = false;
    std::string strPrefix;
};

bool EnsureInputs(CInputs& inputs, const CBenchScene& scene)
{
    if (inputs.bTried)
        return inputs.bMade;
    inputs.bTried = true;
    if (Folder().path.empty())
        return false;
    std::unique_ptr<CImageBuffer> photo, wall;
    const CImageBuffer* pPhoto = scene.m_pPhoto.get();
    const CImageBuffer* pWall = scene.m_pWall.get();
    if (inputs.nSide > 0) {
        photo = MakePhotoImage(inputs.nSide, inputs.nSide);
        wall = MakeWallImage(inputs.nSide, inputs.nSide);
        pPhoto = photo.get();
        pWall = wall.get();
    }
    if (!pPhoto || !pWall)
        return false;
    const std::string p = inputs.strPrefix;
    inputs.bMade =
        SaveToFile(*pPhoto, Folder().File(p + "photo.png"), "image/png", 0) == ESaveError::None &&
        SaveToFile(*pWall, Folder().File(p + "wall.png"), "image/png", 0) == ESaveError::None &&
        SaveToFile(*pPhoto, Folder().File(p + "photo.jpg"), "image/jpeg", 90) == ESaveError::None &&
        SaveToFile(*pWall, Folder().File(p + "wall.jpg"), "image/jpeg", 90) == ESaveError::None;
    return inputs.bMade;
}

// One job: a whole or fill composite at the sky's seed with the editor's
// default tolerance, no blend and no edge cleaning, PNG or JPEG inputs, PNG out.
struct CJob {
    std::string strName; // "whole_png_12MP"
    CInputs* pInputs;
    bool bFill;
    bool bJpeg;
    std::string Edit() const
    {
        return Folder().File(pInputs->strPrefix + (bJpeg ? "photo.jpg" : "photo.png"));
    }
    std::string Wall() const { return Folder().File(pInputs->strPrefix + (bJpeg ? "wall.jpg" : "wall.png")); }
    std::string Out(const std::string& who) const { return Folder().File(who + "_" + strName + ".png"); }
};

// The seed (the sky) and its colour in the decoded edit image, read once per job.
struct CSeed {
    int32_t x = S::kSeedX, y = S::kSeedY;
    int red = 0, green = 0, blue = 0;
    bool bRead = false;
};

std::map<std::string, CSeed>& Seeds()
{
    static std::map<std::string, CSeed> seeds;
    return seeds;
}

const CSeed& SeedOf(const CJob& job)
{
    CSeed& seed = Seeds()[job.strName];
    if (!seed.bRead) {
        seed.bRead = true;
        if (auto edit = LoadImageFile(job.Edit()); edit && !edit->IsEmpty()) {
            seed.red = edit->GetRed(seed.x, seed.y);
            seed.green = edit->GetGreen(seed.x, seed.y);
            seed.blue = edit->GetBlue(seed.x, seed.y);
        }
    }
    return seed;
}

std::vector<std::string> OurCommand(const CJob& job)
{
    const CSeed& seed = SeedOf(job);
    return {QUORREL_CLI_PATH, "compose",
            "--mode",         job.bFill ? "fill" : "whole",
            "--edit",         job.Edit(),
            "--wall",         job.Wall(),
            "--out",          job.Out("quorrel"),
            "--at",           std::to_string(seed.x) + "," + std::to_string(seed.y)};
}

std::string Range(const CSeed& seed, int sign, bool bgr)
{
    const int t = S::kTolerance * sign;
    char text[64];
    if (bgr)
        std::snprintf(text, sizeof text, "%d, %d, %d", seed.blue + t, seed.green + t, seed.red + t);
    else
        std::snprintf(text, sizeof text, "'%d %d %d'", seed.red + t, seed.green + t, seed.blue + t);
    return text;
}

// libvips's tools, one operation per command through its own uncompressed
// files: the range mask, for the fill its 4-connected part around the seed,
// then the wall where the mask is set; PNG at compression 3.
std::vector<std::string> VipsCommand(const CJob& job)
{
    const CSeed& seed = SeedOf(job);
    const std::string d = Folder().File("vips_" + job.strName + "_");
    std::string script = "set -e; vips copy '" + job.Edit() + "' " + d + "e.v; " + "vips relational_const " +
                         d + "e.v " + d + "lo.v moreeq " + Range(seed, -1, false) + "; " +
                         "vips relational_const " + d + "e.v " + d + "hi.v lesseq " + Range(seed, 1, false) +
                         "; " + "vips boolean " + d + "lo.v " + d + "hi.v " + d + "b.v and; " +
                         "vips bandbool " + d + "b.v " + d + "m.v and; ";
    if (job.bFill)
        script += "vips draw_flood --equal " + d + "m.v 128 " + std::to_string(seed.x) + " " +
                  std::to_string(seed.y) + "; vips relational_const " + d + "m.v " + d +
                  "f.v equal 128; mv " + d + "f.v " + d + "m.v; ";
    script += "vips ifthenelse " + d + "m.v '" + job.Wall() + "' " + d + "e.v '" + job.Out("vips") +
              "[compression=3]'; rm -f " + d + "*.v";
    return {"sh", "-c", script};
}

// OpenCV from Python: inRange (and for the fill floodFill with a fixed range,
// 4-connected), copyTo, PNG at compression 3.
std::vector<std::string> OpenCvCommand(const CJob& job)
{
    const CSeed& seed = SeedOf(job);
    std::string code = "import cv2, numpy as np\n"
                       "e = cv2.imread('" +
                       job.Edit() + "', cv2.IMREAD_COLOR)\nw = cv2.imread('" + job.Wall() +
                       "', cv2.IMREAD_COLOR)\n";
    if (job.bFill) {
        const int t = S::kTolerance;
        code += "m = np.zeros((e.shape[0] + 2, e.shape[1] + 2), np.uint8)\n"
                "cv2.floodFill(e, m, (" +
                std::to_string(seed.x) + ", " + std::to_string(seed.y) + "), 0, (" + std::to_string(t) +
                ", " + std::to_string(t) + ", " + std::to_string(t) + "), (" + std::to_string(t) + ", " +
                std::to_string(t) + ", " + std::to_string(t) +
                "), 4 | cv2.FLOODFILL_FIXED_RANGE | cv2.FLOODFILL_MASK_ONLY | (255 << 8))\n"
                "m = m[1:-1, 1:-1]\n";
    } else {
        code += "m = cv2.inRange(e, (" + Range(seed, -1, true) + "), (" + Range(seed, 1, true) + "))\n";
    }
    code += "cv2.copyTo(w, m, e)\ncv2.imwrite('" + job.Out("opencv") +
            "', e, [cv2.IMWRITE_PNG_COMPRESSION, 3])\n";
    return {Python(), "-c", code};
}

// Whether the two files decode to the same pixels (blue, green, red).
bool SamePixels(const std::string& a, const std::string& b)
{
    auto pa = LoadImageFile(a);
    auto pb = LoadImageFile(b);
    if (!pa || !pb || pa->IsEmpty() || pa->GetWidth() != pb->GetWidth() || pa->GetHeight() != pb->GetHeight())
        return false;
    const uint8_t* p = pa->GetBits();
    const uint8_t* q = pb->GetBits();
    for (size_t i = 0; i < pa->GetByteCount(); i += 4)
        if (p[i] != q[i] || p[i + 1] != q[i + 1] || p[i + 2] != q[i + 2])
            return false;
    return true;
}

enum class EPeer { Vips, OpenCv };

struct CPeerNote {
    std::string strJob;
    std::string strPeer;
    std::string strWhy; // why it does not count
};
std::vector<CPeerNote>& PeerNotes()
{
    static std::vector<CPeerNote> notes;
    return notes;
}

// Whether a peer's result for a job was checked and counts, by "job/peer".
std::map<std::string, bool>& Verdicts()
{
    static std::map<std::string, bool> verdicts;
    return verdicts;
}

std::vector<CJob>& Jobs()
{
    static std::vector<CJob> jobs;
    return jobs;
}

CCaseInfo Info(const std::string& name)
{
    CCaseInfo info;
    info.m_strName = name;
    return info;
}

std::string OurName(const CJob& job)
{
    return (job.pInputs->nSide ? "L100_cli_" : "Cli_") + job.strName;
}
std::string PeerName(const CJob& job, EPeer peer)
{
    return std::string(job.pInputs->nSide ? "L100_" : "") +
           (peer == EPeer::Vips ? "Peer_vips_" : "Peer_opencv_") + job.strName;
}

void RegisterJob(const CJob& job, const CBenchScene& scene, int repetitions)
{
    Jobs().push_back(job);
    CJob* pJob = &Jobs().back();
    // Ours first: the peers' results are checked against its file.
    CSequence ours;
    ours.m_begin = [pJob, &scene] { return EnsureInputs(*pJob->pInputs, scene); };
    ours.m_step = [pJob](int64_t) { return RunProgram(OurCommand(*pJob)).bOk; };
    AddSequenceCase(Info(OurName(job)), ours)->Repetitions(repetitions);
    for (EPeer peer : {EPeer::Vips, EPeer::OpenCv}) {
        if (peer == EPeer::Vips ? !HaveVips() : !HaveOpenCvPython())
            continue;
        AddSequenceCase(
            Info(PeerName(job, peer)),
            CSequence{
                [pJob, peer, &scene] {
                    // Untimed: one run whose pixels must be ours.
                    if (!EnsureInputs(*pJob->pInputs, scene))
                        return false;
                    if (!std::filesystem::exists(pJob->Out("quorrel")) && !RunProgram(OurCommand(*pJob)).bOk)
                        return false;
                    const auto command = peer == EPeer::Vips ? VipsCommand(*pJob) : OpenCvCommand(*pJob);
                    const std::string who = peer == EPeer::Vips ? "vips" : "opencv";
                    const std::string key = pJob->strName + "/" + who;
                    if (Verdicts().count(key))
                        return Verdicts()[key];
                    std::string why;
                    if (!RunProgram(command).bOk)
                        why = "failed";
                    else if (!SamePixels(pJob->Out(who), pJob->Out("quorrel")))
                        why = "pixels differ from ours";
                    if (!why.empty())
                        PeerNotes().push_back({pJob->strName, who, why});
                    return Verdicts()[key] = why.empty();
                },
                [pJob, peer](int64_t) {
                    return RunProgram(peer == EPeer::Vips ? VipsCommand(*pJob) : OpenCvCommand(*pJob)).bOk;
                },
                nullptr, 1})
            ->Repetitions(repetitions);
    }
}

// The peak resident memory of one 100 MP whole composite in images of 400 MB,
// and in MB the peak of the same composite of a 1 x 1 image (the program's own
// code and libraries).
struct CPeak {
    double dImageSizes = 0;
    double dIdleMb = 0;
};
std::optional<CPeak>& PeakImageSizes()
{
    static std::optional<CPeak> peak;
    return peak;
}
CInputs& Inputs12()
{
    static CInputs inputs{0, false, false, "m12_"};
    return inputs;
}
CInputs& Inputs100()
{
    static CInputs inputs{kLargeSide, false, false, "m100_"};
    return inputs;
}

} // namespace

std::string RegisterCliCases(const CBenchScene& scene)
{
    Jobs().reserve(16); // the cases keep pointers to their jobs
    for (bool jpeg : {false, true})
        for (bool fill : {false, true})
            RegisterJob({std::string(fill ? "fill" : "whole") + (jpeg ? "_jpeg" : "_png") + "_12MP",
                         &Inputs12(), fill, jpeg},
                        scene, 5);
    for (bool jpeg : {false, true})
        for (bool fill : {false, true})
            RegisterJob(
                {std::string(fill ? "fill" : "whole") + (jpeg ? "_jpeg" : "_png"), &Inputs100(), fill, jpeg},
                scene, 3);
    CSequence peak;
    peak.m_begin = [&scene] {
        auto tiny = CImageBuffer::CreateBlankImage(1, 1);
        return EnsureInputs(Inputs100(), scene) && tiny &&
               SaveToFile(*tiny, Folder().File("tiny.png"), "image/png", 0) == ESaveError::None;
    };
    peak.m_step = [](int64_t) {
        const CJob& job = Jobs()[4]; // whole_png at 100 MP
        // The program's own code and libraries: the same composite of a 1 x 1 image.
        const CRunResult idle = RunProgram({QUORREL_CLI_PATH, "compose", "--mode", "whole", "--edit",
                                            Folder().File("tiny.png"), "--wall", Folder().File("tiny.png"),
                                            "--out", Folder().File("tiny_out.png"), "--at", "0,0"},
                                           true);
        const CRunResult run = RunProgram(OurCommand(job), true);
        if (!idle.bOk || !run.bOk || idle.nPeakKb <= 0)
            return false;
        PeakImageSizes() = CPeak{double(run.nPeakKb) * 1024 / (double(kLargeSide) * kLargeSide * 4),
                                 double(idle.nPeakKb) / 1024};
        return true;
    };
    AddSequenceCase(Info("L100_cli_peak_rss"), peak)->Repetitions(1);
    std::string missing;
    if (!HaveVips())
        missing += "libvips-tools";
    if (!HaveOpenCvPython())
        missing += std::string(missing.empty() ? "" : ", ") + "python3-opencv";
    return missing;
}

void PrintCliCases(FILE* out)
{
    const CBenchResults& results = CBenchResults::Get();
    bool any = false;
    for (const CJob& job : Jobs())
        any = any || results.SecondsOf(OurName(job));
    if (!any && !PeakImageSizes())
        return;
    std::fprintf(
        out,
        "\nquorrel-cli against its peers (whole processes, PNG out; target <= %.1fx the fastest peer "
        "whose pixels are ours)\n",
        kPeerShare);
    std::fprintf(out, "%-22s %10s %10s %10s %8s  %s\n", "case", "ours ms", "vips ms", "opencv ms", "ratio",
                 "met");
    int met = 0, missed = 0, notRun = 0;
    for (const CJob& job : Jobs()) {
        const auto ours = results.SecondsOf(OurName(job));
        if (!ours)
            continue;
        const auto vips = results.SecondsOf(PeerName(job, EPeer::Vips));
        const auto opencv = results.SecondsOf(PeerName(job, EPeer::OpenCv));
        auto ms = [](const std::optional<double>& s) {
            if (!s)
                return std::string("-");
            char text[32];
            std::snprintf(text, sizeof text, "%.0f", *s * 1e3);
            return std::string(text);
        };
        std::optional<double> fastest;
        for (const auto& peer : {vips, opencv})
            if (peer && (!fastest || *peer < *fastest))
                fastest = peer;
        const std::string name = (job.pInputs->nSide ? "L100_" : "") + job.strName;
        if (!fastest) {
            ++notRun;
            std::fprintf(out, "%-22s %10s %10s %10s %8s  %s\n", name.c_str(), ms(ours).c_str(), "-", "-", "-",
                         HaveVips() || HaveOpenCvPython() ? "not run (no peer result counts)"
                                                          : "not run (peers not installed)");
            continue;
        }
        const double ratio = *ours / *fastest;
        const bool ok = ratio <= kPeerShare;
        (ok ? met : missed)++;
        std::fprintf(out, "%-22s %10s %10s %10s %8.2f  %s\n", name.c_str(), ms(ours).c_str(),
                     ms(vips).c_str(), ms(opencv).c_str(), ratio, ok ? "yes" : "NO");
    }
    if (const auto& peak = PeakImageSizes()) {
        const bool ok = peak->dImageSizes <= kPeakImageSizes;
        (ok ? met : missed)++;
        std::fprintf(
            out,
            "%-22s %10s %10s %10s %8.2f  %s  (peak resident memory in 400 MB images, target <= %.1f; "
            "of it the program's own code and libraries %.0f MB)\n",
            "L100_whole_peak_rss", "", "", "", peak->dImageSizes, ok ? "yes" : "NO", kPeakImageSizes,
            peak->dIdleMb);
    }
    for (const CPeerNote& note : PeerNotes())
        std::fprintf(out, "%s's %s does not count: %s\n", note.strPeer.c_str(), note.strJob.c_str(),
                     note.strWhy.c_str());
    std::fprintf(out, "quorrel-cli targets met: %d, not met: %d, not run: %d\n", met, missed, notRun);
}
