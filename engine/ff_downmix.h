// The standard downmix of surround sound (5.1, 7.1 and the like) into
// stereo and mono: each front channel to its side, the centre and the
// surrounds at -3 dB (x 0.7071), the low-frequency channel dropped; mono is
// the two stereo channels at -3 dB each. swresample's own matrix has these
// levels only for floating-point output: for integer samples it scales the
// whole matrix down so that no sum can exceed full scale, which makes every
// channel quieter than the standard asks. So the resampler is given this
// matrix outright.
#pragma once

#include "engine/ff_api.h"

#include <vector>

// The matrix from `in` into `out` (one row per output channel, one column
// per input channel, the weight of the input channel in the output one);
// false when the standard does not cover the pair (the output is not mono or
// stereo, or the input has channels beside the fronts, centre, LFE, sides
// and backs, or is no more than stereo).
bool StandardDownmixMatrix(const AVChannelLayout& in, const AVChannelLayout& out, std::vector<double>& matrix);

// Gives an allocated resampler (before swr_init) the standard matrix for
// its layouts when there is one; the library's result, 0 when none was set.
int SetStandardDownmix(SwrContext* swr, const AVChannelLayout& in, const AVChannelLayout& out);
