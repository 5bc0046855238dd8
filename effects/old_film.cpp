#include "effects/old_film.h"

#include "media/ff_decode.h"

#include <algorithm>
#include <cmath>
#include <random>

void TOLDLine::Draw(TFastDIB& picture) {
    const double rounded = std::nearbyint(Position); // to nearest, ties to even
    if (!picture.Empty() && rounded >= 0 && rounded < picture.Width() && picture.BitsPixel() >= 24) {
        const int bpp = picture.BytesPerPixel();
        const int x = static_cast<int>(rounded);
        const uint8_t blue = Color & 0xFF, green = (Color >> 8) & 0xFF, red = (Color >> 16) & 0xFF;
        for (int n = 0; n < picture.Height(); ++n) {
            uint8_t* p = picture.Row(n) + x * bpp;
            p[0] = blue;
            p[1] = green;
            p[2] = red;
        }
    }
    Position += Speed;
    Life -= 1;
    if (Life <= 0) Dead = true;
}

TOldFilm::TOldFilm() : random_(effects::ClockSeed()), overlayPicture_(0, 0, 24) {}

TOldFilm::~TOldFilm() = default;

bool TOldFilm::OpenOverlay(const std::string& fileName) {
    CloseOverlay();
    auto decoder = std::make_unique<TFFDecoder>();
    try {
        if (!decoder->OpenFile(fileName)) {
            lastError_ = decoder->LastError();
            return false;
        }
    } catch (const std::exception& e) {
        lastError_ = e.what();
        return false;
    }
    if (decoder->VideoStreamCount() <= 0) {
        lastError_ = fileName + ": no video stream";
        return false;
    }
    overlay_ = std::move(decoder);
    return true;
}

void TOldFilm::CloseOverlay() {
    if (overlay_) overlay_->CloseFile();
    overlay_.reset();
}

bool TOldFilm::OverlayOpen() const { return overlay_ != nullptr; }

void TOldFilm::RewindOverlay() {
    if (!overlay_) return;
    try {
        overlay_->Seek(0, 0);
    } catch (const std::exception& e) {
        lastError_ = e.what();
    }
}

std::unique_ptr<TOLDLine> TOldFilm::newLine(int width) {
    auto line = std::make_unique<TOLDLine>();
    line->Position = random_.Below(width);
    line->Color = 0; // black
    line->Speed = (random_.Below(10) - 5) / 5.0;
    line->Life = random_.Below(90) + 10;
    return line;
}

void TOldFilm::ResetLines(int level, int width) {
    lines_.clear();
    // Seeded once for the whole set: seeding before each line from a clock
    // that has not moved on would give every line the same place.
    random_.Seed(effects::ClockSeed());
    const int count = std::max(level, 0) / 5 + 1;
    for (int i = 0; i < count; ++i) lines_.push_back(newLine(width));
}

void TOldFilm::Process(TFastDIB& picture) {
    if (picture.Empty() || picture.BitsPixel() != 24) return;
    random_.Seed(effects::ClockSeed());
    const int width = picture.Width();
    const int height = picture.Height();

    // 1. Keep what the lines will cover: speckle puts some of it back, and
    // everywhere else the picture and its copy are the same.
    std::vector<int> columns;
    for (const auto& line : lines_) {
        const double x = std::nearbyint(line->Position);
        if (x >= 0 && x < width) columns.push_back(static_cast<int>(x));
    }
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    columnSlot_.assign(static_cast<size_t>(width), -1);
    kept_.resize(columns.size() * static_cast<size_t>(height) * 3);
    for (size_t s = 0; s < columns.size(); ++s) {
        columnSlot_[columns[s]] = static_cast<int>(s);
        uint8_t* keep = kept_.data() + s * height * 3;
        for (int n = 0; n < height; ++n) {
            const uint8_t* p = picture.Row(n) + columns[s] * 3;
            keep[n * 3] = p[0];
            keep[n * 3 + 1] = p[1];
            keep[n * 3 + 2] = p[2];
        }
    }

    // 2. Draw every line; dead ones make way for new lines at the end.
    for (auto& line : lines_) line->Draw(picture);
    const size_t before = lines_.size();
    lines_.erase(std::remove_if(lines_.begin(), lines_.end(), [](const auto& line) { return line->Dead; }),
                 lines_.end());
    while (lines_.size() < before) lines_.push_back(newLine(width));

    // 3. Speckle.
    speckle(picture, columns);

    // 4-6. The next overlay picture, stretched and multiplied in.
    if (nextOverlayPicture()) MultiplyResizedOverlay(picture, overlayPicture_);
}

// N = W x H x 3 picks of a random byte p in 0..N-1, counted from the first
// stored row of a padded 24-bit layout, each copying byte p of the kept
// picture over the picture's. Only bytes under a line differ from the copy,
// so only picks that land there matter: their number is drawn from the
// binomial distribution of the picks over those M bytes and each is placed
// uniformly among them, which gives the same distribution of restored bytes
// as drawing all N / 3 picks one by one (a few thousand draws instead of
// millions on a large picture).
void TOldFilm::speckle(TFastDIB& picture, const std::vector<int>& columns) {
    const int width = picture.Width();
    const int height = picture.Height();
    const int64_t total = static_cast<int64_t>(width) * height * 3;
    const int64_t picks = (total - 1) / 3 + 1;
    if (columns.empty() || total <= 0) return;
    const int64_t stride = TBitmap::BytesPerLine(width, 24);
    // Rows reachable per (column, colour): byte row * stride + x * 3 + c < N.
    struct TRun {
        int slot, colour, rows;
    };
    std::vector<TRun> runs;
    int64_t reachable = 0;
    for (size_t s = 0; s < columns.size(); ++s)
        for (int c = 0; c < 3; ++c) {
            const int64_t first = columns[s] * 3 + c;
            const int rows = static_cast<int>(std::min<int64_t>(height, (total - first + stride - 1) / stride));
            if (rows <= 0) continue;
            runs.push_back({static_cast<int>(s), c, rows});
            reachable += rows;
        }
    if (reachable == 0) return;
    std::mt19937_64 engine(random_.Next() | (static_cast<uint64_t>(random_.Next()) << 32));
    std::binomial_distribution<int64_t> hitsOf(picks, static_cast<double>(reachable) / static_cast<double>(total));
    const int64_t hits = hitsOf(engine);
    for (int64_t h = 0; h < hits; ++h) {
        int64_t at = static_cast<int64_t>((static_cast<unsigned __int128>(engine()) * reachable) >> 64);
        size_t r = 0;
        while (at >= runs[r].rows) at -= runs[r++].rows;
        const int row = static_cast<int>(at);
        const TRun& run = runs[r];
        picture.Row(row)[columns[run.slot] * 3 + run.colour] =
            kept_[(static_cast<size_t>(run.slot) * height + row) * 3 + run.colour];
    }
}

// Decode once (the picture is skipped), then until a decode succeeds:
// rewind at the end of the file and decode once more before trying again.
bool TOldFilm::nextOverlayPicture() {
    if (!overlay_) return false;
    // A file that never gives a picture would keep this loop going for ever.
    constexpr int MaxAttempts = 8;
    try {
        overlay_->DecodeVideoFrame();
        for (int attempt = 0; !overlay_->DecodeVideoFrame(); ++attempt) {
            if (attempt >= MaxAttempts) {
                lastError_ = overlay_->LastError();
                return false;
            }
            if (overlay_->EndOfStream()) overlay_->Seek(0, 0);
            overlay_->DecodeVideoFrame();
        }
        return overlay_->CopyFrameToBitmap(overlayPicture_);
    } catch (const std::exception& e) {
        lastError_ = e.what();
        return false;
    }
}

namespace {

// One row of the stretch: per byte i, the four samples and the fraction of
// its column; the row's vertical weights. (picture byte * sample) >> 8.
__attribute__((target_clones("avx2", "default"))) void stretchMultiplyRow(
    uint8_t* __restrict out, int count, const uint32_t* __restrict fx, const uint16_t* __restrict topLeft,
    const uint16_t* __restrict topRight, const uint16_t* __restrict bottomLeft, const uint16_t* __restrict bottomRight,
    uint32_t upper, uint32_t lower) {
    for (int i = 0; i < count; ++i) {
        const uint32_t tr = (upper * fx[i]) >> 16;
        const uint32_t tl = upper - tr;
        const uint32_t br = (lower * fx[i]) >> 16;
        const uint32_t bl = lower - br;
        const uint32_t sample = (tl * topLeft[i] + tr * topRight[i] + bl * bottomLeft[i] + br * bottomRight[i]) >> 16;
        out[i] = static_cast<uint8_t>((out[i] * sample) >> 8);
    }
}

} // namespace

void MultiplyResizedOverlay(TFastDIB& picture, const TBitmap& overlay) {
    if (picture.Empty() || picture.BitsPixel() != 24 || overlay.Empty() || overlay.BitsPixel() != 24) return;
    const int W = picture.Width();
    const int H = picture.Height();
    const int sw = overlay.Width();
    const int sh = overlay.Height();
    const int count = W * 3;
    const int64_t stepX = (static_cast<int64_t>(sw - 1) * 65536) / W;
    const int64_t stepY = (static_cast<int64_t>(sh - 1) * 65536) / H;

    // Per destination byte: the source bytes left and right of it and the
    // column's fraction.
    std::vector<uint32_t> fx(count), left(count), right(count);
    for (int x = 0; x < W; ++x) {
        const int64_t sx = x * stepX;
        const int ix = static_cast<int>(sx >> 16);
        for (int k = 0; k < 3; ++k) {
            fx[x * 3 + k] = static_cast<uint32_t>(sx & 0xFFFF);
            left[x * 3 + k] = ix * 3 + k;
            right[x * 3 + k] = std::min(ix + 1, sw - 1) * 3 + k;
        }
    }
    // The samples of the current pair of source rows, gathered once per pair.
    std::vector<uint16_t> tl(count), tr(count), bl(count), br(count);
    int gathered = -1;
    for (int y = 0; y < H; ++y) {
        const int64_t sy = y * stepY;
        const int iy = static_cast<int>(sy >> 16);
        const uint32_t fy = static_cast<uint32_t>(sy & 0xFFFF);
        if (iy != gathered) {
            const uint8_t* top = overlay.ScanLine(iy);
            const uint8_t* bottom = overlay.ScanLine(iy < sh - 1 ? iy + 1 : iy);
            for (int i = 0; i < count; ++i) {
                tl[i] = top[left[i]];
                tr[i] = top[right[i]];
                bl[i] = bottom[left[i]];
                br[i] = bottom[right[i]];
            }
            gathered = iy;
        }
        stretchMultiplyRow(picture.ScanLine(y), count, fx.data(), tl.data(), tr.data(), bl.data(), br.data(),
                           65536 - fy, fy + 1);
    }
}
