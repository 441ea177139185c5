// glyphtrove_bench: what the module adds around the Windows calls it makes,
// measured against the bare calls side by side in one run. The harness is in
// bench_harness.cpp, each row in a file of its own (bench_rows.h).
//
//   glyphtrove_bench [--runs N] [--reps N] [--row N] [--smoke] [--markdown FILE] [--module PATH]
//
// --runs: pairs per row. --reps: repetitions per sample of the slowest row
// (the font dialog); faster rows multiply it by a fixed factor, shown in the
// table. --row: row N alone (1 to 5). --smoke: tiny counts, to show that
// everything still runs.
// Exit status: 1 when an operation did not do what it should (a dialog not
// answered, a window not disabled), else 3 when a row missed its target
// (never with --smoke, whose counts are too small to judge by), else 0.
#include <cstdio>
#include <exception>
#include <string>

#include "bench_harness.h"
#include "bench_rows.h"
#include "plugin_module.h"
#include "test_support.h"

using namespace bench;

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        Usage();
        return 2;
    }
    StartClock();
    const std::string modulePath = ModulePathFor(options);
    std::printf("glyphtrove_bench: %s, %d pairs per row, --reps %d%s\n", modulePath.c_str(), options.runs,
                options.reps, options.smoke ? " (smoke)" : "");

    try {
        auto runs = [&](int row) { return options.row == 0 || options.row == row; };
        {
            glyphhost::PluginModule module(modulePath);
            if (runs(1))
                BenchDialog(options, module);
            if (runs(3))
                BenchMetadata(options, module);
            if (runs(4))
                BenchRejectedCall(options, module);
        }
        if (runs(2))
            BenchWindowLock(options);
        if (runs(5))
            BenchLoad(options, modulePath);
    } catch (const std::exception& error) {
        Fail(error.what());
    }

    if (!options.markdown.empty() && !WriteMarkdown(options, testsupport::WindowsPath(options.markdown)))
        Fail("cannot write " + options.markdown);
    if (Failures != 0) {
        std::fprintf(stderr, "glyphtrove_bench: %d failure(s)\n", Failures);
        return 1;
    }
    const std::string missed = MissedTargets();
    if (!options.smoke && !missed.empty()) {
        std::fprintf(stderr, "glyphtrove_bench: TARGET MISSED: %s\n", missed.c_str());
        return 3;
    }
    return 0;
}
