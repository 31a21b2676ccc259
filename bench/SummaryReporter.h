#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

// The console reporter that also hands each case's median time to the results,
// as soon as the case has finished, so that later cases can report their ratio
// to the baseline and to the cases they are compared with.
class CSummaryReporter : public benchmark::ConsoleReporter {
  public:
    CSummaryReporter(std::string baselineName, bool colour);
    void ReportRuns(const std::vector<Run>& runs) override;

  private:
    std::string m_strBaseline;
};
