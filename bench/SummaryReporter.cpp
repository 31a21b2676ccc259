/*
 * Prints the usual Google Benchmark console table and, before each batch is printed, stores at
 * most one time per run name: the baseline's wall and CPU time, or another case's wall time.
 * Failed runs are left out of the stored figures but still reach the table.
 */
#include "SummaryReporter.h"

#include "BenchResults.h"

CSummaryReporter::CSummaryReporter(std::string baselineName, bool colour)
    : ConsoleReporter(colour ? OO_ColorTabular : OO_Tabular), m_strBaseline(std::move(baselineName))
{
}

void CSummaryReporter::ReportRuns(const std::vector<Run>& runs)
{
    for (const Run& run : runs) {
        if (run.error_occurred)
            continue;
        // The median of the repetitions, or the only run when there is one.
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
        if (!median && !single)
            continue;
        // The multiplier is units per second, so a run of 2.5 ms is stored as 2.5 / 1000 = 0.0025
        // s.
        const double multiplier = benchmark::GetTimeUnitMultiplier(run.time_unit);
        const double seconds = run.GetAdjustedRealTime() / multiplier;
        const std::string& name = run.run_name.function_name;
        if (name == m_strBaseline)
            CBenchResults::Get().SetBaseline(seconds, run.GetAdjustedCPUTime() / multiplier);
        else
            CBenchResults::Get().Record(name, seconds);
    }
    ConsoleReporter::ReportRuns(runs);
}
