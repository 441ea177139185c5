// The rows of glyphtrove_bench, one file each; every row reports its results
// through the harness (bench_harness.h) and fails on work not done.
#ifndef GLYPHTROVE_BENCH_ROWS_H
#define GLYPHTROVE_BENCH_ROWS_H

#include <string>

#include "bench_harness.h"
#include "plugin_module.h"

namespace bench {

// The preset of the calls of Glyphtrove.Show: a face every test machine has
// (scripts/setup installs it), so that the dialog opens on the preset and
// not on a fallback.
inline constexpr char PresetFace[] = "Liberation Sans";
inline constexpr int PresetPoints = 12;

void BenchDialog(const Options& options, glyphhost::PluginModule& module);         // 1, bench_dialog.cpp
void BenchWindowLock(const Options& options);                                      // 2, bench_window_lock.cpp
void BenchMetadata(const Options& options, glyphhost::PluginModule& module);       // 3, bench_metadata.cpp
void BenchRejectedCall(const Options& options, glyphhost::PluginModule& module);   // 4, bench_rejected_call.cpp
void BenchLoad(const Options& options, const std::string& modulePath);             // 5, bench_load.cpp

}  // namespace bench

#endif
