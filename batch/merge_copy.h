// Whether a merge job's parts can be joined by stream copy straight from
// their sources ("copy if possible"): every part must already have what the
// job's output would have, so that copying gives the file converting would
// give, without a pass over the pictures.
//
// What counts, part by part, against the output options the job's profile
// gives (the task builder's) and against the first part:
// - the job: no effects, no loudness target, no volume change, no subtitles
//   kept or burnt in; the picture is not fitted into the frame (no crop,
//   scale or pad filters);
// - pictures (when the output has them): the codec of the output's encoder
//   (or of its container's default); the width and height of the output's
//   frame (the first part's when the profile keeps the source's); the same
//   pixel shape (SAR) in every part, and the output's display aspect within
//   1 %; the frame rate within 0.1 % of the output's (the first part's when
//   the profile keeps the source's); the picture format the encoder would
//   write (the profile's, else the source's when the encoder takes it); the
//   profile's codec profile when it names one, and one codec profile in all
//   parts; a progressive picture when the output would be deinterlaced;
// - sound (when the output has it): the codec of the output's encoder (or
//   its container's default), the output's sample rate and channel count
//   (the first part's when the profile keeps them), one channel layout;
// - stream headers: byte for byte the same in every part (the output takes
//   the first part's: an H.264 or AAC stream's avcC or AudioSpecificConfig
//   must fit every part's packets), and present for H.264, HEVC and AAC
//   (MP4 and Matroska carry them outside the packets).
// Bit rates are not compared: the copy keeps the parts' own.
#pragma once

#include "engine/ff_encode.h"
#include "engine/ff_stream_facts.h"
#include "profiles/job_record.h"

#include <string>
#include <vector>

struct TCopyPart {
    std::string File;
    TFileStreamFacts Facts;
};

// Why the parts cannot be joined by stream copy into `output` (the options
// the task builder made from `job` for the first part); empty when they can.
std::string CopyJoinRefusal(const TTree& job, const TOutputOptions& output, const std::vector<TCopyPart>& parts);
