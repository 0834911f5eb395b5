#pragma once

// Keeps standard output quiet while it lives: the haze remover prints its
// stage timings there, which would break into a benchmark's report.

#include <iostream>
#include <streambuf>

class QuietStdout
{
public:
    QuietStdout() : old_(std::cout.rdbuf(&null_)) {}
    ~QuietStdout() { std::cout.rdbuf(old_); }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    struct Null : std::streambuf
    {
        int overflow(int c) override { return c; }
    } null_;
    std::streambuf* old_;
};
