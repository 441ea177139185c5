// The timing harness of glyphtrove_bench (see bench_harness.h).
#include "bench_harness.h"

#include <cstdio>
#include <cstdlib>

#include "test_support.h"

namespace bench {

// Reads the command line, times sides against each other, and turns the samples into console
// lines, a missed-target summary and a markdown table. Now() multiplies by TickSeconds, so
// StartClock must run before any timing. A row's samples become a Result, through TimeRounds and
// CompareSides here or the header's Compare, and Report appends it to the shared Results.
// MissedTargets and WriteMarkdown read that list, so they belong after the last row. Fail only
// counts and prints; main turns the count into the exit status.
void Usage()
{
    std::fprintf(stderr,
                 "usage: glyphtrove_bench [--runs N] [--reps N] [--row N] [--smoke] [--markdown FILE] "
                 "[--module PATH]\n");
}

bool ParseOptions(int argc, char** argv, Options& options)
{
    bool runsGiven = false, repsGiven = false;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        // Moves i onto the value, so the loop's own increment then steps past it. An option that
        // ends the command line has no value and yields nullptr, which each caller turns into a
        // refusal.
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "glyphtrove_bench: %s needs a value\n", name);
                return nullptr;
            }
            return argv[++i];
        };
        if (arg == "--runs") {
            const char* v = value("--runs");
            // atoi gives 0 for text that does not start with a number, so "--runs abc" is refused
            // by the same test as "--runs 0".
            if (v == nullptr || (options.runs = std::atoi(v)) < 1)
                return false;
            runsGiven = true;
        } else if (arg == "--reps") {
            const char* v = value("--reps");
            if (v == nullptr || (options.reps = std::atoi(v)) < 1)
                return false;
            repsGiven = true;
        } else if (arg == "--row") {
            const char* v = value("--row");
            if (v == nullptr || (options.row = std::atoi(v)) < 1 || options.row > 5)
                return false;
        } else if (arg == "--smoke") {
            options.smoke = true;
        } else if (arg == "--markdown") {
            const char* v = value("--markdown");
            if (v == nullptr)
                return false;
            options.markdown = v;
        } else if (arg == "--module") {
            const char* v = value("--module");
            if (v == nullptr)
                return false;
            options.module = v;
        } else {
            return false;
        }
    }
    // Applied after the loop so that the order of options does not matter: "--runs 9 --smoke" and
    // "--smoke --runs 9" both give 9 runs and 1 repetition.
    if (options.smoke) {
        if (!runsGiven)
            options.runs = 3;
        if (!repsGiven)
            options.reps = 1;
    }
    return true;
}

std::string ModulePathFor(const Options& options)
{
    if (!options.module.empty())
        return testsupport::WindowsPath(options.module);
    // A variable that is set but empty counts as unset and falls through to the built module.
    const char* env = std::getenv("GLYPHTROVE_MODULE");
    if (env != nullptr && *env != '\0')
        return testsupport::ModulePath();
    return testsupport::WindowsPath(GLYPHTROVE_BUILT_MODULE);
}

int Failures;

void Fail(const std::string& what)
{
    // The count goes on past 20 while the printing stops, so main still reports the full number.
    if (Failures++ < 20)
        std::fprintf(stderr, "glyphtrove_bench: FAILED: %s\n", what.c_str());
}

double TickSeconds;

// Until this has run TickSeconds is 0 and every time reads as 0. A counter of 10 MHz gives 1e-7
// seconds per tick.
void StartClock()
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    TickSeconds = 1.0 / static_cast<double>(frequency.QuadPart);
}

// Sorts its own copy, so the caller's samples stay in pair order. Needs at least one value, as an
// empty vector would be indexed out of range. {4, 1, 3, 2} sorts to 1 2 3 4 and gives 2.5.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

Rounds TimeRounds(int pairs, int ops, int warmup, const std::vector<std::function<void()>>& sides)
{
    const size_t count = sides.size();
    for (int i = 0; i < warmup; i++)
        for (const auto& side : sides)
            side();
    Rounds rounds;
    rounds.pairs = pairs;
    rounds.ops = ops;
    rounds.times.assign(count, std::vector<double>());
    std::vector<double> sums(count);
    // Lives outside the pair loop so the rotation carries on from pair to pair; reset per pair,
    // side 0 would open every pair when ops is 1. Three sides run as 0 1 2, then 1 2 0, then 2 0
    // 1.
    size_t first = 0;
    for (int pair = 0; pair < pairs; pair++) {
        std::fill(sums.begin(), sums.end(), 0.0);
        for (int k = 0; k < ops; k++, first = (first + 1) % count) {
            for (size_t j = 0; j < count; j++) {
                const size_t side = (first + j) % count;
                const double start = Now();
                sides[side]();
                sums[side] += Now() - start;
            }
        }
        for (size_t side = 0; side < count; side++)
            rounds.times[side].push_back(sums[side] / ops);
    }
    return rounds;
}

// Both sides are read at the same pair index, so the ratio can differ from medianA / medianB:
// times {2, 4, 9} over {1, 4, 3} give ratios 2, 1, 3 and a median of 2, while the medians give 4 /
// 3. Needs at least one pair.
Result CompareSides(const Rounds& rounds, size_t a, size_t b)
{
    std::vector<double> ratios;
    for (int pair = 0; pair < rounds.pairs; pair++) {
        const double timeB = rounds.times[b][pair];
        ratios.push_back(timeB > 0 ? rounds.times[a][pair] / timeB : 0);
    }
    Result result;
    result.runs = rounds.pairs;
    result.ops = rounds.ops;
    result.alternating = true;
    result.medianA = Median(rounds.times[a]);
    result.medianB = Median(rounds.times[b]);
    result.ratio = Median(ratios);
    result.pairMin = *std::min_element(ratios.begin(), ratios.end());
    result.pairMax = *std::max_element(ratios.begin(), ratios.end());
    return result;
}

// BenchWindowLock remembers a row by its index here and adds the note later, so entries must keep
// their places while rows run.
std::vector<Result> Results;

// Stores a copy, so a note has to be set before the call or written into Results afterwards.
void Report(Result result, const char* row, const char* sideA, const char* sideB, double target)
{
    result.row = row;
    result.sideA = sideA;
    result.sideB = sideB;
    result.target = target;
    std::printf("%-34s ratio %6.3f  pairs %6.3f-%6.3f  A %10.3f us  B %10.3f us  (%d x %d%s)%s\n",
                row, result.ratio, result.pairMin, result.pairMax, result.medianA * 1e6,
                result.medianB * 1e6, result.runs, result.ops, result.alternating ? " alternated" : "",
                target > 0 ? (result.ratio <= target ? "  target met" : "  TARGET MISSED") : "");
    std::fflush(stdout);
    Results.push_back(result);
}

std::string MissedTargets()
{
    std::string missed;
    for (const Result& r : Results) {
        // A ratio equal to its target counts as met, as in Report and WriteMarkdown.
        if (r.target <= 0 || r.ratio <= r.target)
            continue;
        char line[160];
        std::snprintf(line, sizeof line, "%s%s (%.3f > %.2f)", missed.empty() ? "" : "; ", r.row.c_str(),
                      r.ratio, r.target);
        missed += line;
    }
    return missed;
}

namespace {

std::string WineVersion()
{
    typedef const char*(CDECL * VersionFunction)(void);
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    // Wine's ntdll exports this function and that of Windows does not, so a null pointer means a
    // real Windows.
    VersionFunction version =
        reinterpret_cast<VersionFunction>(reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version")));
    return version != nullptr ? std::string("Wine ") + version() : "not Wine";
}

std::string ProcessorName()
{
    char name[128] = "";
    DWORD size = sizeof name;
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", 0,
                      KEY_READ, &key) == ERROR_SUCCESS) {
        RegQueryValueExA(key, "ProcessorNameString", nullptr, nullptr, reinterpret_cast<BYTE*>(name), &size);
        RegCloseKey(key);
    }
    std::string text = name;
    // Blanks go before the empty test, so a name of spaces alone also ends as "unknown", like a
    // key that could not be opened.
    while (!text.empty() && text.front() == ' ')
        text.erase(text.begin());
    return text.empty() ? "unknown" : text;
}

// 0.0025 gives "2.50 ms", 0.0000025 gives "2.50 us"; anything smaller than a microsecond, zero
// included, is shown in ns.
std::string FormatSeconds(double seconds)
{
    char text[32];
    if (seconds >= 1e-3)
        std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
    else if (seconds >= 1e-6)
        std::snprintf(text, sizeof text, "%.2f us", seconds * 1e6);
    else
        std::snprintf(text, sizeof text, "%.1f ns", seconds * 1e9);
    return text;
}

}  // namespace

bool WriteMarkdown(const Options& options, const std::string& path)
{
    FILE* out = std::fopen(path.c_str(), "w");
    if (out == nullptr)
        return false;
    SYSTEMTIME now;
    GetLocalTime(&now);
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    std::fprintf(out, "Run of %04d-%02d-%02d %02d:%02d, %s; %lu processors (%s); "
                      "%d pairs per row, --reps %d.\n\n",
                 now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, WineVersion().c_str(),
                 static_cast<unsigned long>(system.dwNumberOfProcessors), ProcessorName().c_str(),
                 options.runs, options.reps);
    std::fprintf(out, "| Row | A (through the module) | B (bare) | Target A/B | Median ratio A/B | "
                      "Pair ratios min-max | Runs x reps | Median A | Median B | Verdict |\n");
    std::fprintf(out, "|---|---|---|---|---|---|---|---|---|---|\n");
    // In the order of the row numbers, whatever order they ran in.
    std::vector<Result> rows = Results;
    // Compares just the leading "2." or "3." of the names. Being stable, the sort leaves the
    // several lines of the window lock in the order they were reported.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Result& a, const Result& b) { return a.row.compare(0, 2, b.row, 0, 2) < 0; });
    for (const Result& r : rows) {
        char target[16] = "none";
        if (r.target > 0)
            std::snprintf(target, sizeof target, "<= %.2f", r.target);
        const char* verdict = r.target <= 0 ? "reported" : (r.ratio <= r.target ? "met" : "**not met**");
        std::fprintf(out, "| %s | %s | %s | %s | **%.3f** | %.3f-%.3f | %d x %d%s | %s | %s | %s |\n",
                     r.row.c_str(), r.sideA.c_str(), r.sideB.c_str(), target, r.ratio, r.pairMin,
                     r.pairMax, r.runs, r.ops, r.alternating ? " alternated" : "", FormatSeconds(r.medianA).c_str(),
                     FormatSeconds(r.medianB).c_str(), verdict);
    }
    std::fprintf(out, "\nNotes from the run:\n\n");
    for (const Result& r : rows)
        if (!r.note.empty())
            std::fprintf(out, "- %s: %s\n", r.row.c_str(), r.note.c_str());
    std::fclose(out);
    return true;
}

}  // namespace bench
