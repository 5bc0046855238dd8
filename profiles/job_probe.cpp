#include "job_probe.h"

#include <algorithm>
#include <exception>

bool ProbeFile(TFFDecoder& decoder, const std::string& path, TProbedFile& probed, std::string& error) {
    bool ok = false;
    try {
        if (decoder.OpenFile(path)) {
            probed = TProbedFile{};
            probed.Path = path;
            probed.Description = decoder.DescribeFile();
            TFileStreamInfo fileInfo;
            if (decoder.ReadFileStreamInfo(fileInfo)) probed.Duration = fileInfo.Duration;
            probed.HasAudio = decoder.AudioStreamCount() > 0;
            probed.HasVideo = decoder.VideoStreamCount() > 0;
            TVideoStreamInfo videoInfo;
            if (probed.HasVideo && decoder.ReadVideoStreamInfo(videoInfo)) {
                probed.Width = std::max(0, videoInfo.Width);
                probed.Height = std::max(0, videoInfo.Height);
                if (videoInfo.PixelAspectNum > 0 && videoInfo.PixelAspectDen > 0) {
                    probed.PixelAspectNum = videoInfo.PixelAspectNum;
                    probed.PixelAspectDen = videoInfo.PixelAspectDen;
                }
                probed.Rotation = videoInfo.Rotation;
                if (probed.Rotation == 90 || probed.Rotation == 270) { // the upright picture
                    std::swap(probed.Width, probed.Height);
                    std::swap(probed.PixelAspectNum, probed.PixelAspectDen);
                }
            }
            ok = true;
        } else {
            error = decoder.LastError();
        }
    } catch (const std::exception& e) {
        error = e.what();
    }
    decoder.CloseFile();
    return ok;
}
