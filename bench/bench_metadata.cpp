// Row 3: the metadata queries, against a memcpy of the same bytes.
#include "bench_rows.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "bench_harness.h"
#include "plugin_module.h"

namespace bench {

namespace {

// Keeps the compiler from dropping or merging the copies into buffer.
inline void Clobber(void* p)
{
    // The empty assembly takes the pointer as input and declares memory as changed, so the
    // compiler must assume the buffer is read here and cannot treat the write before it as dead.
    asm volatile("" : : "r"(p) : "memory");
}

}  // namespace

// Runs the same measurement for five exported queries. Each is called once to fetch its text and
// length, which then define the baseline copy; a negative length means refusal and skips that row
// only.
void BenchMetadata(const Options& options, glyphhost::PluginModule& module)
{
    struct Query {
        const char* row;
        const char* side;
        glyphhost::ModuleExports::Query query;
    };
    const glyphhost::ModuleExports& exports = module.exports();
    const Query queries[] = {
        {"3. irPlg_GetPluginName", "irPlg_GetPluginName(buffer, 4096)", exports.irPlg_GetPluginName},
        {"3. irPlg_GetPluginVersion", "irPlg_GetPluginVersion(buffer, 4096)", exports.irPlg_GetPluginVersion},
        {"3. irPlg_GetAuthorInfo", "irPlg_GetAuthorInfo(buffer, 4096)", exports.irPlg_GetAuthorInfo},
        {"3. irPlg_GetPluginActionXML", "irPlg_GetPluginActionXML(buffer, 4096)", exports.irPlg_GetPluginActionXML},
        {"3. irPlg_GetLuaVersion", "irPlg_GetLuaVersion(buffer, 4096)", exports.irPlg_GetLuaVersion},
    };
    static char buffer[4096];
    for (const Query& q : queries) {
        // The same bytes, copied once from the module, for the baseline.
        static char text[4096];
        const int length = q.query(text, sizeof text);
        if (length < 0) {
            Fail(std::string(q.row) + " refused a 4096-byte buffer");
            continue;
        }
        // Volatile makes each copy reload its size, so the compiler cannot specialise the memcpy
        // for a known length. The extra byte is the terminator, which length does not count.
        volatile size_t copySize = static_cast<size_t>(length) + 1;
        volatile int sink = 0;
        const glyphhost::ModuleExports::Query query = q.query;
        auto throughModule = [&] {
            sink = query(buffer, sizeof buffer);
            Clobber(buffer);
        };
        auto bare = [&] {
            std::memcpy(buffer, text, copySize);
            Clobber(buffer);
            sink = length;
        };
        // These calls are very short, so a sample holds many: 4 reps give 20000 calls per side,
        // after 1000 warm-up calls.
        Result result = Compare(options, options.reps * 5000, 1000, throughModule, bare);
        if (std::memcmp(buffer, text, length + 1) != 0)
            Fail(std::string(q.row) + " did not hand out the same bytes");
        result.note = std::to_string(length) + " characters";
        // A local buffer is enough because Report copies the text into the Result's string.
        char sideB[64];
        std::snprintf(sideB, sizeof sideB, "memcpy of the same %d + 1 bytes", length);
        Report(result, q.row, q.side, sideB, 2.0);
    }
}

}  // namespace bench
