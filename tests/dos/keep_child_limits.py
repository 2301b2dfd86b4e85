#!/usr/bin/env python3
"""Makes a copy of ZUM.COM that does not take its flat segments back after a child
program, for the test that shows a machine which enforces segment limits stopping
it. In DosMachine::int86 the one transfer to dos_enter_unreal becomes no
instruction (a call) or a return (the jump of a tail call). The copy is never the
program.

    keep_child_limits.py NM ZUM.elf ZUM.COM OUT
"""
import subprocess
import sys

INT86 = "_ZN3zum3dos10DosMachine5int86EhRNS_4RegsE"
ENTER_UNREAL = "dos_enter_unreal"
LOAD_ADDRESS = 0x100  # the .COM image starts at offset 100h of its segment
NOP, RETURN32 = b"\x90", b"\x66\xC3"  # RETL: the compiled code's calls push 32-bit returns
# The transfers: their first bytes, the size of their displacement, and whether they
# are jumps (of a tail call, so the patch returns for the function) or calls.
TRANSFERS = [(b"\x66\xE8", 4, False), (b"\x66\xE9", 4, True), (b"\xE9", 2, True), (b"\xEB", 1, True)]


def symbols(nm, elf):
    found = {}
    for line in subprocess.run([nm, "-S", "--defined-only", elf], check=True, capture_output=True,
                               text=True).stdout.splitlines():
        fields = line.split()
        if len(fields) == 4:
            found[fields[3]] = (int(fields[0], 16), int(fields[1], 16))
        elif len(fields) == 3:
            found[fields[2]] = (int(fields[0], 16), 0)
    return found


def main():
    nm, elf, com, out = sys.argv[1:5]
    table = symbols(nm, elf)
    start, size = table[INT86]
    target = table[ENTER_UNREAL][0]
    image = bytearray(open(com, "rb").read())
    sites = []
    for at in range(start, start + size):
        i = at - LOAD_ADDRESS
        for opcode, width, jump in TRANSFERS:
            end = i + len(opcode) + width
            if image[i:i + len(opcode)] != opcode or end > start + size - LOAD_ADDRESS:
                continue
            displacement = int.from_bytes(image[i + len(opcode):end], "little", signed=True)
            if (at + len(opcode) + width + displacement) & 0xFFFF == target:
                sites.append((i, end - i, jump))
    if len(sites) != 1:
        sys.exit(f"{INT86} transfers to {ENTER_UNREAL} at {len(sites)} places, not one: nothing patched")
    i, length, jump = sites[0]
    image[i:i + length] = (RETURN32 if jump else b"") + NOP * (length - (len(RETURN32) if jump else 0))
    open(out, "wb").write(image)


if __name__ == "__main__":
    main()
