// Shared test fixtures: temporary folders, media files made with the ffmpeg
// tool, ffprobe look-ups, and loading the FFmpeg libraries once.
#pragma once

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fixtures {

namespace fs = std::filesystem;

// A fresh folder removed when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

// Runs a command through the shell (tests only); returns its exit status.
int Run(const std::string& command);
// Runs a command and returns what it printed on standard output.
std::string Capture(const std::string& command);
// Quotes a text for the shell.
std::string Quote(const std::string& text);

// Makes a media file with the ffmpeg tool: `arguments` go between the
// "-y -hide_banner -loglevel error" prefix and the output path. Files are
// cached per argument text within one test program run; the returned path
// must not be modified by the caller (copy it first).
fs::path Media(const std::string& fileName, const std::string& arguments);

// Common fixtures (all short and small).
fs::path Mp4H264Aac(); // 2 s, 320x240, 25 fps, H.264 + AAC stereo 44100
fs::path Mp3Audio();   // 2 s, MP3 stereo 44100
fs::path WavAudio();   // 1 s, PCM s16 mono 22050
// 2 s, H.264 160x120 + AAC mono (language "eng") + SRT subtitle; file
// metadata title "Movaro test", artist "Test Artist", a two-line comment;
// chapters "Opening" 0-1 s and "Ending" 1-2 s.
fs::path MkvWithMetadata();
fs::path PngImage(); // one 64x48 testsrc picture
// 4 s, H.264 320x240 at 25 fps + AAC, and a 640x640 PNG cover (an attached
// picture, the last stream).
fs::path Mp4WithCover();
// A 3 s song with a 640x640 PNG cover (stream 1); ext "mp3", "m4a" or "flac".
fs::path SongWithCover(const std::string& ext);
// 2 s, H.264 160x120 and two AAC sound tracks in Matroska: "eng", stereo,
// 440 Hz, and a second one at 1000 Hz: "ger" in stereo, or with
// `richerSecond` "fre" in six channels (the one a conversion takes by itself).
fs::path TwoSoundTracks(bool richerSecond = false);

// A WAV file of PCM s16 whose header states `rate` and `channels`, with
// `bytes` bytes of a saw tone (rounded down to whole samples), written by
// hand: the ffmpeg tool refuses such rates.
fs::path StatedWav(int rate, int channels, int bytes);

// Writes a text file into the media folder (inputs for fixtures); returns its path.
fs::path WriteText(const std::string& fileName, const std::string& content);

// ffprobe -show_entries ENTRIES -of default=nw=1:nk=1 on a file, trimmed.
std::string Probe(const fs::path& file, const std::string& entries, const std::string& streams = {});
double ProbeDuration(const fs::path& file);

// A listening TCP socket on 127.0.0.1 with a port of the system's choosing.
// Alone it accepts connections and never answers (a stream address that
// hangs); SendOnce makes it send some bytes to the first client and close.
class LoopbackServer {
public:
    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;
    int Port() const { return port_; }
    void SendOnce(std::string bytes);

private:
    int fd_ = -1;
    int port_ = 0;
    std::string bytes_;
    std::thread thread_;
};

// Binds every FFmpeg library of the process once (aborts the test on failure).
void LoadFFmpeg();

// Folder of the built programs and their data (format.dat ...).
fs::path BinDir();

// The whole content of a file (empty when it cannot be read).
std::string ReadFile(const fs::path& file);

// movaro-cli run as a process, as a user runs it.
struct CliResult {
    int status = -1; // exit status, -1 when it did not exit
    std::string out, err;
    std::vector<std::string> lines() const; // standard output by lines
};
// Puts movaro-cli and format.dat into a folder: a fresh installation whose
// user folder is that folder.
void InstallCli(const fs::path& folder);
// Runs the installed movaro-cli with the arguments (already quoted for the
// shell), standard input empty, and collects what it printed.
CliResult RunCli(const fs::path& folder, const std::string& arguments);

} // namespace fixtures
