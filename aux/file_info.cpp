/*
 * Gathers a media file's facts as ready-to-show text. LoadFileInfo() opens the file and
 * ReadFileInfoFields() fills the record from three sources: labelled values cut out of the
 * decoder's description, numbers from its stream records, and the file system for the creation
 * time. The small functions before them each turn one value into text and need no decoder.
 */
#include "aux/file_info.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

namespace {

const QChar CR = QLatin1Char('\r');
const QChar Comma = QLatin1Char(',');

// How far each label's scan reaches. The file name may be as long as a path
// of this system; the other values are short.
constexpr int FileNameSpan = PATH_MAX;
// The span counts from the label's first character: after "Duration: " (10 characters) 41 are left
// for the value.
constexpr int ValueSpan = 51;

// The three audio numbers are cleared values (-1) without an audio stream.
QString unlessCleared(const QString& text) { return text.contains(QLatin1Char('-')) ? QString() : text; }

} // namespace

QString TextAfterLabel(const QString& text, const QString& label, QChar stop, int maxChars) {
    const qsizetype at = text.indexOf(label);
    if (at < 0 || maxChars <= 0) return {};
    const qsizetype spanEnd = std::min<qsizetype>(text.size(), at + maxChars);
    qsizetype end = text.indexOf(stop, at);
    if (end < 0 || end > spanEnd) end = spanEnd;
    const qsizetype begin = at + label.size();
    // Also catches a span or a stop that ends inside the label itself, where no value is left.
    if (end <= begin) return {};
    return text.mid(begin, end - begin);
}

// Rounds to two decimals first, then strips: 25 goes from "25.00" to "25." to "25". The point ends
// the loop, so 100 keeps its own zeros. 0.5 gives ".5", while 0 and -0.001 end up empty because no
// digit is left. Infinity and NaN give an empty text too.
QString HashPatternText(double value) {
    if (!std::isfinite(value)) return {};
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    QString text = QString::fromLatin1(buffer);
    // Optional digits: drop the zeros that "#" does not show.
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    const bool negative = text.startsWith(QLatin1Char('-'));
    QString digits = negative ? text.mid(1) : text;
    if (digits.startsWith(QLatin1Char('0'))) digits.remove(0, 1);
    if (digits.isEmpty()) return {};
    return negative ? QLatin1Char('-') + digits : digits;
}

// For example, 30000 / 1001 is shown as "29.97 fps".
QString FrameRateText(int num, int den) {
    if (den == 0) return QCoreApplication::translate("TForm_info", "N/A");
    return HashPatternText(static_cast<double>(num) / den) + QStringLiteral(" fps");
}

QString CreationTimeText(const QString& path) {
    QFileInfo file(path);
    if (path.isEmpty() || !file.exists()) return {};
    QDateTime created = file.birthTime();
    if (!created.isValid()) created = file.lastModified();
    if (!created.isValid()) return {};
    return created.toLocalTime().toString(QStringLiteral("yyyy-MM-dd,hh:mm:ss"));
}

TFileInfoFields ReadFileInfoFields(TCustomDecoder& decoder, const QString& path) {
    TFileInfoFields fields;
    const QString text = QString::fromStdString(decoder.DescribeFile());

    const QString fullName = TextAfterLabel(text, QStringLiteral("File Name: "), CR, FileNameSpan);
    // "/a/b/clip.avi" splits into "clip.avi" and "/a/b/". Without a slash the index is -1, so the
    // whole text becomes the name and the folder stays empty.
    const qsizetype slash = fullName.lastIndexOf(QLatin1Char('/'));
    fields.FileName = fullName.mid(slash + 1);
    fields.Folder = fullName.left(slash + 1);

    fields.Duration = TextAfterLabel(text, QStringLiteral("Duration: "), CR, ValueSpan);
    fields.BitRate = TextAfterLabel(text, QStringLiteral("Bit Rate: "), CR, ValueSpan)
                         .replace(QStringLiteral(" kb/s"), QStringLiteral(" kbps"));
    fields.FileSize = TextAfterLabel(text, QStringLiteral("File Size: "), CR, ValueSpan);
    fields.Created = CreationTimeText(path);

    fields.VideoCodec = TextAfterLabel(text, QStringLiteral("Video: "), Comma, ValueSpan);
    TVideoStreamInfo video;
    decoder.ReadVideoStreamInfo(video); // cleared (-1) without a video stream
    fields.PictureSize = QCoreApplication::translate("TForm_info", "%1 X %2 pixels").arg(video.Width).arg(video.Height);
    fields.FrameRate = FrameRateText(video.FrameRateNum, video.FrameRateDen);

    fields.AudioCodec = TextAfterLabel(text, QStringLiteral("Audio: "), Comma, ValueSpan);
    TAudioStreamInfo audio;
    decoder.ReadAudioStreamInfo(audio);
    // A cleared bit rate of -1 becomes "-0.001 kbps"; the minus sign is what makes unlessCleared()
    // blank it.
    fields.AudioBitRate = unlessCleared(QString::number(audio.BitRate / 1000.0, 'g', 15) + QStringLiteral(" kbps"));
    fields.SampleRate = unlessCleared(QString::number(audio.SampleRate) + QStringLiteral(" Hz"));
    fields.AudioChannels = unlessCleared(QString::number(audio.Channels));
    return fields;
}

bool LoadFileInfo(TCustomDecoder& decoder, const QString& path, TFileInfoFields& fields) {
    bool opened = false;
    try {
        opened = !path.isEmpty() && decoder.OpenFile(path.toStdString());
        // The record is assigned only after every field was read, so an exception while reading
        // leaves the caller's fields as they were.
        if (opened) fields = ReadFileInfoFields(decoder, path);
    } catch (const FFmpegException& e) {
        FFLogFmt(&decoder, llError, "%s", e.what());
        opened = false;
    }
    // An exception after a successful open also ends here, so the file does not stay open.
    if (!opened) decoder.CloseFile();
    return opened;
}
