// The part of a job a sample converts: a short stretch from the middle of
// what the job itself converts (its clip, else the whole source), so the
// sample shows the job's settings on typical pictures. No Qt.
#pragma once

#include "profiles/job_record.h"

#include <cstdint>

namespace sample {

// Ten seconds, the window's sample.
inline constexpr int64_t DefaultLengthUs = 10 * 1000000LL;

struct TRange {
    int64_t Start = 0;  // µs into the source
    int64_t Length = 0; // µs
};

// `lengthUs` centred on the middle of the job's part (its clip range when
// it has one, else 0 to its duration); the whole part when that is
// shorter; from the start when the source's length is unknown.
TRange RangeOf(const TTree& job, int64_t lengthUs);

} // namespace sample
