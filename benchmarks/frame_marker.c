// Preloaded into a program under measurement (LD_PRELOAD) by the start-up benchmark: after each
// frame the program makes, one record goes down the descriptor named by QM_BENCH_FRAME_FD,
// the same way for our program and for the bare one it is measured against (a frame is counted
// at its present, or where our program presents none, at its call of qm_frame_not_presented). A record is three
// 64-bit numbers: the frames presented so far, the process's CPU time and the monotonic clock,
// both in nanoseconds.

#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

typedef struct GLFWwindow GLFWwindow;

static int64_t Nanoseconds(clockid_t clock)
{
    struct timespec t;
    clock_gettime(clock, &t);
    return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

// One record for a frame just made.
static void Record(void)
{
    static int fd = -2;
    static uint64_t frames = 0;
    if (fd == -2) {
        const char* text = getenv("QM_BENCH_FRAME_FD");
        fd = text && text[0] ? atoi(text) : -1;
    }
    if (fd < 0)
        return;
    int64_t record[3] = { (int64_t)++frames, Nanoseconds(CLOCK_PROCESS_CPUTIME_ID), Nanoseconds(CLOCK_MONOTONIC) };
    if (write(fd, record, sizeof record) != (ssize_t)sizeof record)
        fd = -1; // the benchmark has stopped listening
}

void glfwSwapBuffers(GLFWwindow* window)
{
    static void (*real)(GLFWwindow*) = 0;
    if (!real)
        real = (void (*)(GLFWwindow*))dlsym(RTLD_NEXT, "glfwSwapBuffers");
    real(window);
    Record();
}

// Our program doesn't present a frame that shows what its window already shows; it calls this
// for each such frame where a program preloaded into it defines it, so that every frame it makes
// is counted, presented or not.
void qm_frame_not_presented(void)
{
    Record();
}
