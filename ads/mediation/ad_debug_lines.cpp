/*
 * Turns the state of a MerrowSdk into text lines without changing it. First comes one line per
 * sequence, built from a peek at its plan, then one line per journal entry for the newest
 * decisions, oldest of them first.
 */
#include "ads/mediation/ad_debug_lines.hpp"

#include "ads/mediation/merrow_sdk.hpp"

namespace ads {

std::vector<std::string> adDebugLines(const MerrowSdk& sdk, size_t recent) {
    std::vector<std::string> out;
    for (size_t id = 0; id < sdk.adSequences.size(); ++id) {
        const SequencePlan plan = sdk.peekSequence(static_cast<int>(id));
        std::string line = "seq " + std::to_string(id) + ": ";
        // The plan's other fields are read only once valid holds, so this test comes first.
        if (!plan.valid)
            line += "no networks";
        else if (plan.skipsFirst)
            line += "skips its first call";
        else {
            line += "next " + toString(plan.network) + " (position " + std::to_string(plan.position) + ")";
            line += plan.failOverWouldRun ? ", fail-over " + toString(plan.failOver) : ", no fail-over";
        }
        out.push_back(std::move(line));
    }
    const auto& journal = sdk.decisionJournal();
    // With 10 entries and recent 6 the loop starts at 4; with 3 entries it starts at 0. Comparing
    // before subtracting keeps the unsigned difference from wrapping.
    const size_t first = journal.size() > recent ? journal.size() - recent : 0;
    for (size_t i = first; i < journal.size(); ++i) {
        const SequenceDecision& d = journal[i];
        std::string line =
            "#" + std::to_string(d.seq) + " seq " + std::to_string(d.sequenceId) + ": " + toString(d.outcome);
        // A negative position leaves out the network and its result, so the line ends with the
        // outcome.
        if (d.position >= 0) line += " " + toString(d.network) + (d.networkResult ? " shown" : " failed");
        if (d.failOverTried)
            line += ", fail-over " + toString(d.failOver) + (d.failOverResult ? " shown" : " failed") +
                    (d.failOverRetried ? " (tried twice)" : "");
        out.push_back(std::move(line));
    }
    return out;
}

} // namespace ads
