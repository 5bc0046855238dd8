#include "old_film.h"

#include "ff_decode.h"

#include <algorithm>
#include <cmath>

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

// N = W x H x 3 random bytes of the kept picture, counted from the first
// stored row of a padded 24-bit layout, are copied back over the picture.
// Only bytes under a line differ from the copy, so only those are written.
void TOldFilm::speckle(TFastDIB& picture, const std::vector<int>& columns) {
    const int width = picture.Width();
    const int height = picture.Height();
    const int64_t total = static_cast<int64_t>(width) * height * 3;
    const int64_t picks = (total - 1) / 3 + 1;
    if (columns.empty() || total <= 0 || total > INT32_MAX) return;
    const int stride = TBitmap::BytesPerLine(width, 24);
    const int rowBytes = width * 3;
    const double perRow = 1.0 / stride;
    for (int64_t i = 0; i < picks; ++i) {
        const int p = random_.Below(static_cast<int>(total));
        int row = static_cast<int>(p * perRow);
        int column = p - row * stride;
        if (column < 0) {
            --row;
            column += stride;
        } else if (column >= stride) {
            ++row;
            column -= stride;
        }
        if (row >= height || column >= rowBytes) continue; // past the picture, or padding
        const int slot = columnSlot_[column / 3];
        if (slot < 0) continue;
        picture.Row(row)[column] = kept_[(static_cast<size_t>(slot) * height + row) * 3 + column % 3];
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

void MultiplyResizedOverlay(TFastDIB& picture, const TBitmap& overlay) {
    if (picture.Empty() || picture.BitsPixel() < 24 || overlay.Empty() || overlay.BitsPixel() != 24) return;
    const int W = picture.Width();
    const int H = picture.Height();
    const int sw = overlay.Width();
    const int sh = overlay.Height();
    const int bpp = picture.BytesPerPixel();
    const int64_t stepX = (static_cast<int64_t>(sw - 1) * 65536) / W;
    const int64_t stepY = (static_cast<int64_t>(sh - 1) * 65536) / H;

    // Per destination column: the two source columns and the fraction.
    struct TColumn {
        int left, right;
        uint32_t fx;
    };
    std::vector<TColumn> cols(static_cast<size_t>(W));
    for (int x = 0; x < W; ++x) {
        const int64_t sx = x * stepX;
        const int ix = static_cast<int>(sx >> 16);
        cols[x] = {ix * 3, std::min(ix + 1, sw - 1) * 3, static_cast<uint32_t>(sx & 0xFFFF)};
    }
    for (int y = 0; y < H; ++y) {
        const int64_t sy = y * stepY;
        const int iy = static_cast<int>(sy >> 16);
        const uint32_t fy = static_cast<uint32_t>(sy & 0xFFFF);
        const uint8_t* top = overlay.ScanLine(iy);
        const uint8_t* bottom = overlay.ScanLine(iy < sh - 1 ? iy + 1 : iy);
        const uint32_t upper = 65536 - fy;
        const uint32_t lower = fy + 1;
        uint8_t* out = picture.ScanLine(y);
        for (int x = 0; x < W; ++x, out += bpp) {
            const TColumn& c = cols[x];
            const uint32_t tr = (upper * c.fx) >> 16;
            const uint32_t tl = upper - tr;
            const uint32_t br = (lower * c.fx) >> 16;
            const uint32_t bl = lower - br;
            for (int k = 0; k < 3; ++k) {
                const uint32_t sample =
                    (tl * top[c.left + k] + tr * top[c.right + k] + bl * bottom[c.left + k] + br * bottom[c.right + k]) >>
                    16;
                out[k] = static_cast<uint8_t>((out[k] * sample) >> 8);
            }
        }
    }
}
