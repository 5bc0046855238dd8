// Snapshot pictures: the name a snapshot gets and the image file it is
// written as. The six formats are written with FFmpeg's image encoders at
// fixed settings (JPEG quality 100, BMP, TGA, TIFF with LZW, GIF, PNG with
// the Paeth row filter at compression 9). No Qt.
#pragma once

#include "engine/ff_bitmap.h"

#include <string>

// The formats in the order of the Preferences list (the same indexes as
// TSnapshotFormat of setup_settings.h).
enum TSnapshotKind : int { skJPEG, skBMP, skTGA, skTIFF, skGIF, skPNG };

// ".JPG", ".BMP", ".TGA", ".TIFF", ".GIF", ".PNG"; an unknown index counts as JPEG.
std::string SnapshotExtension(int format);

// folder (a "/" added when missing) + the played file's name without folder
// and extension + "_" + (counter + 1) + the format's extension.
std::string SnapshotFileName(const std::string& folder, const std::string& playedFile, int counter, int format);

// Writes a 24-bit bitmap as a new image file of the format. The file is
// created exclusively: an existing file or link of that name is neither
// followed nor replaced. False with the reason in `error` when the picture is
// empty, the encoder fails, the name is taken or the file cannot be written
// (a half-written file is removed).
bool WriteSnapshot(const TBitmap& bitmap, const std::string& fileName, int format, std::string& error);

// Writes the snapshot under SnapshotFileName(folder, playedFile, n, format)
// for the first n from `counter` on whose name is free (taken names, links
// included, are passed over), as WriteSnapshot does. Returns that n with the
// name in `fileName`, or -1 with the reason in `error`.
int WriteNextSnapshot(const TBitmap& bitmap, const std::string& folder, const std::string& playedFile, int counter,
                      int format, std::string& fileName, std::string& error);
