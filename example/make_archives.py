#!/usr/bin/env python3
"""Makes the example's archives: a few small real ZIP archives, one with an old comment."""
import sys
import zipfile
from pathlib import Path

folder = Path(sys.argv[1])
folder.mkdir(parents=True, exist_ok=True)
archives = {
    "GAMES.ZIP": {"README.TXT": "Three games for the long evenings.\r\n", "CHESS.DOC": "Rules of chess.\r\n" * 40},
    "TOOLS.ZIP": {"TOOLS.TXT": "Small tools for the PC.\r\n" * 20},
    "letters.zip": {"LETTER1.TXT": "Dear reader,\r\n", "LETTER2.TXT": "Dear writer,\r\n"},
}
for name, members in archives.items():
    with zipfile.ZipFile(folder / name, "w", zipfile.ZIP_DEFLATED) as z:
        for member, text in members.items():
            z.writestr(member, text)
        if name == "TOOLS.ZIP":
            z.comment = b"An old comment that the stamp replaces."
