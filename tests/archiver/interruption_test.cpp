// The stand-in stopped at every one of its fault points (in the middle of and after
// each write, before and after each sync, around each step of its journal) while a
// comment grows, shrinks or keeps its size: in every state each peer reader opens the
// archive with every member intact, and the next run of the stand-in on it leaves the
// old comment or the new one, exactly, and no journal.

#include "tests/archiver/archive_fixture.h"

#include <set>

namespace zum::pkzip::test {
namespace {

// A comment the next run refuses (it holds the signature) once it has acted on the
// journal, so that what that run leaves is what the journal made of the archive.
const Bytes kRefusedComment = lit("PK\x05\x06");

struct KillCase {
    const char* name;
    Bytes old_comment;
    Bytes padding;  // after the old comment
    Bytes comment;
};

void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

const KillCase kKillCases[] = {
    {"Grow", "Old.", "", Bytes(300, 'L')},
    {"GrowFromNone", "", "", Bytes(300, 'L')},
    {"GrowLargest", Bytes(1000, 'o'), "", Bytes(65535, 'n')},
    {"GrowOverPadding", "Old.", Bytes(512, '\0'), Bytes(300, 'L')},
    // Old and new bytes would spell the signature where a cut-off write leaves them.
    {"GrowOverSeam", lit("abcPK\x05"), "", lit("ZZZZZZ\x06 and more")},
    {"Shrink", Bytes(2000, 'o'), "", "Short."},
    {"ShrinkOverPadding", Bytes(2000, 'o'), Bytes(100, '\x1a'), "Short."},
    {"Remove", "Old comment.", "", ""},
    {"Equal", "AAAA", "", "BBBB"},
    // An old comment of 19,280 bytes: its length field reads "PK", which a new comment
    // that begins 05h 06h would complete to the signature while the old length stands.
    {"OldLengthReadsPKGrowing", Bytes(19280, 'p'), "", lit("\x05\x06") + Bytes(20000, 'q')},
    {"OldLengthReadsPKShrinking", Bytes(19280, 'p'), "", lit("\x05\x06 short")},
    {"OldLengthReadsPKEqual", Bytes(19280, 'p'), "", Bytes(19280, 'q')},
    // The new length reads "PK" while the old comment, which begins 05h 06h, stands.
    {"NewLengthReadsPKOverOld0506", lit("\x05\x06") + Bytes(30000, 'o'), "", Bytes(19280, 'q')},
};

// What pkzip-fault said where it stopped: "the comment, half written".
std::string stop_point(const RunResult& r) {
    const std::size_t at = r.err.find(": ", r.err.find("fault point"));
    return at == Bytes::npos ? r.err : r.err.substr(at + 2, r.err.find('\n', at) - at - 2);
}

bool starts_with(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

class Interrupted : public ::testing::TestWithParam<KillCase> {};

TEST_P(Interrupted, EveryStateReadsAndTheNextRunLeavesOldOrNew) {
    const KillCase& c = GetParam();
    TempFolder dir;
    const Bytes bare = make_base_archive(dir / "BARE.ZIP");
    const std::uint64_t record_pos = bare.size() - 22;
    const Bytes before = with_comment(bare, record_pos, c.old_comment) + c.padding;
    const Bytes after = with_comment(bare, record_pos, c.comment);
    const fs::path archive = dir / "A.ZIP";

    std::set<std::string> points;
    int left_old = 0;
    int left_new = 0;
    for (long point = 1;; ++point) {
        ASSERT_LT(point, 60) << "more fault points than a stamp has";
        write_bytes(archive, before);
        const RunResult r = run_pkzip_stopped(archive, c.comment, point);
        if (r.status == 0) {
            EXPECT_TRUE(same_bytes(after, read_bytes(archive)));
            break;
        }
        ASSERT_EQ(r.status, 99) << r.err;
        const std::string where = stop_point(r);
        SCOPED_TRACE("stopped at " + std::to_string(point) + ": " + where);
        points.insert(where);
        expect_every_reader_opens(archive, dir / "BARE.ZIP");

        const RunResult next = run_pkzip({"-z", "-q", archive.string()}, kRefusedComment);
        EXPECT_EQ(next.status, 1) << next.err;
        const Bytes now = read_bytes(archive);
        const bool is_old = now == before;
        const bool is_new = now == after;
        EXPECT_TRUE(is_old || is_new) << "a mix of old and new: " << same_bytes(before, now);
        left_old += is_old;
        left_new += is_new;
        // Before the journal is on the disk the archive is untouched; once the journal
        // is being removed, the stamp is whole and must not be rolled back.
        if (starts_with(where, "the journal,") || starts_with(where, "the journal's creation") ||
            starts_with(where, "the journal's sync") || starts_with(where, "the folder's sync")) {
            EXPECT_TRUE(is_old);
        }
        if (starts_with(where, "the journal's removal")) {
            EXPECT_TRUE(is_new);
        }
        EXPECT_TRUE(journals_in(dir.path()).empty());
    }
    EXPECT_TRUE(journals_in(dir.path()).empty());
    EXPECT_GT(left_old, 0);
    EXPECT_GT(left_new, 0);
    for (const char* expected :
         {"the journal, half written", "the journal's sync, after", "the folder's sync, after",
          "the archive's sync, before", "the archive's sync, after", "the journal's removal, before"})
        EXPECT_EQ(points.count(expected), 1u) << expected;
    const bool torn_comment = std::any_of(points.begin(), points.end(), [](const std::string& p) {
        return p.find("comment") != std::string::npos && p.find("half written") != std::string::npos;
    });
    if (c.comment.size() > 1) {
        EXPECT_TRUE(torn_comment) << "no write of the comment was cut in half";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Interrupted, ::testing::ValuesIn(kKillCases),
                         [](const auto& test) { return test.param.name; });

// The undoing of a stamp cut short is itself cut short at each of its points: every
// state reads, and the run after it finishes the undoing.
TEST(InterruptedUndo, EveryStateOfTheUndoReadsAndTheRunAfterItFinishes) {
    TempFolder dir;
    const Bytes bare = make_base_archive(dir / "BARE.ZIP");
    const std::uint64_t record_pos = bare.size() - 22;
    const fs::path archive = dir / "A.ZIP";
    for (const auto& [old_comment, comment] :
         {std::pair<Bytes, Bytes>{"Old.", Bytes(3000, 'L')}, {Bytes(3000, 'o'), "Short."}}) {
        const Bytes before = with_comment(bare, record_pos, old_comment);
        const Bytes after = with_comment(bare, record_pos, comment);
        int undone = 0;
        for (long point = 1; point < 60 && undone < 2; ++point) {
            for (const std::string& journal : journals_in(dir.path())) fs::remove(dir / journal);
            write_bytes(archive, before);
            if (run_pkzip_stopped(archive, comment, point).status != 99) break;
            const Bytes cut = read_bytes(archive);
            if (cut == before || cut == after) continue;  // nothing to undo
            ++undone;
            for (long undo_point = 1;; ++undo_point) {
                SCOPED_TRACE("stamp stopped at " + std::to_string(point) + ", undo at " + std::to_string(undo_point));
                ASSERT_LT(undo_point, 60);
                write_bytes(archive, cut);
                const RunResult undo = run({PKZIP_FAULT_PATH, "-z", "-q", archive.string()}, kRefusedComment,
                                           {{"PKZIP_FAULT_AT", std::to_string(undo_point)}});
                if (undo.status != 99) {
                    EXPECT_EQ(undo.status, 1) << undo.err;
                    EXPECT_TRUE(same_bytes(before, read_bytes(archive)));
                    break;
                }
                expect_every_reader_opens(archive, dir / "BARE.ZIP");
                EXPECT_EQ(run_pkzip({"-z", "-q", archive.string()}, kRefusedComment).status, 1);
                EXPECT_TRUE(same_bytes(before, read_bytes(archive)));
                EXPECT_TRUE(journals_in(dir.path()).empty());
                // The journal of the cut stamp, for the next round.
                write_bytes(archive, before);
                ASSERT_EQ(run_pkzip_stopped(archive, comment, point).status, 99);
                ASSERT_TRUE(same_bytes(cut, read_bytes(archive)));
            }
        }
        EXPECT_EQ(undone, 2) << "too few states that need undoing";
    }
}

}  // namespace
}  // namespace zum::pkzip::test
