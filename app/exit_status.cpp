// The verdict on a run: the DOS program returns 0 in every case, and the host tells
// the cases apart by the run's record.
#include "app/exit_status.h"

#include <cstring>
#include <vector>

#include "app/explain.h"

namespace zum::app {

namespace {

// Turns the record of a finished run into an exit status and the lines for people. How the run
// ended picks the path: a refusal, a stop or an error report brings its own explanation and status
// 1, while a normal end is judged from the counts. The count line and the list of troubled
// archives are then built for either path, and a lost log is worked in after the status is known,
// because it may replace only the mild ones.
std::string plural(int n, const char* one, const char* more) { return std::to_string(n) + " " + (n == 1 ? one : more); }

// "2 stamped, 1 refused": the parts that are not 0, joined.
std::string joined(const std::vector<std::pair<int, std::string>>& parts) {
    std::string text;
    for (const auto& [count, words] : parts) {
        if (count == 0) continue;
        text += (text.empty() ? "" : ", ") + std::to_string(count) + " " + words;
    }
    return text;
}

// Counts of 0 drop out, so 3 runs with 2 stamped and 1 refused give "zum: 3 archives: 2 stamped, 1
// refused", and no runs at all give just "zum: 0 archives". A check adds failed and done together:
// either way it learned nothing about the comment.
std::string count_line(const RunRecord& r) {
    const std::string counts = r.checking
                                   ? joined({{r.already, r.already == 1 ? "carries the comment" : "carry the comment"},
                                             {r.stamped, "would be stamped"},
                                             {r.refused, "would be refused"},
                                             {r.failed + r.done, "could not be checked"}})
                                   : joined({{r.stamped, "stamped"},
                                             {r.already, "already carried the comment"},
                                             {r.done, "done (the archiver did not say more)"},
                                             {r.refused, "refused"},
                                             {r.failed, "failed"}});
    return "zum: " + plural(r.runs, "archive", "archives") + (r.checking ? " checked" : "") +
           (counts.empty() ? "" : ": " + counts);
}

std::string trouble_line(const ArchiveTrouble& t, bool checking) {
    std::string what;
    switch (t.outcome) {
        case ArchiveOutcome::refused: what = checking ? "would be refused" : "refused"; break;
        // A stamped archive is trouble only in a check, where it means the comment is still
        // lacking, so these words need no second form.
        case ArchiveOutcome::stamped: what = "would be stamped"; break;
        default: what = checking ? "could not be checked" : "failed"; break;
    }
    return "zum: " + what + ": " + t.name + (t.reason.empty() ? "" : ": " + t.reason) + "\n";
}

// In a check, whatever does not already carry the comment counts: 12 runs with 5 already leaves 7.
// In a stamping run only refused and failed count, and done does not.
int troubles_of(const RunRecord& r) { return r.checking ? r.runs - r.already : r.refused + r.failed; }

// The archives the summary names, and where to find those it leaves out.
std::string trouble_lines(const RunRecord& r, SummaryPlace place) {
    std::string text;
    const std::size_t shown = std::min(r.troubles.size(), kTroublesShown);
    for (std::size_t i = 0; i < shown; ++i) text += trouble_line(r.troubles[i], r.checking);
    // The total comes from the counters, not from the list, so archives counted but not listed
    // still show up here: 14 troubles with 10 shown give "and 4 more". The cast keeps the
    // subtraction signed, so that a negative result ends the function below instead of wrapping to
    // a huge number.
    const int more = troubles_of(r) - static_cast<int>(shown);
    if (more <= 0) return text;
    text += "zum: and " + std::to_string(more) + " more; ";
    text += place == SummaryPlace::log ? "each is named on its run line above\n"
                                       : "zum --check -q > FILE names every archive without the comment\n";
    return text;
}

// The order of the tests is the ranking: a failed archiver outweighs a refusal, and a refused ZIP
// archive outweighs files that are no ZIP. The comparisons rely on not_zip being a part of
// refused: 3 refused with 3 not ZIP gives 4, but 3 refused with 2 not ZIP gives 1.
int normal_status(const RunRecord& r) {
    if (r.checking) {
        if (r.failed + r.done > 0) return kExitArchiverFailed;
        if (r.stamped > 0 || r.refused > r.not_zip) return kExitError;
        return r.not_zip > 0 ? kExitOnlyNotZip : kExitDone;
    }
    if (r.failed > 0) return kExitArchiverFailed;
    if (r.refused > r.not_zip) return kExitError;
    return r.not_zip > 0 ? kExitOnlyNotZip : kExitDone;
}

// The lines for standard error about a run that went to its end.
std::string normal_message(const RunRecord& r) {
    std::string text;
    const std::string of = " of " + std::to_string(r.runs);
    if (r.checking) {
        if (r.failed + r.done > 0)
            text += "zum: " + plural(r.failed + r.done, "check", "checks") + of + " could not be made\n";
        if (r.stamped > 0) text += "zum: " + std::to_string(r.stamped) + of + " archives would be stamped\n";
        // One refused ZIP archive is enough for this wording, and the number printed is then all
        // refusals, the files that are no ZIP included. The other wording is for runs where
        // nothing else was refused.
        if (r.refused > r.not_zip) {
            text += "zum: " + std::to_string(r.refused) + of + " archives would be refused\n";
        } else if (r.not_zip > 0) {
            text += "zum: " + std::to_string(r.not_zip) + of + " files would be refused as no ZIP archive\n";
        }
        return text;
    }
    if (r.failed > 0) text += "zum: " + plural(r.failed, "archiver run", "archiver runs") + of + " failed\n";
    if (r.refused > r.not_zip) {
        text += "zum: " + std::to_string(r.refused) + of + " archives refused, left unchanged\n";
    } else if (r.not_zip > 0) {
        text += "zum: " + std::to_string(r.not_zip) + of + " files refused as no ZIP archive, left unchanged\n";
    }
    return text;
}

}  // namespace

RunVerdict run_verdict(const RunRecord& run, SummaryPlace place) {
    // A check that ran no archiver is a check all the same.
    RunRecord record = run;
    // This is set on the copy before anything reads it, because the status, the count line and the
    // trouble lines all choose their words by checking.
    record.checking = record.checking || record.check_only;
    RunVerdict v;
    std::string ending;
    switch (record.ending) {
        case RunRecord::Ending::refusal:
            v.status = kExitError;
            ending = "zum: refused to start: " + record.ending_text + "\n";
            break;
        case RunRecord::Ending::stopped:
            v.status = kExitError;
            ending = "zum: the check stopped before the archiver ran: " + record.ending_text + "\n";
            break;
        case RunRecord::Ending::error_report:
            v.status = kExitError;
            ending = explain_error(record);
            break;
        case RunRecord::Ending::normal:
            v.status = normal_status(record);
            v.message = normal_message(record);
            break;
    }
    // These lines are gathered whatever the ending, and kept apart from the message so that the
    // caller can print them on their own.
    for (const auto& words : record.refusals) v.refusals += "zum: " + words + "\n";
    // The log message is set even where the status stays, so a run with status 3 still reports the
    // lost log. A nonzero log_error is an errno value, as strerror reads it.
    if (record.log_error != 0) {
        // An error report, a refusal or a failed archiver run says more of what became
        // of the archives: it keeps its status.
        if (v.status == kExitDone || v.status == kExitOnlyNotZip) v.status = kExitLogLost;
        v.log_message = std::string("zum: the log could not be written: ") + std::strerror(record.log_error) + "\n";
    }
    v.count_line = count_line(record);
    // At most one of the two parts holds text: ending is filled for the three early endings, the
    // message for a normal one.
    v.message = ending + v.message;
    v.summary = ending + v.count_line + "\n" + trouble_lines(record, place);
    return v;
}

}  // namespace zum::app
