// The two versions settings_writer alternates between, shared with the test
// that kills it.
#pragma once

#include "profiles/job_record.h"

#include <QString>

#include <string>

namespace settingswriter {

inline QString FolderA() { return QStringLiteral("/media/a/") + QString(1000, u'a'); }
inline QString FolderB() { return QStringLiteral("/media/b/") + QString(1000, u'b'); }

// User.ini holds both profiles by turns in all its sections.
inline const std::string ProfileX = "Phone small";
inline const std::string ProfileY = "Phone large";

inline TTree ProfileJob() {
    TTree job;
    job.ProfileIndex = 1;
    job.Width = 640;
    job.Height = 480;
    job.VideoBitrate = 1500000;
    job.FrameRate = 29.97;
    job.SampleRate = 44100;
    job.AudioBitrate = 128000;
    job.Channels = 2;
    return job;
}

} // namespace settingswriter
