// The batch run: every archive of the archive directory stamped by one archiver
// run, each behind its progress screen, then the credits; and the program's entry.
#include "driver/batch.h"

#include <new>

#include "driver/config.h"
#include "driver/literals.h"
#include "driver/screens.h"

namespace zum {

namespace {

// An archive name as the search delivers it: 8.3, so at most 12 characters.
constexpr std::uint16_t kLongestArchiveName = 12;
constexpr std::uint16_t kLongestCommentPath = kCommandTextLimit - kCommandFixedBytes - kLongestArchiveName;

// The command line reaches the interpreter cut to kCommandTextLimit bytes, so a
// comment path longer than kLongestCommentPath (up to its zero byte, where DOS and
// the interpreter end it) could lose its end there, and the redirection would read
// another file than the one opened here. Such a path is refused as the open
// refuses a name it cannot use, before the first archive, whatever its name.
void refuse_path_the_command_cuts(Runtime& rt, const StrVar& path) {
    const std::uint8_t* bytes = str_bytes(rt, str_var(path));
    for (std::uint16_t i = 0; i < path.value.length && bytes[i] != 0; ++i) {
        if (i == kLongestCommentPath) raise_error(rt, kErrorUnusableName);
    }
}

}  // namespace

// Runs the archiver once on each archive found in the configured directory, with the comment file
// redirected to its input. program_main hands run_batch to program_run, and batch_run then does
// the work; BatchVariables carries the paths, the current name and both counters from step to
// step. Each at() sets the call site for the calls after it, so a step that is moved must take its
// at() along.
StrValue archiver_command(Runtime& rt, const BatchVariables& vars) {
    at(rt, kSiteBuildCommand);
    const StrValue archiver = str_of(rt, kArchiver);
    at(rt, kSiteArchiverOptions);
    const StrValue options = str_of(rt, kArchiverOptions);
    at(rt, kSiteJoinOptions);
    StrValue line = str_concat(rt, archiver, options);
    at(rt, kSiteJoinArchiveName);
    line = str_concat(rt, line, str_var(vars.archive_name));
    at(rt, kSiteRedirectInput);
    const StrValue redirect = str_of(rt, kRedirectInput);
    at(rt, kSiteJoinRedirect);
    line = str_concat(rt, line, redirect);
    at(rt, kSiteJoinCommentPath);
    return str_concat(rt, line, str_var(vars.comment_path));
}

void batch_run(Runtime& rt, BatchVariables& vars) {
    program_start(rt);
    at(rt, kSiteStartDir);
    str_assign(rt, vars.start_dir, dir_current(rt, str_of(rt, kEmpty)));
    config_read(rt, vars);
    at(rt, kSiteArchiveDrive);
    str_assign(rt, vars.archive_drive, str_left(rt, str_var(vars.archive_dir), 1));
    at(rt, kSiteChangeDrive);
    dir_change_drive(rt, str_var(vars.archive_drive));
    at(rt, kSiteChangeDir);
    dir_change(rt, str_var(vars.archive_dir));
    vars.run_count = 0;
    at(rt, kSiteZipPattern);
    const StrValue pattern = str_of(rt, kZipPattern);
    at(rt, kSiteSearchFirst);
    str_assign(rt, vars.archive_name, search_first(rt, pattern, 0));
    vars.archive_number = 1;

    for (;;) {
        at(rt, kSiteLoopTest);
        if (str_compare(rt, str_var(vars.archive_name), str_of(rt, kEmpty)) != Ordering::greater) break;
        at(rt, kSiteOpenComment);
        refuse_path_the_command_cuts(rt, vars.comment_path);
        file_open_input(rt, str_var(vars.comment_path), kCommentFile);
        show_progress(rt, str_var(vars.archive_name), vars.archive_number);
        // The archiver runs exactly once per archive.
        while (vars.run_count == 0) {
            str_assign(rt, vars.command_line, archiver_command(rt, vars));
            at(rt, kSiteRunCommand);
            run_command(rt, str_var(vars.command_line));
            at(rt, kSitePendingError);
            check_pending_error(rt);
            at(rt, kSiteRunCount);
            vars.run_count = add_checked(rt, vars.run_count, 1);
        }
        at(rt, kSiteCloseComment);
        file_close(rt, kCommentFile);
        str_assign(rt, vars.archive_name, str_of(rt, kEmpty));
        at(rt, kSiteSearchNext);
        str_assign(rt, vars.archive_name, search_next(rt));
        vars.run_count = 0;
        at(rt, kSiteArchiveNumber);
        vars.archive_number = add_checked(rt, vars.archive_number, 1);
    }

    show_credits(rt);
    at(rt, kSiteReturnDrive);
    dir_change_drive(rt, str_var(vars.start_dir));
    at(rt, kSiteReturnDir);
    dir_change(rt, str_var(vars.start_dir));
    program_end(rt);
}

namespace {

// The context must be the BatchVariables pointer that program_main passes.
void run_batch(Runtime& rt, void* context) { batch_run(rt, *static_cast<BatchVariables*>(context)); }

}  // namespace

void program_main(Machine& pc, void* data, ProgramImage image) {
    auto* program = new (data) Program{};
    program->rt.variables = DriverVariables{&program->vars, sizeof(BatchVariables)};
    program_run(program->rt, pc, image, run_batch, &program->vars);
}

}  // namespace zum
