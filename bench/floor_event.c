/* The least a hook program can do for a "PostToolUse": read the event from
 * standard input, read the transcript whole, replace a state file of the
 * given size atomically and durably (temporary file, fsync, rename, fsync of
 * the folder) and answer. Linked statically, it is the floor the small-event
 * benchmark measures the real program against.
 *
 *   floor_event <transcript> <state file> <state bytes>  < event
 */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static char *readAll(int fd, size_t *size) {
    size_t cap = 1 << 16, len = 0;
    char *buf = malloc(cap);
    for (;;) {
        if (buf == NULL) return NULL;
        if (len == cap) buf = realloc(buf, cap *= 2);
        if (buf == NULL) return NULL;
        ssize_t n = read(fd, buf + len, cap - len);
        if (n < 0) {
            free(buf);
            return NULL;
        }
        if (n == 0) break;
        len += (size_t)n;
    }
    *size = len;
    return buf;
}

static int writeAll(int fd, const char *p, size_t n) {
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0) return -1;
        p += w;
        n -= (size_t)w;
    }
    return 0;
}

int main(int argc, char **argv) {
    if (argc != 4) return 2;
    size_t eventBytes = 0, transcriptBytes = 0;
    char *event = readAll(0, &eventBytes);
    int in = open(argv[1], O_RDONLY | O_CLOEXEC);
    char *transcript = in < 0 ? NULL : readAll(in, &transcriptBytes);
    if (event == NULL || transcript == NULL) return 1;
    close(in);

    size_t stateBytes = strtoull(argv[3], NULL, 10);
    char *state = malloc(stateBytes + 1);
    if (state == NULL) return 1;
    /* The state's bytes: copies of the transcript, one after the other. */
    for (size_t i = 0; i < stateBytes;) {
        size_t n = stateBytes - i;
        if (transcriptBytes == 0) {
            memset(state + i, ' ', n);
        } else {
            if (n > transcriptBytes) n = transcriptBytes;
            memcpy(state + i, transcript, n);
        }
        i += n;
    }

    char tmp[4096], folder[4096];
    snprintf(tmp, sizeof tmp, "%s.tmp-%ld", argv[2], (long)getpid());
    snprintf(folder, sizeof folder, "%s", argv[2]);
    char *slash = strrchr(folder, '/');
    if (slash == NULL) return 1;
    *slash = '\0';

    int fd = open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 || writeAll(fd, state, stateBytes) != 0 || fsync(fd) != 0 || close(fd) != 0) return 1;
    if (rename(tmp, argv[2]) != 0) return 1;
    int dir = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || fsync(dir) != 0) return 1;
    close(dir);

    static const char answer[] = "{\"continue\":true}";
    return writeAll(1, answer, sizeof answer - 1) == 0 ? 0 : 1;
}
