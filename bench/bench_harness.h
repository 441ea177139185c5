// The timing harness of glyphtrove_bench: its options, the interleaved pairs
// and their medians, the failures, and the markdown table of the results.
//
// Every row times an operation A (through the module) and a baseline B (the
// bare Windows or C calls doing the same visible work), interleaved A B A B,
// each sample being `ops` repetitions timed with QueryPerformanceCounter after
// a warm-up. The result of a row is the ratio of the medians, with the range
// of the per-pair ratios A[i]/B[i]; absolute times are given only as context.
// Rows whose operations are long (the window lock) alternate the sides call
// by call instead (TimeRounds), and their result is the median of the pair
// ratios (CompareSides).
#ifndef GLYPHTROVE_BENCH_HARNESS_H
#define GLYPHTROVE_BENCH_HARNESS_H

#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace bench {

struct Options {
    int runs = 31;
    int reps = 4;
    bool smoke = false;
    int row = 0;  // --row: that row alone; 0: every row
    std::string markdown;
    std::string module;
};

void Usage();
// False on an option it does not know or a value that is missing or not positive.
bool ParseOptions(int argc, char** argv, Options& options);

// The module the rows measure: --module, else GLYPHTROVE_MODULE, else the
// module of the build the program was built in.
std::string ModulePathFor(const Options& options);

// Failures so far; the first 20 are printed.
extern int Failures;
void Fail(const std::string& what);

// Seconds per QueryPerformanceCounter tick; set by StartClock().
extern double TickSeconds;
void StartClock();

inline double Now()
{
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) * TickSeconds;
}

double Median(std::vector<double> values);

struct Result {
    std::string row;     // short name of the row
    std::string sideA;   // what A is
    std::string sideB;   // what B is
    double target = 0;   // A/B must stay at or below; 0: no target
    int runs = 0;
    int ops = 0;         // repetitions per sample
    double medianA = 0;  // seconds per operation
    double medianB = 0;
    double ratio = 0;    // medianA / medianB
    double pairMin = 0;
    double pairMax = 0;
    bool alternating = false;  // CompareSides: ratio is the median of the pair ratios
    std::string note;
};

// Times a and b, interleaved, after `warmup` untimed calls of each.
template <typename A, typename B>
Result Compare(const Options& options, int ops, int warmup, A&& a, B&& b)
{
    for (int i = 0; i < warmup; i++) {
        a();
        b();
    }
    std::vector<double> timesA, timesB, pairs;
    for (int run = 0; run < options.runs; run++) {
        const double t0 = Now();
        for (int k = 0; k < ops; k++)
            a();
        const double t1 = Now();
        for (int k = 0; k < ops; k++)
            b();
        const double t2 = Now();
        timesA.push_back((t1 - t0) / ops);
        timesB.push_back((t2 - t1) / ops);
        pairs.push_back(timesB.back() > 0 ? timesA.back() / timesB.back() : 0);
    }
    Result result;
    result.runs = options.runs;
    result.ops = ops;
    result.medianA = Median(timesA);
    result.medianB = Median(timesB);
    result.ratio = result.medianB > 0 ? result.medianA / result.medianB : 0;
    result.pairMin = *std::min_element(pairs.begin(), pairs.end());
    result.pairMax = *std::max_element(pairs.begin(), pairs.end());
    return result;
}

// Rows whose operations take far longer than a clock read time their sides
// call by call, in rounds: each of `pairs` pairs is `ops` rounds, and in
// each round every side runs once, timed by itself, the first side of a
// round being the next one each time. All sides so meet the same load,
// however it changes while a pair runs. times[side][pair]: seconds per call.
struct Rounds {
    int pairs = 0;
    int ops = 0;
    std::vector<std::vector<double>> times;
};
Rounds TimeRounds(int pairs, int ops, int warmup, const std::vector<std::function<void()>>& sides);

// Side a against side b of the same rounds: the result is the median of the
// pair ratios (each pair's time of a over b), which a pair caught by a burst
// of load cannot move.
Result CompareSides(const Rounds& rounds, size_t a, size_t b);

// The results reported so far, in the order they ran.
extern std::vector<Result> Results;

// Names the result's row and sides, prints it and keeps it for the table.
void Report(Result result, const char* row, const char* sideA, const char* sideB, double target);

// The rows whose ratio is above their target, as "ROW (RATIO > TARGET)"
// joined by "; "; empty when every target was met.
std::string MissedTargets();

// Writes the results as a markdown table with the run's machine and counts.
bool WriteMarkdown(const Options& options, const std::string& path);

}  // namespace bench

#endif
