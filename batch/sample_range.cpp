#include "batch/sample_range.h"

#include <algorithm>

namespace sample {

TRange RangeOf(const TTree& job, int64_t lengthUs) {
    int64_t from = 0, to = job.Duration;
    if (job.HasClip && job.ClipEnd > job.ClipStart) {
        from = job.ClipStart;
        to = job.Duration > 0 ? std::min(job.ClipEnd, job.Duration) : job.ClipEnd;
    }
    if (to <= from) return {from, lengthUs}; // the length is not known: from the start
    const int64_t length = std::min(lengthUs, to - from);
    return {from + (to - from - length) / 2, length};
}

} // namespace sample
