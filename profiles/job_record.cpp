/*
 * Keeps the batch of jobs as a tree of nodes and holds the rules that fill and change a job's
 * record. A probed file passes through ParseDescription and NewJobRecord into a record, which
 * TJobList::Append wraps in a node; ApplyProfile then copies a profile into it, and
 * ParsePanelTexts and StorePanelValues carry later panel edits back. Both ways of changing a job
 * end by setting the state to "Ready" and working out the size estimate again from the fields just
 * written, so the estimate has to come last. Each node stores its own row, so code that adds,
 * moves or removes nodes must keep those numbers equal to the vector positions.
 */
#include "profiles/job_record.h"

#include "profiles/target_size.h"

#include "profiles/profile_lists.h"
#include "profiles/profile_settings.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>
#include <unordered_set>

int TJobNode::Level() const {
    int level = 0;
    for (const TJobNode* n = parent_; n; n = n->parent_) ++level;
    return level;
}

TJobNode* TJobNode::Root() {
    TJobNode* n = this;
    while (n->parent_) n = n->parent_;
    return n;
}

const TJobNode* TJobNode::Root() const {
    const TJobNode* n = this;
    while (n->parent_) n = n->parent_;
    return n;
}

TJobNode* TJobNode::AddChild(std::string caption, std::string filePath) {
    auto node = std::make_unique<TJobNode>();
    node->Data.Caption = std::move(caption);
    node->Data.FilePath = std::move(filePath);
    node->parent_ = this;
    // The count is taken before the push, so it is the index the new node is about to get.
    node->row_ = ChildCount();
    children_.push_back(std::move(node));
    // The vector holds unique_ptrs, so a returned pointer stays valid when the vector grows; it
    // ends with the node's removal.
    return children_.back().get();
}

// Compares the whole caption with case, in row order, so a second child with the same caption is
// not reached.
TJobNode* TJobNode::FindChild(std::string_view caption) const {
    for (const auto& c : children_)
        if (c->Data.Caption == caption) return c.get();
    return nullptr;
}

TJobNode* TJobList::Append(TTree record) {
    auto node = std::make_unique<TJobNode>();
    node->Data = std::move(record);
    // parent_ is left null, which is what makes the node a job: Level gives 0 and Root gives the
    // node itself.
    node->row_ = Count();
    jobs_.push_back(std::move(node));
    return jobs_.back().get();
}

void TJobList::Take(TJobList& from) {
    // Taking from itself would append to the vector being walked, and the clear at the end would
    // then empty the list.
    if (&from == this) return;
    jobs_.reserve(jobs_.size() + from.jobs_.size());
    for (std::unique_ptr<TJobNode>& node : from.jobs_) {
        // Count grows with each push, so the rows carry on from the present end: with 3 jobs here,
        // two taken ones get rows 3 and 4. The nodes keep their addresses, so their children's
        // parent pointers stay right.
        node->row_ = Count();
        jobs_.push_back(std::move(node));
    }
    // The moves leave null pointers behind, which Count would still count and Job would hand out.
    from.jobs_.clear();
}

namespace {
// Removes the marked nodes of one sibling list in a single pass and renumbers the rest.
void removeMarked(std::vector<std::unique_ptr<TJobNode>>& list, const std::unordered_set<const TJobNode*>& marked,
                  auto setRow) {
    // Erasing the unique_ptr destroys the node and its whole subtree. The marked pointers are
    // compared by address only.
    std::erase_if(list, [&](const std::unique_ptr<TJobNode>& n) { return marked.count(n.get()) != 0; });
    for (size_t i = 0; i < list.size(); ++i) setRow(*list[i], static_cast<int>(i));
}
} // namespace

// Collects the nodes in a set, so duplicates collapse and a lookup stays cheap for a large
// selection, then walks jobs, children and grandchildren, erasing once per sibling list. Nodes
// deeper than grandchildren are not searched. Pointers to removed nodes dangle afterwards, those
// in `nodes` included.
void TJobList::Remove(const std::vector<TJobNode*>& nodes) {
    std::unordered_set<const TJobNode*> marked;
    marked.reserve(nodes.size());
    for (TJobNode* n : nodes)
        if (n) marked.insert(n);
    if (marked.empty()) return;
    // row_ is private and only TJobList is a friend, so the free function removeMarked gets its
    // access through this lambda.
    auto setRow = [](TJobNode& n, int row) { n.row_ = row; };
    // Children first (of jobs that stay), then the jobs themselves.
    for (auto& job : jobs_) {
        // A marked job takes its children with it when jobs_ is filtered at the end, so its
        // subtree needs no pass of its own.
        if (marked.count(job.get())) continue;
        bool any = false;
        for (auto& c : job->children_) {
            if (marked.count(c.get())) {
                any = true;
                // The same holds one level down: a marked child's own children go with it.
                continue;
            }
            bool grand = false;
            for (auto& g : c->children_) grand = grand || marked.count(g.get());
            if (grand) removeMarked(c->children_, marked, setRow);
        }
        // Waits until the loop over children_ is over, because erasing inside it would invalidate
        // the iteration.
        if (any) removeMarked(job->children_, marked, setRow);
    }
    removeMarked(jobs_, marked, setRow);
}

// The pointers belong to the list and hold only until their job is removed. Ticks on child nodes
// play no part.
std::vector<TJobNode*> TJobList::CheckedJobs() const {
    std::vector<TJobNode*> out;
    for (const auto& j : jobs_)
        if (j->Checked) out.push_back(j.get());
    return out;
}

void TJobList::SetAllChecked(bool checked) {
    // Touches the jobs only; child nodes keep their own ticks.
    for (auto& j : jobs_) j->Checked = checked;
}

namespace {
std::string upper(std::string s) {
    // toupper is undefined for negative values, which a plain char can hold for bytes above 127,
    // hence the cast to unsigned char.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string safeSub(std::string_view s, size_t pos, size_t count) {
    // substr throws when the position lies past the end; a description cut short right after a
    // marker gives an empty text instead.
    if (pos >= s.size()) return {};
    return std::string(s.substr(pos, count));
}
} // namespace

TDescriptionTexts ParseDescription(std::string_view d) {
    TDescriptionTexts t;
    size_t p = d.find("Duration:");
    if (p != std::string_view::npos) {
        // The time ends with its line ("N/A" is shorter than a time).
        auto line = [](std::string text) { return text.substr(0, text.find_first_of("\r\n")); };
        // "Duration:" has 9 characters, so +10 also steps over the blank after it. Eight
        // characters cover HH:MM:SS, and twelve add the point and milliseconds.
        t.DurationText = line(safeSub(d, p + 10, 8));
        t.DurationLabel = line(safeSub(d, p + 10, 12));
    }
    size_t s = d.find("File Size:");
    if (s != std::string_view::npos) {
        // Looks at no more than 51 characters from the marker on, which leaves at most 40 for the
        // size itself, so a description without line ends cannot pour into the column.
        std::string_view window = d.substr(s, 51);
        size_t cr = window.find('\r');
        size_t e = cr == std::string_view::npos ? s + 51 : s + cr;
        e = std::min(e, d.size());
        // "File Size:" and its blank take 11 characters. For "File Size: 12.34 mb\r" the return is
        // at offset 19, so 8 characters are copied and become "12.34 MB". When nothing follows the
        // marker the text stays empty.
        if (s + 11 < e) t.SizeText = upper(std::string(d.substr(s + 11, e - (s + 11))));
        // A description with plain line feeds ends the size at the line's end too.
        if (auto lf = t.SizeText.find('\n'); lf != std::string::npos) t.SizeText.resize(lf);
    }
    return t;
}

// Only source facts and placeholders are set here. Output size, rates and encoders keep the
// defaults of TTree until ApplyProfile fills them.
TTree NewJobRecord(const TProbedFile& file, int32_t jobId) {
    TTree j;
    j.JobId = jobId;
    j.FilePath = file.Path;
    j.Caption = std::filesystem::path(file.Path).filename().string();
    TDescriptionTexts d = ParseDescription(file.Description);
    // A file of unknown length shows "---" like every other unknown column.
    j.DurationText = file.Duration < 0 ? "---" : d.DurationText;
    j.DurationLabel = file.Duration < 0 ? "---" : d.DurationLabel;
    j.SizeText = d.SizeText;
    j.Duration = file.Duration;
    j.HasAudio = file.HasAudio;
    j.HasVideo = file.HasVideo;
    j.SourceWidth = file.Width;
    j.SourceHeight = file.Height;
    j.SourcePixelAspectNum = file.PixelAspectNum;
    j.SourcePixelAspectDen = file.PixelAspectDen;
    j.SourceRotation = file.Rotation;
    j.SourceFrameRate = file.FrameRate;
    j.ProfileName = j.EstimatedSize = j.State = "---";
    j.ProfileIndex = -1;
    j.Volume = -1;
    j.OutputName = file.Path;
    j.SubFolder = file.SubFolder;
    j.SoundTracks = file.SoundTracks;
    j.SubtitleTracks = file.SubtitleTracks;
    return j;
}

int64_t OutputAudioBitrate(const TTree& job) {
    const bool all = job.AudioTrack == AudioTrackAll && HoldsAllSoundTracks(job.OutputExt);
    // The lower bound of 1 counts the sound once even when the track list is empty. With 128000
    // bits a second and three tracks kept, the result is 384000.
    return job.AudioBitrate * (all ? std::max<int64_t>(1, static_cast<int64_t>(job.SoundTracks.size())) : 1);
}

int64_t EstimatedLength(const TTree& job) { return job.HasClip ? targetsize::OutputDuration(job) : job.Duration; }

double EstimatedSizeMB(int64_t durationUs, int64_t audioBitrate, int64_t videoBitrate) {
    // Decimal units throughout: 60 s with 128000 audio and 1000000 video bits a second is 60 x (16
    // + 125) / 1000 = 8.46 MB.
    double seconds = static_cast<double>(durationUs) / 1000000.0;
    return seconds *
           (static_cast<double>(audioBitrate) / 1000.0 / 8.0 + static_cast<double>(videoBitrate) / 1000.0 / 8.0) /
           1000.0;
}

std::string EstimatedSizeText(int64_t durationUs, int64_t audioBitrate, int64_t videoBitrate) {
    if (durationUs < 0) return "---"; // unknown length: nothing to estimate
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f MB", EstimatedSizeMB(durationUs, audioBitrate, videoBitrate));
    return buf;
}

bool ApplyProfile(TTree& job, const TProfileTable& table, int index) {
    // Both refusals come before the first write, so a false result leaves the job exactly as it
    // was.
    if (!table.IsValidIndex(index)) return false;
    const TFormat& p = table[index];
    if (!job.HasVideo && p.Width != 0) return false;
    job.ProfileIndex = index;
    job.ProfileName = p.Name;
    job.ProfileCode = p.ProfileCode;
    job.OutputExt = p.Extension;
    // -1 takes the source's size over now, as numbers. Other widths are copied as they are,
    // including the 0 of a profile without a picture.
    if (p.Width == -1) {
        job.Width = job.SourceWidth;
        job.Height = job.SourceHeight;
    } else {
        job.Width = p.Width;
        job.Height = p.Height;
    }
    // Has to precede the estimate, which reads the job's audio bit rate through
    // OutputAudioBitrate; that function also reads the OutputExt set above.
    CopyProfileRates(job, p);
    // A new profile's bit rates (or its own target size) replace a typed target size.
    job.TargetSize = p.TargetSize > 0 ? p.TargetSize : 0;
    job.EstimatedSize = job.TargetSize > 0
                            ? targetsize::SizeText(job.TargetSize)
                            : EstimatedSizeText(EstimatedLength(job), OutputAudioBitrate(job), p.Video_Bitrate);
    job.State = "Ready";
    return true;
}

bool IsListedMediaName(const std::string& fileName) {
    static const std::string listed =
        "*.avi*.avm*.avs|*.mpg*.mpeg*.m1v*.mp2*.dat|*.wmv*.wm*.asf|*.vob|*.dvr-ms|*.rm*.rmvb|*.flv|*.mov|"
        "*.mp4*.3gp*.mkv*.ogm*.ts*.tp*.ifo*.nsv*.mp3*.aac*.wav*.wma*.cda*.flac*.m4a*.mid*.mka*.mp2*.mpa*.mpc*"
        ".ape*.ofr*.ogg*.ra*.wv*.tta*.ac3*.dts"
        // The file picker's types this list lacks, and those of today's
        // devices and web video.
        "|*.swf*.m2ts*.mts|*.webm*.m4v*.ogv*.3g2*.opus*.m4b";
    size_t dot = fileName.rfind('.');
    // A name whose only point is its first character, such as ".avi", counts as having no
    // extension.
    if (dot == std::string::npos || dot == 0) return false;
    std::string ext = fileName.substr(dot);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A name ending in a point leaves just ".", which the search below would find at once in the
    // list.
    if (ext == ".") return false;
    return listed.find(ext) != std::string::npos;
}

std::vector<std::filesystem::path> ScanMediaFolder(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, std::filesystem::directory_options::skip_permission_denied, ec);
    // A folder that cannot be opened gives an empty result, the same as a folder without media.
    if (ec) return out;
    for (const auto& entry : it) {
        std::string name = entry.path().filename().string();
        // Names starting with a point, the hidden files of Unix systems, are left out even when
        // their extension is listed.
        if (name.empty() || name[0] == '.') continue;
        // Only regular files (or links to one): a pipe or a device named
        // like media would block whoever opens it.
        std::error_code e2;
        // The error code overload does not throw: an entry whose type cannot be read, such as a
        // broken link, counts as not regular and is skipped.
        if (!entry.is_regular_file(e2)) continue;
        if (IsListedMediaName(name)) out.push_back(entry.path());
    }
    // All in one folder: their texts sort as the paths do, and much faster.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.native() < b.native(); });
    return out;
}

std::vector<std::string> OpenDialogFilters() {
    // Used in both the audio filter and the combined one, as the video text below is in its two.
    // IsListedMediaName has a text of its own, so a new extension has to be added there as well.
    const std::string audio =
        "*.MP3 *.AAC *.WAV *.WMA *.CDA *.FLAC *.M4A *.MID *.MKA *.MP2 *.MPA *.MPC *.APE *.OFR *.OGG *.RA *.WV *.TTA "
        "*.AC3 *.DTS *.OPUS *.M4B";
    const std::string video =
        "*.AVI *.AVM *.ASF *.WMV *.AVS *.FLV *.SWF *.MKV *.MOV *.3GP *.MP4 *.MPG *.MPEG *.DAT *.OGM *.VOB *.RM *.RMVB "
        "*.TS *.TP *.IFO *.NSV *.M2TS *.MTS *.WEBM *.M4V *.OGV *.3G2";
    // Patterns are matched without regard to case by the dialog.
    return {
        "AVI (*.avi *.avm *.avs)",
        "MPEG (*.mpg *.mpeg *.m1v *.mp2 *.DAT)",
        "Windows Media (*.wmv *.wm *.asf)",
        "DVD (*.vob)",
        "MicroSoft TV (*.dvr-ms)",
        "RealMedia (*.rm *.rmvb)",
        "Flash Video (*.flv *.swf)",
        "QuickTime (*.mov)",
        "Other Video Files (*.mp4 *.3gp *.mkv *.ogm *.ts *.tp *.ifo *.nsv *.m2ts *.mts *.webm *.m4v *.ogv *.3g2)",
        "All Supported Audio Files (" + audio + ")",
        "All Supported Video Files (" + video + ")",
        "All Supported Audio/Video Files (" + audio + " " + video + ")",
        "All Files (*)",
    };
}

// The names stand in the order of TPanelBox, which indexes them; a box added to the enum needs its
// name at the same place. Values outside the range give an empty text, not null.
const char* PanelBoxName(TPanelBox box) {
    static const char* names[PanelBoxCount] = {"Video_size",      "video_quality", "Video_Encoder",   "AspectRatio",
                                               "Video_FrameRate", "Norm",          "Channels",        "Audio_Encoder",
                                               "Audio_Volume",    "audio_quality", "Audio_SampleRate"};
    return box >= 0 && box < PanelBoxCount ? names[box] : "";
}

std::vector<std::string> AspectRatioItems() { return {"Auto", "4:3", "16:9", "37:20", "47:20"}; }
std::vector<std::string> VolumeItems() {
    // The first entry is not a number, which is how ParsePanelTexts arrives at -1 for it.
    return {"Keep original volume", "255", "225", "200", "180", "150", "100", "50", "0"};
}

namespace {
TPanelBoxContent choose(std::vector<std::string> items, const std::string& wanted) {
    TPanelBoxContent c;
    c.Items = std::move(items);
    // Needs an exact match of the whole text. Without one Selected stays -1 and the box shows no
    // choice.
    auto it = std::find(c.Items.begin(), c.Items.end(), wanted);
    if (it != c.Items.end()) c.Selected = static_cast<int>(it - c.Items.begin());
    return c;
}

TPanelBoxContent fill(const std::string& list, const std::string& wanted) {
    return choose(SplitProfileList(list), wanted);
}

// Whole text as an integer (blanks around it allowed); false otherwise.
bool parseInt(std::string_view s, int64_t& out) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    // from_chars takes a minus sign but not a plus, so the plus is removed first.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    int64_t v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // Anything left over after the digits refuses the text, so "128 kbps" fails unless the caller
    // has cut it. `out` is written only on success, which lets callers keep their earlier value.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
    out = v;
    return true;
}

bool parseDouble(std::string_view s, double& out) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    if (s.empty()) return false;
    double v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars also accepts "inf" and "nan"; the finite check keeps them out of rates.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

std::string cutAtBlank(const std::string& s) {
    // "1500 kbps" gives "1500". A text that begins with a blank gives an empty one, which the
    // parsers refuse.
    size_t b = s.find(' ');
    return b == std::string::npos ? s : s.substr(0, b);
}

// Cuts before the first character that is neither a digit nor a point, when
// that character lies before the last one.
std::string cutNumber(const std::string& s) {
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.')) {
            // "44100 Hz" gives "44100", and "Auto" gives an empty text. In "48k" the odd character
            // is the last one, so the text stays whole and the number parsers refuse it.
            if (i + 1 < s.size()) return s.substr(0, i);
            break;
        }
    }
    return s;
}
} // namespace

TPanelContent ShowJobContent(TTree& job, TFormat& profile) {
    TPanelContent c;
    // For a profile without a picture the video boxes stay empty with nothing selected. The
    // aspect, norm and volume boxes are not filled for any profile.
    if (profile.Width != 0) {
        c.Boxes[pbVideoSize] = fill(profile.SizeList, SizeItemText(profile.Width, profile.Height));
        // Only the size box falls back to its first entry. That entry may differ from the job's
        // size, but it does not reach the job by itself, since ParsePanelTexts reads the size only
        // when this box was changed.
        if (c.Boxes[pbVideoSize].Selected < 0 && !c.Boxes[pbVideoSize].Items.empty()) c.Boxes[pbVideoSize].Selected = 0;
        c.Boxes[pbVideoQuality] = fill(profile.VideoBitrateList, VideoBitrateItemText(job.VideoBitrate));
        c.Boxes[pbVideoFrameRate] = fill(profile.FrameRateList, FrameRateItemText(job.FrameRate));
        if (profile.VideoEnclist.empty()) profile.VideoEnclist = "Default";
        // Must come before choose, which looks the job's encoder up by its text.
        if (job.VideoEncoder.empty()) job.VideoEncoder = "Default";
        c.Boxes[pbVideoEncoder] = choose(CodecItems(profile.VideoEnclist, TCodecKind::Video), job.VideoEncoder);
    }
    c.Boxes[pbAudioQuality] = fill(profile.AudioBitrateList, AudioBitrateItemText(job.AudioBitrate));
    c.Boxes[pbAudioSampleRate] = fill(profile.SampleRateList, SampleRateItemText(job.SampleRate));
    c.Boxes[pbChannels] = fill(profile.ChannelList, ChannelsItemText(job.Channels));
    if (profile.AudioEnclist.empty()) profile.AudioEnclist = "Default";
    if (job.AudioEncoder.empty()) job.AudioEncoder = "Default";
    c.Boxes[pbAudioEncoder] = choose(CodecItems(profile.AudioEnclist, TCodecKind::Audio), job.AudioEncoder);
    return c;
}

// Counterpart of StorePanelValues: a field added to TPanelValues has to be copied in both, or a
// panel change loses it.
TPanelValues PanelValuesOf(const TTree& job) {
    TPanelValues v;
    v.Width = job.Width;
    v.Height = job.Height;
    v.VideoBitrate = job.VideoBitrate;
    v.TargetSize = job.TargetSize;
    v.VideoEncoder = job.VideoEncoder;
    v.Aspect = job.Aspect;
    v.FrameRate = job.FrameRate;
    v.Norm = job.Norm;
    v.Channels = job.Channels;
    v.AudioEncoder = job.AudioEncoder;
    v.Volume = job.Volume;
    v.AudioBitrate = job.AudioBitrate;
    v.SampleRate = job.SampleRate;
    return v;
}

TPanelValues ParsePanelTexts(const TTree& job, TPanelBox changed, const std::string (&texts)[PanelBoxCount]) {
    TPanelValues v = PanelValuesOf(job);
    // Size and the two bit rates are read only when their own box was changed, because their boxes
    // may show something other than the job's exact value. The other boxes are read on every call.
    if (changed == pbVideoSize) {
        const std::string& t = texts[pbVideoSize];
        if (t.find("Keep Original") != std::string::npos) {
            v.Width = job.SourceWidth;
            v.Height = job.SourceHeight;
        }
        size_t star = t.find('*');
        if (star != std::string::npos) {
            int64_t n = 0;
            // Each half is read separately: "1280*720" sets both, while a half that is not a
            // number within 32 bits leaves that side as it was.
            if (parseInt(t.substr(0, star), n) && n >= INT32_MIN && n <= INT32_MAX) v.Width = static_cast<int32_t>(n);
            if (parseInt(t.substr(star + 1), n) && n >= INT32_MIN && n <= INT32_MAX) v.Height = static_cast<int32_t>(n);
        }
    } else if (changed == pbVideoQuality) {
        const std::string& t = texts[pbVideoQuality];
        v.TargetSize = 0; // a chosen bit rate replaces a typed target size
        if (!t.empty()) {
            int64_t n = 0;
            // The text counts in thousands of bits, so "1500 kbps" becomes 1500000; the limits
            // keep the multiplication from overflowing. A text that cannot be read keeps the job's
            // rate cut to whole thousands, 1500500 becoming 1500000.
            if (parseInt(cutAtBlank(t), n) && n > INT64_MIN / 1000 && n < INT64_MAX / 1000)
                v.VideoBitrate = n * 1000;
            else
                v.VideoBitrate = job.VideoBitrate / 1000 * 1000;
        }
    } else if (changed == pbAudioQuality) {
        const std::string& t = texts[pbAudioQuality];
        double d = 0;
        // Fractions are allowed here: "127.5 kbps" gives 127500. Below 9e15 the product stays
        // under 9e18, which still fits 64 bits, so llround has a valid result.
        if (!t.empty() && parseDouble(cutAtBlank(t), d) && std::fabs(d) < 9e15)
            v.AudioBitrate = std::llround(d * 1000.0);
    }

    // Encoder and aspect texts are taken as they stand, even when empty; ShowJobContent later
    // turns an empty encoder name into "Default".
    v.VideoEncoder = texts[pbVideoEncoder];
    if (double d = 0; parseDouble(cutNumber(texts[pbVideoFrameRate]), d)) v.FrameRate = d;
    v.Aspect = texts[pbAspectRatio];
    if (int64_t n = 0; parseInt(texts[pbNorm], n) && n >= INT32_MIN && n <= INT32_MAX) v.Norm = static_cast<int32_t>(n);
    v.AudioEncoder = texts[pbAudioEncoder];
    if (int64_t n = 0; parseInt(cutNumber(texts[pbAudioSampleRate]), n)) v.SampleRate = n;
    // Only the first character counts, so a text starting with "2" gives 2 channels whatever
    // follows it. Any other start keeps the job's value.
    if (const std::string& t = texts[pbChannels]; !t.empty() && std::isdigit(static_cast<unsigned char>(t[0])))
        v.Channels = t[0] - '0';
    int64_t volume = 0;
    // Unlike the other numeric boxes, this one does not fall back to the job's value: a text that
    // is no number means -1, the original volume.
    v.Volume = parseInt(texts[pbAudioVolume], volume) && volume >= INT32_MIN && volume <= INT32_MAX
                   ? static_cast<int32_t>(volume)
                   : -1;
    return v;
}

void StorePanelValues(TTree& job, TPanelBox changed, const TPanelValues& v) {
    // The same three cases as in ParsePanelTexts. A size or bit rate in `v` is ignored unless
    // `changed` names its box.
    if (changed == pbVideoSize) {
        job.Width = v.Width;
        job.Height = v.Height;
    } else if (changed == pbVideoQuality) {
        // Stored as a pair, because a chosen bit rate clears the target size and the estimate
        // below looks at the target size first.
        job.TargetSize = v.TargetSize;
        job.VideoBitrate = v.VideoBitrate;
    } else if (changed == pbAudioQuality) {
        job.AudioBitrate = v.AudioBitrate;
    }
    job.VideoEncoder = v.VideoEncoder;
    job.FrameRate = v.FrameRate;
    job.Aspect = v.Aspect;
    job.Norm = v.Norm;
    job.AudioEncoder = v.AudioEncoder;
    job.SampleRate = v.SampleRate;
    job.Channels = v.Channels;
    job.Volume = v.Volume;
    // Set on every change, so a job already marked "Done" becomes "Ready" again.
    job.State = "Ready";
    // A job with a target size is estimated at that size.
    job.EstimatedSize = job.TargetSize > 0
                            ? targetsize::SizeText(job.TargetSize)
                            : EstimatedSizeText(EstimatedLength(job), OutputAudioBitrate(job), job.VideoBitrate);
}

void ReadPanelIntoJob(TTree& job, TPanelBox changed, const std::string (&texts)[PanelBoxCount]) {
    // Parsing is finished before the job is written, and both steps must get the same `changed`,
    // or the value just read would not be stored.
    StorePanelValues(job, changed, ParsePanelTexts(job, changed, texts));
}

// 0 lies outside the range and is let through separately as "off". -16 passes, -3 is refused, and
// so is NaN, which fails every comparison.
bool IsLoudnessSetting(double lufs) { return lufs == 0 || (lufs >= LoudnessLowest && lufs <= LoudnessHighest); }

// Assigns without conditions, so values chosen earlier in the panel are overwritten. A profile
// setting that jobs are to carry has to be added here, since ApplyProfile copies only the name,
// code, extension, size and target size itself.
void CopyProfileRates(TTree& job, const TFormat& p) {
    job.VideoBitrate = p.Video_Bitrate;
    job.FrameRate = p.Frame_Rate;
    job.SampleRate = p.Sample_Rate;
    job.AudioBitrate = p.Audio_Bitrate;
    job.Channels = p.Channels;
    job.Interpolation = p.Interpolation;
    job.ResizeStyle = p.ResizeStyle;
    job.Zoom = p.Zoom;
    job.AudioEncoder = p.AudioEncoder;
    job.VideoEncoder = p.VideoEncoder;
    job.Norm = p.Norm;
    job.Formate = p.Formate;
    job.Loudness = p.Loudness;
    job.PixelFormat = p.PixelFormat;
    job.Level = p.Level;
    job.VideoProfile = p.VideoProfile;
    job.VideoTag = p.VideoTag;
    job.SampleFormat = p.SampleFormat;
}
