// Running one command line through the command interpreter named by COMSPEC, as a
// child program: the memory the run time does not use and the machine are handed
// over around the child and taken back afterwards.
#include "runtime/child.h"

#include "runtime/byte_copies.h"
#include "runtime/runtime.h"

namespace zum {

namespace {

constexpr std::uint8_t kTailSwitch[3] = {'/', 'C', ' '};
constexpr std::uint16_t kNoFcb = 0xFFFF;

bool comspec_name_ends(std::uint8_t after_name) { return after_name == '=' || after_name == ' ' || after_name == 0; }

// The interpreter's path where it lies in the environment block, or {0, 0}. The byte
// after the name is stepped over unless it ends the entry: an entry that is the bare
// name has an empty path, never the text of the entry behind it.
FarPtr find_interpreter(Runtime& rt) {
    FarPtr at = env_find_entry(rt, "COMSPEC", 7, comspec_name_ends);
    if (at.seg == 0) return at;
    at.off = static_cast<std::uint16_t>(at.off + 7);
    const std::uint8_t* entry = rt.pc->memory(at);
    std::uint16_t skip = entry[0] == 0 ? 0 : 1;
    while (entry[skip] == ' ') ++skip;
    at.off = static_cast<std::uint16_t>(at.off + skip);
    return at;
}

// The command tail at the start of the scratch buffer: count byte, "/C", a blank,
// at most 124 bytes of text, carriage return and zero byte; for an empty text the
// count byte 0, the carriage return and the zero byte.
void build_tail(Runtime& rt, StrValue command) {
    std::uint8_t* tail = rt.scratch.bytes;
    const std::uint16_t length = scratch_from_str(rt, command, ScratchBuffer::text_size, Letters::as_given);
    if (length == 0) {
        tail[0] = 0;
        tail[1] = 0x0D;
        tail[2] = 0;
        return;
    }
    const std::uint16_t n = length < kCommandTextLimit ? length : kCommandTextLimit;
    move_bytes(tail + 4, tail, n);
    tail[0] = static_cast<std::uint8_t>(n + 3);
    copy_bytes(tail + 1, kTailSwitch, 3);
    tail[4 + n] = 0x0D;
    tail[5 + n] = 0;
}

void memory_shrink(Runtime& rt) {
    Regs r{};
    r.ax = 0x4A00;
    r.es = rt.facts.psp_seg;
    r.bx = static_cast<std::uint16_t>(str_space_top(rt) - rt.facts.psp_seg);
    rt.pc->int86(0x21, r);
}

void hand_over(Runtime& rt) {
    rt.pc->fpu_init(kFpuControlChild);
    vectors_exchange(rt, VectorSet::all_but_critical_error);
    display_suspend(rt);
}

// The block grows back as far as DOS lets it. A child that stayed resident below
// the old end keeps it smaller: the string space then ends where the block ends, so
// no memory beyond what DOS granted is ever handed out.
void take_back(Runtime& rt) {
    const std::uint16_t block_end = memory_grow(rt);
    if (block_end < rt.strings.end_seg) rt.strings.end_seg = block_end;
    vectors_exchange(rt, VectorSet::all_but_critical_error);
    rt.pc->fpu_init(kFpuControlRun);
    display_resume(rt);
}

ErrorCode execute(Runtime& rt, FarPtr interpreter) {
    ExecParams& params = rt.child.params;
    const FarPtr tail = rt.pc->far_address(rt.scratch.bytes);
    params.environment_seg = rt.facts.env_seg;
    params.tail_off = tail.off;
    params.tail_seg = tail.seg;
    params.fcb1_off = params.fcb1_seg = params.fcb2_off = params.fcb2_seg = kNoFcb;
    const FarPtr block = rt.pc->far_address(&params);
    Regs r{};
    r.ax = 0x4B00;
    r.ds = interpreter.seg;
    r.dx = interpreter.off;
    r.es = block.seg;
    r.bx = block.off;
    rt.dos.critical_error_record = 0;
    // DOS may come back from a child with another stack.
    rt.pc->save_stack();
    rt.pc->int86(0x21, r);
    rt.pc->restore_stack();
    return dos_outcome(rt, r);
}

}  // namespace

void run_command(Runtime& rt, StrValue command) {
    const FarPtr interpreter = find_interpreter(rt);
    if (interpreter.seg == 0) raise_error(rt, kErrorArgument);
    build_tail(rt, command);
    if (!rt.facts.timer_standard) timer_to_standard(rt);
    memory_shrink(rt);
    hand_over(rt);
    const ErrorCode error = execute(rt, interpreter);
    take_back(rt);
    if (error != 0) raise_error(rt, error);
}

}  // namespace zum
