/*
 * Keeps the run's median times and turns them into ratios, target limits and the closing table.
 * One shared object holds the case descriptions in the order Describe received them, and maps of
 * times and notes; the case name ties these together. Ratios and limits are worked out on request
 * from what has been recorded so far, so PrintSummary belongs after the run. A missing time
 * travels as an empty optional, which leaves the case or its comparison out of the table or shows
 * as "?".
 */
#include "BenchResults.h"

#include <algorithm>

CBenchResults& CBenchResults::Get()
{
    static CBenchResults results;
    return results;
}

void CBenchResults::Describe(const CCaseInfo& info)
{
    m_vecCases.push_back(info);
}

// Returns the first match. The pointer goes into the vector, so a later Describe may invalidate
// it.
const CCaseInfo* CBenchResults::Find(const std::string& name) const
{
    for (const CCaseInfo& info : m_vecCases) {
        if (info.m_strName == name)
            return &info;
    }
    return nullptr;
}

std::optional<double> CBenchResults::SecondsOf(const std::string& name) const
{
    const auto it = m_mapSeconds.find(name);
    if (it == m_mapSeconds.end())
        return std::nullopt;
    return it->second;
}

std::optional<double> CBenchResults::RatioOf(const std::string& name) const
{
    const auto seconds = SecondsOf(name);
    // A baseline of 0 means it has not been measured; the check also prevents a division by zero.
    // With a baseline of 8 ms, a case of 24 ms has the ratio 3.
    if (!seconds || m_dBaseline <= 0)
        return std::nullopt;
    return *seconds / m_dBaseline;
}

std::optional<double> CBenchResults::LimitOf(const CTarget& target) const
{
    switch (target.m_eKind) {
    case CTarget::EKind::None:
        return std::nullopt;
    case CTarget::EKind::AtMost:
        return target.m_dValue;
    case CTarget::EKind::CasePlus:
    case CTarget::EKind::CaseTimes:
    case CTarget::EKind::NoSlowerThan: {
        // With the other case at ratio 2.0, CasePlus 0.5 gives 2.5 and CaseTimes 0.7 gives 1.4.
        // NoSlowerThan carries the value 0, so the addition returns 2.0 unchanged.
        if (const auto ratio = RatioOf(target.m_strCase))
            return target.m_eKind == CTarget::EKind::CaseTimes ? *ratio * target.m_dValue
                                                               : *ratio + target.m_dValue;
        // The fallback is itself a ratio and so means nothing without a baseline. CasePlus and
        // CaseTimes set it to -1 and get no limit here.
        if (target.m_dFallback >= 0 && m_dBaseline > 0)
            return target.m_dFallback;
        return std::nullopt;
    }
    }
    return std::nullopt;
}

std::optional<double> CBenchResults::CompareSecondsOf(const CCaseInfo& info) const
{
    if (info.m_vecCompare.empty())
        return std::nullopt;
    double sum = 0;
    for (const std::string& name : info.m_vecCompare) {
        const auto seconds = SecondsOf(name);
        // One missing time voids the whole sum: a partial one would make the comparison look
        // faster than it is.
        if (!seconds)
            return std::nullopt;
        sum += *seconds;
    }
    return sum;
}

namespace {

std::string Format(const char* format, double value)
{
    // The format must contain exactly one conversion for a double; longer text is cut to 63
    // characters.
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string DescribeTarget(const CTarget& target, const std::optional<double>& limit, bool caseMeasured)
{
    const std::string value = limit ? Format("%.2f", *limit) : std::string("?");
    // A limit without a measured other case can only be the fixed fallback, so the other case's
    // name is left out.
    if (target.m_eKind != CTarget::EKind::AtMost && limit && !caseMeasured)
        return "<= " + value; // the fallback
    switch (target.m_eKind) {
    case CTarget::EKind::None:
        return "-";
    case CTarget::EKind::AtMost:
        return "<= " + value;
    case CTarget::EKind::CasePlus:
        return "<= " + value + " (" + target.m_strCase + " + " + Format("%g", target.m_dValue) + ")";
    case CTarget::EKind::CaseTimes:
        return "<= " + value + " (" + target.m_strCase + " x " + Format("%g", target.m_dValue) + ")";
    case CTarget::EKind::NoSlowerThan:
        return "<= " + value + " (" + target.m_strCase + ")";
    }
    return "-";
}

} // namespace

void CBenchResults::PrintSummary(FILE* out) const
{
    std::fprintf(out, "\nSummary (medians; ratio = time / memcpy of the same run)\n");
    if (m_dBaseline > 0) {
        std::fprintf(out, "memcpy baseline: %.3f ms for %.1f MB (%.2f GB/s)\n", m_dBaseline * 1e3,
                     m_dBaselineBytes / 1e6, m_dBaselineBytes / m_dBaseline / 1e9);
        // A memcpy that took 10 ms with 8 ms of processor time had 80 % of a core and triggers the
        // warning.
        if (m_dBaselineCpu < 0.9 * m_dBaseline) {
            std::fprintf(out,
                         "WARNING: the baseline had only %.0f %% of a core: other programs were running, the "
                         "ratios are doubtful\n",
                         100 * m_dBaselineCpu / m_dBaseline);
        }
    } else {
        std::fprintf(out, "memcpy baseline: not measured (was it filtered out?): no ratios\n");
    }
    size_t nameWidth = 4;
    for (const CCaseInfo& info : m_vecCases)
        nameWidth = std::max(nameWidth, info.m_strName.size());
    // The '*' in a printf width takes an int, not a size_t.
    const int w = static_cast<int>(nameWidth);
    std::fprintf(out, "%-*s  %10s  %8s  %-40s  %-7s  %s\n", w, "case", "ms", "ratio", "target (as a ratio)",
                 "met", "notes");
    int met = 0, missed = 0;
    for (const CCaseInfo& info : m_vecCases) {
        const auto seconds = SecondsOf(info.m_strName);
        // Cases that were filtered out or failed to record a time get no row and count neither as
        // met nor as missed.
        if (!seconds)
            continue;
        const auto ratio = RatioOf(info.m_strName);
        const auto limit = LimitOf(info.m_target);
        std::string verdict = "-";
        // Reaching the limit exactly counts as met. "-" stays for a case without a target, and "?"
        // marks a target whose ratio or limit could not be worked out.
        if (ratio && limit) {
            const bool ok = *ratio <= *limit;
            verdict = ok ? "met" : "NOT MET";
            (ok ? met : missed)++;
        } else if (info.m_target.m_eKind != CTarget::EKind::None) {
            verdict = "?";
        }
        std::string notes;
        // Our time divided by theirs: 0.50x means half of OpenCV's time.
        if (const auto other = CompareSecondsOf(info))
            notes += Format("%.2fx OpenCV", *seconds / *other);
        if (info.m_dWork > 0) {
            if (!notes.empty())
                notes += ", ";
            notes += Format("%.2f G ", info.m_dWork / *seconds / 1e9) + info.m_strWorkUnit + "/s";
        }
        if (!info.m_strRateUnit.empty()) {
            if (!notes.empty())
                notes += ", ";
            notes += Format("%.0f ", 1 / *seconds) + info.m_strRateUnit + "/s";
        }
        if (const auto note = m_mapNotes.find(info.m_strName); note != m_mapNotes.end()) {
            if (!notes.empty())
                notes += ", ";
            notes += note->second;
        }
        // The strings made by Format and DescribeTarget live until the end of this whole
        // statement, so their c_str() pointers are valid during the call but must not be stored.
        std::fprintf(
            out, "%-*s  %10.3f  %8s  %-40s  %-7s  %s\n", w, info.m_strName.c_str(), *seconds * 1e3,
            ratio ? Format("%.2f", *ratio).c_str() : "?",
            DescribeTarget(info.m_target, limit, RatioOf(info.m_target.m_strCase).has_value()).c_str(),
            verdict.c_str(), notes.c_str());
    }
    std::fprintf(out, "targets met: %d, not met: %d\n", met, missed);
}
