#pragma once
// A test program that runs past 80% of its time limit writes where its threads stand
// (hang_report.cpp): called once by the test main, after GoogleTest's set-up.

void reportHangs(const char* argv0);
