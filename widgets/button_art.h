// The program's own button and picture art, drawn at run time: four-frame
// strips for TQorButton (normal, hover, pressed, disabled) in one look. The
// sizes are in device-independent pixels; the pictures are drawn at the
// screens' pixel ratio, so they stay sharp on a scaled desktop.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

enum class Glyph {
    None,
    Add,
    Remove,
    Play,
    Pause,
    Stop,
    Snapshot,
    OpenFolder,
    Browse,
    Convert,
    SoundOn,
    SoundOff,
};

// A strip of four frames of frameSize, with a glyph and an optional caption.
// A caption that needs more room widens the frames to fit it. The accent
// style is the filled blue look of the main action.
QImage makeButtonStrip(Glyph glyph, QSize frameSize, const QString& caption = {}, bool accent = false);

// A single picture of a glyph (speaker icons and the like).
QImage makeGlyphImage(Glyph glyph, QSize size, QColor color);

// The background of the profile bar.
QImage makeProfileBarImage(QSize size);

// The picture shown over the empty file list.
QImage makeEmptyListImage(QSize size);
