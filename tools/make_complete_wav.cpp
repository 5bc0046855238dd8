// Writes the completion sound Complete.wav: a short rising three-note chime
// (C6, E6, G6 with soft overtones and a bell-like decay), 44.1 kHz, 16-bit
// mono. Pure arithmetic, so every build writes the same bytes.
//
//   make_complete_wav OUTPUT.wav
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int SampleRate = 44100;
constexpr double Pi = 3.14159265358979323846;

void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(v & 0xff);
    out.push_back(v >> 8);
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_complete_wav OUTPUT.wav\n");
        return 2;
    }
    struct Note {
        double start; // s
        double frequency;
    } notes[] = {{0.00, 1046.50}, {0.14, 1318.51}, {0.28, 1567.98}};
    const double length = 1.6;
    const int count = static_cast<int>(length * SampleRate);
    std::vector<double> mix(count, 0.0);
    for (const Note& n : notes) {
        const int first = static_cast<int>(n.start * SampleRate);
        for (int i = first; i < count; ++i) {
            const double t = static_cast<double>(i - first) / SampleRate;
            const double attack = std::min(1.0, t / 0.006);
            const double decay = std::exp(-t / 0.38);
            const double w = 2 * Pi * n.frequency * t;
            // Fundamental with two quiet overtones; the upper one dies faster.
            const double tone = std::sin(w) + 0.28 * std::sin(2 * w) * std::exp(-t / 0.15) + 0.08 * std::sin(3 * w);
            mix[i] += 0.22 * attack * decay * tone;
        }
    }
    // Fade the tail to silence.
    const int fade = SampleRate / 10;
    for (int i = 0; i < fade; ++i) mix[count - 1 - i] *= static_cast<double>(i) / fade;

    std::vector<uint8_t> data;
    data.reserve(count * 2);
    for (double v : mix) {
        const double clamped = std::fmax(-1.0, std::fmin(1.0, v));
        put16(data, static_cast<uint16_t>(static_cast<int16_t>(std::lrint(clamped * 32767))));
    }
    std::vector<uint8_t> file;
    file.insert(file.end(), {'R', 'I', 'F', 'F'});
    put32(file, static_cast<uint32_t>(36 + data.size()));
    file.insert(file.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(file, 16);
    put16(file, 1); // PCM
    put16(file, 1); // mono
    put32(file, SampleRate);
    put32(file, SampleRate * 2);
    put16(file, 2);
    put16(file, 16);
    file.insert(file.end(), {'d', 'a', 't', 'a'});
    put32(file, static_cast<uint32_t>(data.size()));
    file.insert(file.end(), data.begin(), data.end());

    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    return std::fclose(out) == 0 && written ? 0 : 1;
}
