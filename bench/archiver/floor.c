/* archiver_floor FILE BYTES [nosync]: writes BYTES zero bytes at the start of FILE in
 * one call and syncs its data, and does nothing else: the least a process that
 * changes a file durably costs, against which the stand-in's stamp is timed. With
 * nosync it leaves the sync out, which tells what one sync costs. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4 || (argc == 4 && strcmp(argv[3], "nosync") != 0)) {
        fputs("usage: archiver_floor FILE BYTES [nosync]\n", stderr);
        return 2;
    }
    const size_t size = (size_t)strtoul(argv[2], NULL, 10);
    static unsigned char data[1 << 16];
    if (size > sizeof data) return 2;
    const int fd = open(argv[1], O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 || pwrite(fd, data, size, 0) != (ssize_t)size) return 1;
    if (argc == 3 && fdatasync(fd) != 0) return 1;
    return close(fd) == 0 ? 0 : 1;
}
