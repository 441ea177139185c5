// Shared pieces of the reliability suite: its command-line options and a
// watch on memory that must not change.
#ifndef GLYPHTROVE_RELIABILITY_H
#define GLYPHTROVE_RELIABILITY_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace reliability {

// Options read before GoogleTest's own (see reliability_main.cpp).
struct Options {
    long long cases = 2500;       // random argument lists
    uint64_t seed = 20260101;
    long long onlyCase = -1;      // >= 0: run just this case of the seed
    int shard = 1, shards = 1;    // run the shard-th of shards equal runs of the cases
    int moduleShare = 8;          // one case in this many goes through the DLL
    int memoryDialogs = 200;      // dialogs of each kind, by each route, in the memory test
    long long memoryRejected = 100000;  // rejected calls, through the module
    std::string memoryReport;     // file for the memory figures (markdown rows)
};
extern Options options;

// A snapshot of memory that must not change: bytes [begin, end) except
// the masked ranges.
class MemoryWatch {
public:
    MemoryWatch(const void* begin, const void* end);
    void Mask(const void* at, size_t size);
    void Take();
    // Empty when nothing unmasked changed since Take(), else the first
    // changed offsets described.
    std::string Changes() const;

private:
    const unsigned char* begin_;
    size_t size_;
    std::vector<unsigned char> mask_, saved_;
};

}  // namespace reliability

#endif
