#pragma once
// Where a stuck program's threads stand. `reportHangs`, called once by the test main after
// GoogleTest's set-up: a test program that runs past 80% of its time limit writes it
// (hang_report.cpp). `writeThreadStacks`: every thread's stack of process `pid` (through gdb, when
// the machine has it) to the file descriptor `fd`, for a test whose peer process stopped answering.

void reportHangs(const char* argv0);
void writeThreadStacks(long pid, int fd);
