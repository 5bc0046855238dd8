// The facts of one media file as the information dialog shows them. Most are
// read from the decoder's description text (the text after a label up to a
// stop character), the rest from the decoder's stream records and the file
// system. No widgets: the dialog only copies the fields into its edits.
#pragma once

#include "media/ff_decode.h"

#include <QString>

struct TFileInfoFields {
    QString FileName;      // Edit1: name without folder
    QString Folder;        // edit4: folder with its trailing separator
    QString Duration;      // Edit2
    QString BitRate;       // Edit3: overall bit rate, " kb/s" written " kbps"
    QString FileSize;      // edit5
    QString Created;       // edit6: creation date and time of the file
    QString VideoCodec;    // edit7
    QString PictureSize;   // edit8: "W X H pixels"
    QString FrameRate;     // edit9: "#.##" followed by " fps"
    QString AudioCodec;    // edit10
    QString AudioBitRate;  // edit11: "... kbps", empty without audio
    QString SampleRate;    // edit12: "... Hz", empty without audio
    QString AudioChannels; // edit13: empty without audio
};

// The text after the first occurrence of `label`, up to but not including
// the next `stop` character. The scan for `stop` starts at the label's first
// character and covers at most `maxChars` characters; when `stop` is not met
// in that span the text ends there. Empty when the label is absent.
QString TextAfterLabel(const QString& text, const QString& label, QChar stop, int maxChars);

// A value written with the pattern "#.##": at most two decimals, no
// trailing zeros, no leading zero before the point, nothing for 0.
QString HashPatternText(double value);

// edit9: num / den as "#.##" followed by " fps"; "N/A" when the denominator
// is 0 (the rate is unknown).
QString FrameRateText(int num, int den);

// edit6: when the file was created, in local time as "yyyy-mm-dd,hh:mm:ss".
// File systems that keep no creation time give the last modification
// instead; a file that cannot be looked up gives an empty text.
QString CreationTimeText(const QString& path);

// The fields of the file the decoder has open (`path` is its full name, for
// the creation time).
TFileInfoFields ReadFileInfoFields(TCustomDecoder& decoder, const QString& path);

// Opens `path` with the decoder and reads its fields. False, with the
// decoder's file closed again, when the file cannot be opened; on success
// the file stays open (the dialog closes it when it closes).
bool LoadFileInfo(TCustomDecoder& decoder, const QString& path, TFileInfoFields& fields);
