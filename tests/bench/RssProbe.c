/* rss_probe: runs a program and writes its peak resident set size.
 *
 *   rss_probe RESULT_FILE PROGRAM [ARG]...
 *
 * Writes "MAXRSS_KIB EXIT_CODE" to RESULT_FILE (exit code -1 when the program did not exit
 * normally) and exits with the program's exit code.
 *
 * Why a separate, tiny process: Linux carries the peak RSS of the memory a process had before
 * execve over into the new program's ru_maxrss. A program started with posix_spawn or vfork
 * from a large process (a benchmark holding a game's file list, a test server, ...) would
 * report at least that process's peak. Forked from this small program, the figure is the
 * launcher's own (this program's own peak, about a megabyte, is far below it). */

#define _GNU_SOURCE
#include <errno.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 3) {
        fputs("usage: rss_probe RESULT_FILE PROGRAM [ARG]...\n", stderr);
        return 2;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        perror("rss_probe: fork");
        return 2;
    }
    if (pid == 0) {
        execvp(argv[2], argv + 2);
        perror("rss_probe: exec");
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            perror("rss_probe: wait4");
            return 2;
        }
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    FILE* out = fopen(argv[1], "w");
    if (!out) {
        perror("rss_probe: result file");
        return 2;
    }
    fprintf(out, "%ld %d\n", usage.ru_maxrss, code);
    fclose(out);
    return code < 0 ? 1 : code;
}
