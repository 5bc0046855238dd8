/*
 * Makes the media the tests work on and gives them tools to inspect results and run the
 * command-line program. Most fixtures are ffmpeg argument strings handed to Media, which looks for
 * a finished file in the shared folder and otherwise makes it under a private name and renames it.
 * Texts and the hand-built WAV go through WriteText into the same folder, and their paths can feed
 * Media in turn. Probe reads results back through ffprobe. The ffmpeg and ffprobe programs must be
 * on the search path.
 */
#include "tests/common/fixtures.h"

#include "engine/ff_base.h"
#include "engine/ff_load.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>

namespace fixtures {

TempDir::TempDir() {
    // mkdtemp writes the chosen name over the X's, so the text has to be a modifiable string; that
    // changed text is the folder's path.
    std::string pattern = (fs::temp_directory_path() / "movaro-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // A test may have made the folder read-only, and nothing can be deleted from such a folder, so
    // the owner's rights come back first. The error codes keep the destructor from throwing.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

std::string Quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        // Nothing can be escaped inside single quotes, so the quote is closed, written escaped and
        // opened again: it's becomes 'it'\''s'.
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

int Run(const std::string& command) {
    int status = std::system(command.c_str());
    // system returns a wait status, not the exit code. A shell ended by a signal, or one that
    // could not be started, gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Returns standard output without trailing line breaks and spaces. The exit status is dropped, so
// a failed command shows up as empty or short text.
std::string Capture(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) out.append(buf.data(), n);
    pclose(pipe);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
    return out;
}

namespace {
// Media made for the tests live in one folder of the build (test-media, or
// MOVARO_TEST_MEDIA when set), shared by every test program and emptied once
// at the start of each CTest run by its set-up step, so a file is made once
// per run rather than once per test case.
fs::path mediaDir() {
    // The folder is chosen and created on the first call and kept for the process; later changes
    // to the environment have no effect.
    static const fs::path shared = [] {
        const char* env = std::getenv("MOVARO_TEST_MEDIA");
        fs::path dir = env && *env ? fs::path(env) : fs::path(MOVARO_TEST_MEDIA_DIR);
        fs::create_directories(dir);
        return dir;
    }();
    return shared;
}

// FNV-1a: a stable name for what a file was made from.
std::string contentKey(const std::string& text) {
    // The product wraps at 64 bits, as FNV expects, and unsigned bytes keep characters above 127
    // from being sign-extended. Sixteen hex digits and the final zero fill the 17 characters.
    uint64_t hash = 1469598103934665603ULL;
    for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ULL;
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(hash));
    return buf;
}

// Another test program may be making the same file at the same moment: each
// writes a name of its own and renames it into place (both are identical).
fs::path privateName(const fs::path& final) {
    // Staying in the same folder keeps the rename on one file system, and keeping the file name at
    // the end preserves the extension from which ffmpeg picks the format.
    return final.parent_path() / ("tmp-" + std::to_string(::getpid()) + "-" + final.filename().string());
}
} // namespace

fs::path Media(const std::string& fileName, const std::string& arguments) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    // The arguments are part of the key, so an edited fixture gets a new file instead of an old
    // one with the same name.
    const fs::path out = mediaDir() / (contentKey(fileName + "|" + arguments) + "-" + fileName);
    std::error_code ec;
    if (fs::is_regular_file(out, ec)) return out;
    const fs::path part = privateName(out);
    // The arguments go to the shell as they are, so callers must quote paths inside them; just the
    // output path is quoted here.
    std::string command = "ffmpeg -nostdin -y -hide_banner -loglevel error " + arguments + " " + Quote(part.string());
    if (Run(command) != 0 || !fs::exists(part)) {
        fs::remove(part, ec);
        throw std::runtime_error("fixture failed: " + command);
    }
    // A file gets its final name after ffmpeg has succeeded, so one found by the check above is
    // complete.
    fs::rename(part, out);
    return out;
}

fs::path Mp4H264Aac() {
    // The sine source is mono, hence -ac 2 for a stereo track.
    return Media("clip.mp4",
                 "-f lavfi -i testsrc=size=320x240:rate=25:duration=2 "
                 "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 "
                 "-ac 2 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 96k -shortest");
}

fs::path Mp3Audio() {
    return Media("tone.mp3",
                 "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 -ac 2 -c:a libmp3lame -b:a 128k");
}

fs::path WavAudio() {
    return Media("tone.wav", "-f lavfi -i sine=frequency=300:sample_rate=22050:duration=1 -ac 1 -c:a pcm_s16le");
}

fs::path WriteText(const std::string& fileName, const std::string& content) {
    // A folder per content keeps the name the caller chose.
    const fs::path folder = mediaDir() / ("text-" + contentKey(fileName + "|" + content));
    // No check for an existing file: each call writes the text again and the rename replaces it
    // with the same content.
    fs::create_directories(folder);
    const fs::path out = folder / fileName, part = privateName(out);
    FILE* f = std::fopen(part.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + part.string());
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
    fs::rename(part, out);
    return out;
}

fs::path MkvWithMetadata() {
    // Both text paths contain a key of their content and become part of the arguments, so changing
    // a text also gives a new MKV. The metadata file is input 2, used for tags and chapters but
    // not mapped as a stream; the subtitles are input 3.
    fs::path meta = WriteText("mkv-meta.txt",
                              ";FFMETADATA1\ntitle=Movaro test\nartist=Test Artist\n"
                              "comment=first line\\\nsecond line\n"
                              "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\ntitle=Opening\n"
                              "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=2000\ntitle=Ending\n");
    fs::path subs = WriteText("mkv-subs.srt", "1\n00:00:00,500 --> 00:00:01,500\nHello\n\n");
    return Media("tagged.mkv", "-f lavfi -i testsrc=size=160x120:rate=25:duration=2 -f lavfi -i sine=duration=2 -i " +
                                   Quote(meta.string()) + " -i " + Quote(subs.string()) +
                                   " -map 0 -map 1 -map 3 -map_metadata 2 -map_chapters 2 -c:v libx264 -preset "
                                   "ultrafast -pix_fmt yuv420p -c:a aac -c:s srt -metadata:s:a:0 language=eng");
}

fs::path PngImage() { return Media("picture.png", "-f lavfi -i testsrc=size=64x48 -frames:v 1"); }

fs::path StatedWav(int rate, int channels, int bytes) {
    // Writes the lowest byte first, as WAV requires: 8000 is 0x1F40 and becomes 40 1F 00 00 in
    // four bytes.
    auto little = [](uint32_t value, int size) {
        std::string out;
        for (int i = 0; i < size; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
        return out;
    };
    const int align = 2 * channels;
    // Rounds down to whole sample frames: 1001 bytes in stereo, with 4 bytes a frame, become 1000.
    // The header and the file name use the rounded count.
    bytes -= bytes % align;
    std::string data;
    for (int i = 0; i < bytes; ++i) data += static_cast<char>((i * 37) & 0xff);
    // The header is 44 bytes of 16-bit PCM description. The RIFF size leaves out its own first 8,
    // hence 36 plus the data.
    const std::string header = "RIFF" + little(36 + bytes, 4) + "WAVEfmt " + little(16, 4) + little(1, 2) +
                               little(channels, 2) + little(rate, 4) + little(uint32_t(rate) * align, 4) +
                               little(align, 2) + little(16, 2) + "data" + little(bytes, 4);
    return WriteText(
        "stated_" + std::to_string(rate) + "hz_" + std::to_string(channels) + "ch_" + std::to_string(bytes) + ".wav",
        header + data);
}

namespace {
// The input of a 640x640 PNG cover.
const char* const CoverInput = "-f lavfi -i testsrc2=size=640x640:rate=1:duration=1 ";
} // namespace

fs::path Mp4WithCover() {
    // The cover is the third input and the second video stream, so -c:v:1 and -disposition:v:1
    // affect it and not the moving picture.
    return Media("covered.mp4", std::string("-f lavfi -i testsrc=size=320x240:rate=25:duration=4 "
                                            "-f lavfi -i sine=sample_rate=44100:duration=4 ") +
                                    CoverInput +
                                    "-map 0 -map 1 -map 2 -c:v:0 libx264 -preset ultrafast -pix_fmt yuv420p "
                                    "-c:a aac -c:v:1 png -disposition:v:1 attached_pic");
}

fs::path SongWithCover(const std::string& ext) {
    // No audio codec is given, so ffmpeg takes the default one for the extension.
    return Media("song." + ext, std::string("-f lavfi -i sine=sample_rate=44100:duration=3 ") + CoverInput +
                                    "-map 0 -map 1 -c:v png -disposition:v attached_pic");
}

fs::path TwoSoundTracks(bool richerSecond) {
    // The second track has either six channels or two, the first has two. Different tones, 440 and
    // 1000 Hz, tell them apart by ear or analysis.
    const std::string second =
        richerSecond ? "-ac:a:1 6 -metadata:s:a:1 language=fre" : "-ac:a:1 2 -metadata:s:a:1 language=ger";
    return Media(richerSecond ? "tracks_stereo_surround.mkv" : "tracks_two.mkv",
                 "-f lavfi -i testsrc=size=160x120:rate=25:duration=2 "
                 "-f lavfi -i sine=frequency=440:duration=2:sample_rate=48000 "
                 "-f lavfi -i sine=frequency=1000:duration=2:sample_rate=48000 "
                 "-map 0 -map 1 -map 2 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 128k "
                 "-ac:a:0 2 -metadata:s:a:0 language=eng " +
                     second);
}

std::string Probe(const fs::path& file, const std::string& entries, const std::string& streams) {
    std::string cmd = "ffprobe -v error ";
    if (!streams.empty()) cmd += "-select_streams " + streams + " ";
    // nw=1 and nk=1 strip the section wrappers and the key names, leaving one bare value a line.
    cmd += "-show_entries " + entries + " -of default=nw=1:nk=1 " + Quote(file.string());
    return Capture(cmd);
}

double ProbeDuration(const fs::path& file) {
    std::string text = Probe(file, "format=duration");
    // -1 means ffprobe printed nothing, for example because the file could not be read.
    return text.empty() ? -1.0 : std::atof(text.c_str());
}

LoopbackServer::LoopbackServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port was left at 0, so the system picks a free one and test programs running side by
    // side do not clash; getsockname then tells which.
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 4) != 0)
        throw std::runtime_error("cannot listen on loopback");
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
}

void LoopbackServer::SendOnce(std::string bytes) {
    // The bytes are stored before the thread starts, so it can read them without a lock. Call this
    // once per server: assigning over a thread that is still joinable ends the program.
    bytes_ = std::move(bytes);
    thread_ = std::thread([this] {
        int client = ::accept(fd_, nullptr, nullptr);
        if (client < 0) return;
        size_t sent = 0;
        while (sent < bytes_.size()) {
            // send may take just part of the data, hence the loop. MSG_NOSIGNAL turns a client
            // that hangs up early into an error return instead of a signal that would kill the
            // test program.
            ssize_t n = ::send(client, bytes_.data() + sent, bytes_.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        ::close(client);
    });
}

LoopbackServer::~LoopbackServer() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    // The shutdown comes first because it wakes a thread still waiting in accept; without it this
    // join could wait for a client that does not come.
    if (thread_.joinable()) thread_.join();
}

void LoadFFmpeg() {
    static bool loaded = false;
    if (loaded) return;
    TFFLoader& loader = FFLoader();
    loader.SetLibraryFolder("");
    // Loading happens once per process. A failure aborts the whole program, since the tests
    // calling this cannot work without the libraries.
    if (!loader.LoadLibrarySet(LibSetAll)) {
        std::fprintf(stderr, "cannot load FFmpeg: %s\n", loader.LastErrorText().c_str());
        std::abort();
    }
    loaded = true;
}

fs::path BinDir() {
    if (const char* dir = std::getenv("MOVARO_BIN_DIR")) return dir;
    return fs::current_path().parent_path() / "bin";
}

std::string ReadFile(const fs::path& file) {
    // A file that cannot be opened gives an empty string, the same as an empty file.
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> CliResult::lines() const {
    std::vector<std::string> result;
    std::istringstream stream(out);
    // A last line without a line break still counts, and empty output gives no lines.
    for (std::string line; std::getline(stream, line);) result.push_back(line);
    return result;
}

void InstallCli(const fs::path& folder) {
    // copy_file throws when the target exists, so a folder can be set up just once.
    fs::copy_file(BinDir() / "movaro-cli", folder / "movaro-cli");
    fs::copy_file(BinDir() / "format.dat", folder / "format.dat");
}

CliResult RunCli(const fs::path& folder, const std::string& arguments) {
    const fs::path out = folder / "stdout.txt", err = folder / "stderr.txt";
    // InstallCli must have run on this folder. The two streams go to separate files there,
    // overwritten by each call, and empty input keeps the program from waiting for a terminal.
    const std::string command = Quote((folder / "movaro-cli").string()) + " " + arguments + " >" + Quote(out.string()) +
                                " 2>" + Quote(err.string()) + " </dev/null";
    CliResult result;
    const int raw = std::system(command.c_str());
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = ReadFile(out);
    result.err = ReadFile(err);
    return result;
}

} // namespace fixtures
