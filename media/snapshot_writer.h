// Snapshot pictures: the name a snapshot gets and the image file it is
// written as. The six formats are written with FFmpeg's image encoders at
// fixed settings (JPEG quality 100, BMP, TGA, TIFF with LZW, GIF, PNG with
// the Paeth row filter at compression 9). No Qt.
#pragma once

#include "ff_bitmap.h"

#include <string>

// The formats in the order of the Preferences list (the same indexes as
// TSnapshotFormat of setup_settings.h).
enum TSnapshotKind : int { skJPEG, skBMP, skTGA, skTIFF, skGIF, skPNG };

// ".JPG", ".BMP", ".TGA", ".TIFF", ".GIF", ".PNG"; an unknown index counts as JPEG.
std::string SnapshotExtension(int format);

// folder (a "/" added when missing) + the played file's name without folder
// and extension + "_" + (counter + 1) + the format's extension.
std::string SnapshotFileName(const std::string& folder, const std::string& playedFile, int counter, int format);

// Writes a 24-bit bitmap as an image file of the format. False with the
// reason in `error` when the picture is empty, the encoder fails or the file
// cannot be written (a half-written file is removed).
bool WriteSnapshot(const TBitmap& bitmap, const std::string& fileName, int format, std::string& error);
