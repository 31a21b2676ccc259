// quorrel-bench: times the core's kernels on camera-sized images, each as a
// ratio to a memcpy of one pixel buffer timed in the same run, and prints a
// summary with the targets. QUORREL_BASELINE=1 times the baseline code path.
#include "BenchCases.h"
#include "BenchResults.h"
#include "SummaryReporter.h"
#include "ThreadLimit.h"

#include "image/CodePath.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

std::string AvailablePaths()
{
    std::string names;
    for (ECodePath path : AvailableCodePaths())
        names += std::string(names.empty() ? "" : ", ") + CodePathName(path);
    return names;
}

void PrintSetting(const CBenchScene& scene, double seconds)
{
    std::printf("code path: %s (this machine offers: %s; QUORREL_BASELINE=1 forces the baseline)\n",
                CodePathName(ActiveCodePath()), AvailablePaths().c_str());
    std::printf("threads: %d by default (QUORREL_THREADS chooses); the _1core case is limited to one\n",
                CThreadLimit::DefaultThreads());
    std::printf(
        "images: %d x %d photo-like, wall and checkerboard, made in %.2f s; the sky's range takes %.1f %% "
        "of the photo\n",
        CBenchScene::kWidth, CBenchScene::kHeight, seconds, scene.m_dAreaShare * 100);
    std::printf("OpenCV comparison: %s\n\n", HaveOpenCvCases() ? "built (single-threaded)" : "not built");
    std::fflush(stdout);
}

// Every ratio needs the baseline, so a filter that picks cases keeps it.
std::string FilterWithBaseline(const std::string& filter)
{
    // An empty filter, "." and "all" already include the baseline. A leading '-' makes the library
    // exclude what matches, so putting a pattern in front would change its meaning.
    if (filter.empty() || filter == "." || filter == "all" || filter[0] == '-')
        return filter;
    // "cv_blur" becomes "^memcpy_48MB/|cv_blur". The slash matches the start of the settings the
    // library appends to the name and keeps memcpy_48MB_again out.
    return "^" + BenchName::kMemcpy + "/|" + filter;
}

} // namespace

int main(int argc, char** argv)
{
    // Takes the library's own flags out of argv, so whatever is left is unknown and ends the
    // program before any image is made.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    const auto start = std::chrono::steady_clock::now();
    // Must outlive the run below: registered cases hold references to it and use it when they are
    // timed.
    const CBenchScene scene = CBenchScene::Make();
    const std::chrono::duration<double> made = std::chrono::steady_clock::now() - start;
    // The registration that follows reads the images without checking them, RegisterBaseline the
    // photo for one.
    if (!scene.m_pPhoto || !scene.m_pWall || !scene.m_pChecker || !scene.m_pIllustration ||
        !scene.m_pBrush64 || !scene.m_pBrush256) {
        std::fprintf(stderr, "quorrel-bench: not enough memory for the test images\n");
        return 1;
    }
    PrintSetting(scene, made.count());

    // The library runs cases in the order they are registered. The baseline comes first because
    // ratios divide by it, the OpenCV cases come before those compared with them, and the second
    // memcpy comes last to show drift over the whole run.
    RegisterBaseline(scene);
    RegisterOpenCvCases(scene);
    RegisterCoreCases(scene);
    const std::string pending = RegisterViewCases(scene);
    const std::string editorPending = RegisterEditorCases(scene);
    const std::string peersMissing = RegisterCliCases(scene);
    if (!peersMissing.empty())
        std::printf("quorrel-cli's peers: %s not installed; their cases do not run and count as not run\n\n",
                    peersMissing.c_str());
    RegisterBaselineCheck();

    CSummaryReporter reporter(BenchName::kMemcpy, isatty(STDOUT_FILENO) != 0);
    benchmark::RunSpecifiedBenchmarks(&reporter, FilterWithBaseline(benchmark::GetBenchmarkFilter()));
    std::fflush(stdout);

    // Has to follow the run, since the times it prints are recorded while the cases execute.
    CBenchResults::Get().PrintSummary(stdout);
    std::printf("code path: %s\n", CodePathName(ActiveCodePath()));
    if (!pending.empty())
        std::printf("%s\n", pending.c_str());
    if (!editorPending.empty())
        std::printf("editor cases %s\n", editorPending.c_str());
    PrintCliCases(stdout);
    if (!peersMissing.empty())
        std::printf("peers not installed: %s\n", peersMissing.c_str());
    FinishEditorCases();
    benchmark::Shutdown();
    return 0;
}
