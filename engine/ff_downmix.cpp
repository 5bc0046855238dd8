#include "engine/ff_downmix.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace {

// The channels the standard places: fronts, centre, LFE, backs and sides.
constexpr uint64_t Placed = AV_CH_FRONT_LEFT | AV_CH_FRONT_RIGHT | AV_CH_FRONT_CENTER | AV_CH_LOW_FREQUENCY |
                            AV_CH_BACK_LEFT | AV_CH_BACK_RIGHT | AV_CH_SIDE_LEFT | AV_CH_SIDE_RIGHT;

// Where the channel sits in a layout of channel bits (native order: by bit).
int channelIndex(uint64_t mask, uint64_t channel) { return std::popcount(mask & (channel - 1)); }

} // namespace

bool StandardDownmixMatrix(const AVChannelLayout& in, const AVChannelLayout& out, std::vector<double>& matrix) {
    if (in.order != AV_CHANNEL_ORDER_NATIVE || out.order != AV_CHANNEL_ORDER_NATIVE) return false;
    const uint64_t inMask = in.u.mask;
    const bool stereo = out.u.mask == AV_CH_LAYOUT_STEREO, mono = out.u.mask == AV_CH_LAYOUT_MONO;
    if ((!stereo && !mono) || (inMask & ~Placed) != 0 || in.nb_channels <= 2) return false;
    if ((inMask & AV_CH_LAYOUT_STEREO) != AV_CH_LAYOUT_STEREO) return false;

    const double minus3dB = M_SQRT1_2;
    // The left and right sums: the front of the side, the centre and the
    // surrounds of that side at -3 dB; nothing of the LFE.
    const int inputs = in.nb_channels;
    std::vector<double> left(inputs, 0.0), right(inputs, 0.0);
    left[channelIndex(inMask, AV_CH_FRONT_LEFT)] = 1.0;
    right[channelIndex(inMask, AV_CH_FRONT_RIGHT)] = 1.0;
    const struct {
        uint64_t channel;
        std::vector<double>* side;
    } surrounds[] = {
        {AV_CH_BACK_LEFT, &left}, {AV_CH_SIDE_LEFT, &left}, {AV_CH_BACK_RIGHT, &right}, {AV_CH_SIDE_RIGHT, &right}};
    for (const auto& s : surrounds)
        if (inMask & s.channel) (*s.side)[channelIndex(inMask, s.channel)] = minus3dB;
    if (inMask & AV_CH_FRONT_CENTER) {
        const int centre = channelIndex(inMask, AV_CH_FRONT_CENTER);
        left[centre] = right[centre] = minus3dB;
    }
    matrix.clear();
    if (stereo) {
        matrix.insert(matrix.end(), left.begin(), left.end());
        matrix.insert(matrix.end(), right.begin(), right.end());
    } else {
        for (int i = 0; i < inputs; ++i) matrix.push_back(minus3dB * (left[i] + right[i]));
    }
    return true;
}

int SetStandardDownmix(SwrContext* swr, const AVChannelLayout& in, const AVChannelLayout& out) {
    std::vector<double> matrix;
    if (!StandardDownmixMatrix(in, out, matrix)) return 0;
    return ff::swr_set_matrix(swr, matrix.data(), in.nb_channels);
}
