// What a run of the host program came to, as one plain record: every fact that the
// log's closing line, the line on standard error and the exit status are made from.
// A listener of the emulated PC's events fills it (run_recorder.h); nothing else
// looks at the PC to tell what the run did.
#pragma once

#include <string>
#include <vector>

namespace zum::app {

struct RunRecord {
    // The child programs run (the archiver, once per archive), and those of them
    // that failed: ended with a status other than 0, or did not run at all.
    int runs = 0;
    int failed = 0;

    enum class Ending { normal, error_report, refusal };
    // How the program ended, and its last words as it wrote them: the report line
    // ("Error 53 at pgm-ctr: 152") or the refusal ("Requires DOS 2/3.XX").
    Ending ending = Ending::normal;
    std::string ending_text;
    // What the PC refused where DOS has only an error number, in words, in order.
    std::vector<std::string> refusals;
};

}  // namespace zum::app
