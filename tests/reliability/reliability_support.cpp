/*
 * Holds the suite's one set of options and compares a range of live memory, byte by byte, with a
 * saved copy. Take() must come before Changes(), which indexes the copy; Mask() only affects the
 * comparison, so it may come before or after Take().
 */
#include "reliability.h"

#include <cstdio>
#include <cstring>

namespace reliability {

Options options;

MemoryWatch::MemoryWatch(const void* begin, const void* end)
    : begin_(static_cast<const unsigned char*>(begin)),
      size_(static_cast<const unsigned char*>(end) - static_cast<const unsigned char*>(begin)),
      mask_(size_, 0)
{
}

// Bytes outside the watched range are ignored, so a range that only partly overlaps may be passed.
// Masks add up.
void MemoryWatch::Mask(const void* at, size_t size)
{
    const unsigned char* p = static_cast<const unsigned char*>(at);
    for (size_t i = 0; i < size; i++)
        if (p + i >= begin_ && p + i < begin_ + size_)
            mask_[p + i - begin_] = 1;
}

void MemoryWatch::Take()
{
    saved_.assign(begin_, begin_ + size_);
}

std::string MemoryWatch::Changes() const
{
    std::string changes;
    int shown = 0;
    for (size_t i = 0; i < size_; i++) {
        if (mask_[i] || begin_[i] == saved_[i])
            continue;
        // Only the first eight changed bytes are described; later ones leave the text as it is.
        if (shown++ < 8) {
            char line[96];
            std::snprintf(line, sizeof line, "%s%p: %02x -> %02x", changes.empty() ? "" : ", ",
                          static_cast<const void*>(begin_ + i), saved_[i], begin_[i]);
            changes += line;
        }
    }
    return changes;
}

}  // namespace reliability
