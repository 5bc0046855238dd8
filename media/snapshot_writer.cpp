/*
 * Encodes a bitmap into an image file held in memory and only then creates the file, so a failed
 * encoding leaves nothing on disk. EncodeSnapshot chooses the codec, converts the pixels where the
 * format needs it and collects the packets. CreateExclusive writes those bytes under a name that
 * must still be free. WriteSnapshot tries one name, while WriteNextSnapshot goes on through the
 * numbers until a name is free.
 */
#include "media/snapshot_writer.h"

#include "engine/ff_load.h"
#include "engine/ff_raii.h"
#include "engine/ff_utils.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The table of these in ImageCodec is indexed by TSnapshotKind, so its rows must stay in the order
// of that enum.
struct TImageCodec {
    AVCodecID Codec;
    AVPixelFormat PixelFormat;
    const char* Extension;
};

const TImageCodec& ImageCodec(int format) {
    static const TImageCodec codecs[] = {
        {AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUVJ444P, ".JPG"}, {AV_CODEC_ID_BMP, AV_PIX_FMT_BGR24, ".BMP"},
        {AV_CODEC_ID_TARGA, AV_PIX_FMT_BGR24, ".TGA"},    {AV_CODEC_ID_TIFF, AV_PIX_FMT_RGB24, ".TIFF"},
        {AV_CODEC_ID_GIF, AV_PIX_FMT_BGR8, ".GIF"},       {AV_CODEC_ID_PNG, AV_PIX_FMT_RGB24, ".PNG"},
    };
    // The range check keeps the index inside the table: both -1 and 6 give the JPEG row.
    return codecs[format >= skJPEG && format <= skPNG ? format : skJPEG];
}

// An encoder closed under the codec lock on every path.
struct LockedCodecDeleter {
    void operator()(AVCodecContext* p) const {
        TCodecLock lock(CodecMutex());
        ff::avcodec_free_context(&p);
    }
};
using LockedCodecPtr = std::unique_ptr<AVCodecContext, LockedCodecDeleter>;

// The bitmap's rows, top first, as a BGR24 frame.
FramePtr BitmapFrame(const TBitmap& bitmap) {
    FramePtr frame(ff::av_frame_alloc());
    if (!frame) return nullptr;
    frame->format = AV_PIX_FMT_BGR24;
    frame->width = bitmap.Width();
    frame->height = bitmap.Height();
    // The buffer is sized from the format, width and height, which therefore have to be set first.
    // Its rows may be padded: 101 pixels take 303 bytes, but linesize can be larger, hence the
    // copy row by row.
    if (ff::av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
    for (int y = 0; y < bitmap.Height(); ++y)
        std::copy_n(bitmap.ScanLine(y), bitmap.Width() * 3,
                    frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0]);
    return frame;
}

} // namespace

std::string SnapshotExtension(int format) { return ImageCodec(format).Extension; }

std::string SnapshotFileName(const std::string& folder, const std::string& playedFile, int counter, int format) {
    std::string name = folder;
    if (name.empty() || name.back() != '/') name += '/';
    // stem() drops the folder and the last extension only: folder "/shots", file
    // "/v/film.part.mkv", counter 0 and skPNG give "/shots/film.part_1.PNG".
    name += std::filesystem::path(playedFile).stem().string();
    // Widened before adding, so that a counter of INT_MAX does not overflow.
    name += "_" + std::to_string(static_cast<long long>(counter) + 1);
    return name + SnapshotExtension(format);
}

namespace {

// The picture encoded as one image file of the format, in `bytes`.
bool EncodeSnapshot(const TBitmap& bitmap, int format, std::string& bytes, std::string& error) {
    // BitmapFrame copies three bytes for each pixel, so other depths have to be refused here.
    if (bitmap.Empty() || bitmap.BitsPixel() != 24) {
        error = "no picture";
        return false;
    }
    const TImageCodec& kind = ImageCodec(format);
    const AVCodec* codec = ff::avcodec_find_encoder(kind.Codec);
    if (!codec) {
        error = std::string("no encoder for ") + kind.Extension;
        return false;
    }
    LockedCodecPtr context(ff::avcodec_alloc_context3(codec));
    FramePtr source = BitmapFrame(bitmap);
    PacketPtr packet(ff::av_packet_alloc());
    if (!context || !source || !packet) {
        error = "out of memory";
        return false;
    }
    context->width = bitmap.Width();
    context->height = bitmap.Height();
    context->pix_fmt = kind.PixelFormat;
    // A video encoder needs a valid time base to open, even for a single picture.
    context->time_base = AVRational{1, 25};
    context->thread_count = 1;
    switch (format) {
        case skTIFF:
            ff::av_opt_set(context->priv_data, "compression_algo", "lzw", 0);
            break;
        case skPNG:
            context->compression_level = 9;
            ff::av_opt_set(context->priv_data, "pred", "paeth", 0);
            break;
        case skGIF:
            // One complete picture with its header and trailer, not a stream's frame.
            ff::av_opt_set_int(context->priv_data, "gifimage", 1, 0);
            break;
        case skBMP:
        case skTGA:
            break;
        // JPEG lands here together with unknown indexes, matching the fallback in ImageCodec.
        default:
            // Quality 100: the finest quantiser.
            context->flags |= AV_CODEC_FLAG_QSCALE;
            // FF_QP2LAMBDA is quantiser 1 on FFmpeg's lambda scale, in step with the limits of 1
            // set here.
            context->qmin = context->qmax = 1;
            context->global_quality = FF_QP2LAMBDA;
            break;
    }
    int result;
    {
        TCodecLock lock(CodecMutex());
        result = ff::avcodec_open2(context.get(), codec, nullptr);
    }
    if (result < 0) {
        error = ErrorText("open image encoder", result);
        return false;
    }

    FramePtr picture;
    if (kind.PixelFormat == AV_PIX_FMT_BGR24) {
        // BMP and TGA take BGR24 as it is, so the frame is handed on without a copy; source is
        // null from here on.
        picture = std::move(source);
    } else {
        picture.reset(ff::av_frame_alloc());
        if (!picture) {
            error = "out of memory";
            return false;
        }
        picture->format = kind.PixelFormat;
        picture->width = bitmap.Width();
        picture->height = bitmap.Height();
        SwsContextPtr scaler(ff::sws_getContext(
            bitmap.Width(), bitmap.Height(), AV_PIX_FMT_BGR24, bitmap.Width(), bitmap.Height(), kind.PixelFormat,
            SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr));
        // The order matters: the scaler is tested and the target's buffer allocated before
        // sws_scale uses them. It returns the number of rows written, so anything but the full
        // height is a failure.
        if (!scaler || ff::av_frame_get_buffer(picture.get(), 0) < 0 ||
            ff::sws_scale(scaler.get(), source->data, source->linesize, 0, bitmap.Height(), picture->data,
                          picture->linesize) != bitmap.Height()) {
            error = "cannot convert the picture";
            return false;
        }
    }
    picture->pts = 0;
    if (format == skJPEG) picture->quality = FF_QP2LAMBDA;

    bytes.clear();
    result = ff::avcodec_send_frame(context.get(), picture.get());
    // The null frame tells the encoder that no more input comes, so the loop below can drain it to
    // its end.
    if (result >= 0) result = ff::avcodec_send_frame(context.get(), nullptr);
    while (result >= 0) {
        result = ff::avcodec_receive_packet(context.get(), packet.get());
        if (result < 0) break;
        bytes.append(reinterpret_cast<const char*>(packet->data), packet->size);
        ff::av_packet_unref(packet.get());
    }
    // AVERROR_EOF is the good ending of the drain; any other code, including one from a failed
    // send above, is an error.
    if (result != AVERROR_EOF) {
        error = ErrorText("encode the picture", result);
        return false;
    }
    context.reset();
    if (bytes.empty()) {
        error = "the encoder gave no picture";
        return false;
    }

    return true;
}

// Taken is kept apart from Failed so that WriteNextSnapshot can move on to the next number instead
// of giving up.
enum class TCreateResult { Written, Taken, Failed };

// Creates the file (it must not exist: no existing file and no link is ever
// followed or replaced) and writes the bytes. A half-written file is
// removed while it is still the one this call created.
TCreateResult CreateExclusive(const std::string& fileName, const std::string& bytes, std::string& error) {
    // O_EXCL with O_CREAT makes the test for an existing name and the creation one step, so two
    // writers cannot both get the same name.
    const int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno == EEXIST) return TCreateResult::Taken;
        error = "cannot create " + fileName + ": " + std::strerror(errno);
        return TCreateResult::Failed;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        // write() may take less than it is given: if 4096 of 10000 bytes go out, the next round
        // asks for the remaining 5904.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    struct stat created {};
    // The file's identity is read while the descriptor is open, for the comparison before the
    // removal below.
    const bool identified = ::fstat(fd, &created) == 0;
    // close() can report a write error that came late, so its result counts as well as the byte
    // count.
    if (::close(fd) == 0 && done == bytes.size()) return TCreateResult::Written;
    error = "cannot write " + fileName;
    struct stat now {};
    // lstat looks at the name itself, not at a link's target; device and inode must both match
    // before the name is removed.
    if (identified && ::lstat(fileName.c_str(), &now) == 0 && now.st_dev == created.st_dev &&
        now.st_ino == created.st_ino)
        ::unlink(fileName.c_str());
    return TCreateResult::Failed;
}

} // namespace

bool WriteSnapshot(const TBitmap& bitmap, const std::string& fileName, int format, std::string& error) {
    std::string bytes;
    if (!EncodeSnapshot(bitmap, format, bytes, error)) return false;
    switch (CreateExclusive(fileName, bytes, error)) {
        case TCreateResult::Written:
            return true;
        case TCreateResult::Taken:
            // CreateExclusive leaves `error` alone when the name is taken, so the reason is given
            // here.
            error = fileName + " exists";
            return false;
        case TCreateResult::Failed:
            break;
    }
    return false;
}

int WriteNextSnapshot(const TBitmap& bitmap, const std::string& folder, const std::string& playedFile, int counter,
                      int format, std::string& fileName, std::string& error) {
    std::string bytes;
    // Encoded once, before the search, so each further name costs only an attempt to create the
    // file.
    if (!EncodeSnapshot(bitmap, format, bytes, error)) return -1;
    // With counter 3 and the names ending in _4 and _5 taken, the file gets _6 and 5 is returned.
    // A negative counter starts at 0, and stopping below INT_MAX keeps the number in the name
    // within int.
    for (long long used = std::max(counter, 0); used < INT_MAX; ++used) {
        fileName = SnapshotFileName(folder, playedFile, static_cast<int>(used), format);
        switch (CreateExclusive(fileName, bytes, error)) {
            case TCreateResult::Written:
                return static_cast<int>(used);
            case TCreateResult::Failed:
                return -1;
            case TCreateResult::Taken:
                break;
        }
    }
    error = "no free snapshot number";
    return -1;
}
