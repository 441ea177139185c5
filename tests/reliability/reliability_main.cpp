// The reliability suite's entry point. Its own options (OwnOptions below,
// which --help prints before GoogleTest's own) come before or among
// GoogleTest's.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "reliability.h"

namespace {

const char OwnOptions[] =
    "reliability_tests: the reliability suite. Its own options:\n"
    "  --cases N          random argument lists to run (default 2500)\n"
    "  --seed S           seed of the generator (default 20260101)\n"
    "  --case I           run only case I of the seed (replays a reported failure)\n"
    "  --shard K/N        run the K-th of N equal runs of the cases (1 <= K <= N);\n"
    "                     the cases keep their numbers, so --case I replays any of them\n"
    "  --module-share K   one case in K goes through the DLL and the host stand-in\n"
    "  --memory-dialogs N confirmed and as many cancelled dialogs by each route in\n"
    "                     the memory test (default 200)\n"
    "  --memory-rejected N rejected calls in the memory test (default 100000)\n"
    "  --memory-report F  append the memory figures to F as markdown table rows\n"
    "GoogleTest's options follow.\n\n";

// Succeeds only if strtoll consumes the whole text, so an empty string and "12x" both fail. Base 0
// also takes prefixed forms: "0x10" gives 16 and "010" gives 8. out is overwritten even when the
// result is false.
bool ReadNumber(const char* text, long long& out)
{
    char* end = nullptr;
    out = std::strtoll(text, &end, 0);
    return end != text && *end == '\0';
}

// "K/N" with 1 <= K <= N.
bool ReadShard(const char* text, int& shard, int& shards)
{
    char* slash = nullptr;
    const long k = std::strtol(text, &slash, 10);
    if (slash == text || *slash != '/')
        return false;
    char* end = nullptr;
    const long n = std::strtol(slash + 1, &end, 10);
    // The checks come before shard and shards are written, so a rejected text leaves both as they
    // were. "3/8" passes; "3/", "0/4", "5/4" and "1/4x" fail. The cap on n bounds k as well, so
    // both values fit an int.
    if (end == slash + 1 || *end != '\0' || k < 1 || n < k || n > 1000000)
        return false;
    shard = static_cast<int>(k);
    shards = static_cast<int>(n);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    reliability::Options& o = reliability::options;
    // Arguments that the chain below doesn't take are moved down in argv, from index 1 so that the
    // program name stays. kept never exceeds i, so no unread argument is overwritten. "--cases 5
    // --gtest_filter=X" leaves the filter at index 1 and kept at 2.
    int kept = 1;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        long long n = 0;
        const bool hasValue = i + 1 < argc;
        // i and n are captured by reference: taking a value also moves the loop past it, so it
        // isn't read as an option itself. A missing, malformed or too small value ends the process
        // with status 2 before any test runs.
        auto number = [&](long long minimum) {
            if (!hasValue || !ReadNumber(argv[i + 1], n) || n < minimum) {
                std::fprintf(stderr, "reliability_tests: %s needs a number >= %lld\n", arg.c_str(), minimum);
                std::exit(2);
            }
            i++;
            return n;
        };
        // Kept apart from the chain below, so that a help option still reaches its last branch and
        // stays in argv for GoogleTest.
        if (arg == "--help" || arg == "-h")
            (void)std::fputs(OwnOptions, stdout);  // and GoogleTest's, below
        if (arg == "--cases")
            o.cases = number(0);
        else if (arg == "--seed")
            o.seed = static_cast<uint64_t>(number(0));
        else if (arg == "--case")
            o.onlyCase = number(0);
        else if (arg == "--shard") {
            if (!hasValue || !ReadShard(argv[i + 1], o.shard, o.shards)) {
                std::fprintf(stderr, "reliability_tests: --shard needs K/N with 1 <= K <= N\n");
                std::exit(2);
            }
            i++;
        } else if (arg == "--module-share")
            o.moduleShare = static_cast<int>(number(1));
        else if (arg == "--memory-dialogs")
            o.memoryDialogs = static_cast<int>(number(0));
        else if (arg == "--memory-rejected")
            o.memoryRejected = number(0);
        else if (arg == "--memory-report" && hasValue)
            o.memoryReport = argv[++i];
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
