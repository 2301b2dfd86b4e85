#!/usr/bin/python3
"""Renders a terminal capture (tmux capture-pane -e -p) of 80x25 cells as a PNG,
in the PC's sixteen colours, with a monospaced font that has the box-drawing
characters. Usage: render.py CAPTURE PNG"""
import re
import sys

from PIL import Image, ImageDraw, ImageFont

# The terminal's colour numbers 0 to 15 as the PC shows them.
PALETTE = [(0, 0, 0), (170, 0, 0), (0, 170, 0), (170, 85, 0), (0, 0, 170), (170, 0, 170), (0, 170, 170),
           (170, 170, 170), (85, 85, 85), (255, 85, 85), (85, 255, 85), (255, 255, 85), (85, 85, 255),
           (255, 85, 255), (85, 255, 255), (255, 255, 255)]
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
COLUMNS, ROWS, CELL_W, CELL_H = 80, 25, 10, 20


def cells(text):
    fg, bg = 7, 0
    rows = []
    for line in text.split("\n")[:ROWS]:
        row = []
        for token in re.findall(r"\x1b\[[0-9;]*m|.", line):
            if token.startswith("\x1b["):
                codes = [int(c) for c in token[2:-1].split(";") if c] or [0]
                i = 0
                while i < len(codes):
                    c = codes[i]
                    if c == 0:
                        fg, bg = 7, 0
                    elif 30 <= c <= 37:
                        fg = c - 30
                    elif 90 <= c <= 97:
                        fg = c - 90 + 8
                    elif 40 <= c <= 47:
                        bg = c - 40
                    elif 100 <= c <= 107:
                        bg = c - 100 + 8
                    elif c in (38, 48) and i + 2 < len(codes) and codes[i + 1] == 5:
                        if c == 38:
                            fg = codes[i + 2] % 16
                        else:
                            bg = codes[i + 2] % 16
                        i += 2
                    elif c == 39:
                        fg = 7
                    elif c == 49:
                        bg = 0
                    i += 1
            else:
                row.append((token, fg, bg))
        while len(row) < COLUMNS:
            row.append((" ", fg, bg))
        rows.append(row[:COLUMNS])
    while len(rows) < ROWS:
        rows.append([(" ", 7, 0)] * COLUMNS)
    return rows


def main():
    text = open(sys.argv[1], encoding="utf-8").read()
    image = Image.new("RGB", (COLUMNS * CELL_W, ROWS * CELL_H))
    draw = ImageDraw.Draw(image)
    font = ImageFont.truetype(FONT, 17)
    for r, row in enumerate(cells(text)):
        for c, (ch, fg, bg) in enumerate(row):
            x, y = c * CELL_W, r * CELL_H
            draw.rectangle([x, y, x + CELL_W - 1, y + CELL_H - 1], fill=PALETTE[bg])
            draw.text((x, y), ch, font=font, fill=PALETTE[fg])
    image.save(sys.argv[2])


main()
