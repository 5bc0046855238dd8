// Probing a file for a new job, shared by the window and the command line.
#pragma once

#include "ff_decode.h"
#include "job_record.h"

#include <string>

// Opens the file with the probe decoder and reads what a new job needs (the
// description, duration, streams and picture size); the decoder is closed
// again either way. False with the decoder's reason in `error`.
bool ProbeFile(TFFDecoder& decoder, const std::string& path, TProbedFile& probed, std::string& error);
