#!/usr/bin/env python3
"""Makes the end-to-end test's archives with Python's zipfile: small real archives,
one with an old comment, one ZIP64, one with a long host name, one with a blank and
a ">" in its host name."""
import sys
import zipfile
from pathlib import Path

folder = Path(sys.argv[1])
folder.mkdir(parents=True, exist_ok=True)


def make(name, members, comment=b"", zip64=False):
    with zipfile.ZipFile(folder / name, "w", zipfile.ZIP_DEFLATED, allowZip64=True) as z:
        for member, data in members.items():
            with z.open(member, "w", force_zip64=zip64) as f:
                f.write(data)
        z.comment = comment


make("PYTHON.ZIP", {"README.TXT": b"Read me.\r\n", "DATA.BIN": bytes(range(256)) * 40})
make("OLDNOTE.ZIP", {"A.TXT": b"a\r\n"}, comment=b"An old comment that the stamp replaces. " * 20)
make("BIG64.ZIP", {"WIDE.TXT": b"zip64 " * 1000}, zip64=True)
make("A rather long host name for an archive.zip", {"LONG.TXT": b"long\r\n"})
make("odd > name.zip", {"ODD.TXT": b"odd\r\n"})
