#!/bin/sh
# flip_comment.sh FOLDER: the folder's COMMENT.TXT becomes the other of two texts,
# so that the next run stamps every archive anew.
if grep -q one "$1/COMMENT.TXT"; then
    printf 'Stamped by the benchmark, two.\r\n' > "$1/COMMENT.TXT"
else
    printf 'Stamped by the benchmark, one.\r\n' > "$1/COMMENT.TXT"
fi
