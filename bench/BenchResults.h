#pragma once

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

// What a case must reach, as a ratio to the memcpy baseline: a fixed limit,
// another case's ratio plus an offset or times a factor, or no slower than
// another case.
struct CTarget {
    enum class EKind { None, AtMost, CasePlus, CaseTimes, NoSlowerThan };
    EKind m_eKind = EKind::None;
    double m_dValue = 0;
    std::string m_strCase;
    // Fixed limit that stands when the other case did not run (negative: none).
    double m_dFallback = -1;

    static CTarget None() { return {}; }
    static CTarget AtMost(double ratio) { return {EKind::AtMost, ratio, {}, -1}; }
    static CTarget CasePlus(const std::string& name, double offset)
    {
        return {EKind::CasePlus, offset, name, -1};
    }
    static CTarget CaseTimes(const std::string& name, double factor)
    {
        return {EKind::CaseTimes, factor, name, -1};
    }
    static CTarget NoSlowerThan(const std::string& name, double fallback)
    {
        return {EKind::NoSlowerThan, 0, name, fallback};
    }
};

// Description of one case as the summary shows it.
struct CCaseInfo {
    std::string m_strName;
    CTarget m_target;
    // Comparison cases (OpenCV) whose times add up to the same job; empty if none.
    std::vector<std::string> m_vecCompare;
    // Units of work per run (pixel-mixes, say) shown as G units per second; 0 if none.
    double m_dWork = 0;
    std::string m_strWorkUnit;
    // When set, the table also shows how many runs fit in a second ("moves/s").
    std::string m_strRateUnit;
};

// Median time of every case of this run, the memcpy baseline among them, and
// the summary table built from them.
class CBenchResults {
  public:
    static CBenchResults& Get();

    void Describe(const CCaseInfo& info);
    const CCaseInfo* Find(const std::string& name) const;

    // Real and processor time of the baseline: a memcpy that got much less than a
    // whole core was sharing the machine, and every ratio of the run is doubtful.
    void SetBaseline(double seconds, double cpuSeconds)
    {
        m_dBaseline = seconds;
        m_dBaselineCpu = cpuSeconds;
    }
    // Seconds of one memcpy of the pixel buffer; 0 until measured.
    double GetBaseline() const { return m_dBaseline; }
    double GetBaselineBytes() const { return m_dBaselineBytes; }
    void SetBaselineBytes(double bytes) { m_dBaselineBytes = bytes; }

    void Record(const std::string& name, double seconds) { m_mapSeconds[name] = seconds; }
    std::optional<double> SecondsOf(const std::string& name) const;
    std::optional<double> RatioOf(const std::string& name) const;
    // The ratio limit of target, once the cases it depends on have been measured.
    std::optional<double> LimitOf(const CTarget& target) const;
    // Sum of the comparison cases' times, if all of them ran.
    std::optional<double> CompareSecondsOf(const CCaseInfo& info) const;

    // A remark shown with the case in the table (a file size, say).
    void SetNote(const std::string& name, const std::string& note) { m_mapNotes[name] = note; }

    // Table of every measured case: median time, ratio, target, met.
    void PrintSummary(FILE* out) const;

  private:
    std::vector<CCaseInfo> m_vecCases;
    std::map<std::string, double> m_mapSeconds;
    std::map<std::string, std::string> m_mapNotes;
    double m_dBaseline = 0;
    double m_dBaselineCpu = 0;
    double m_dBaselineBytes = 0;
};
