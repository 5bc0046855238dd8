// The job session without any window: a Qt Core application only. Real files
// are probed and added, take the default profile, are edited, merged,
// removed, saved by the queue keeper and restored into a fresh session; a
// listener follows every change event and checks that the rows it was told
// about are the rows the list has.
#include "batch/job_queue.h"
#include "batch/job_session.h"
#include "batch/queue_keeper.h"
#include "profiles/job_probe.h"
#include "profiles/target_size.h"
#include "tests/common/fixtures.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>

#include <functional>
#include <map>

namespace fs = std::filesystem;

namespace {

QString q(const fs::path& path) { return QString::fromStdString(path.string()); }

// Mirrors the row counts the events announce, as a view's model would, and
// fails when an announcement does not match the list.
class TMirror {
public:
    explicit TMirror(TJobSession& session) : session_(session) {
        id_ = session.Subscribe([this](const TJobChange& change) { follow(change); });
    }
    ~TMirror() { session_.Unsubscribe(id_); }
    int Changes(const TJobNode* node) const {
        auto it = changed_.find(node);
        return it == changed_.end() ? 0 : it->second;
    }
    int Events = 0;

private:
    int& rows(const TJobNode* parent) {
        auto [it, fresh] = rows_.try_emplace(parent, 0);
        if (fresh) it->second = count(parent);
        return it->second;
    }
    int count(const TJobNode* parent) const { return parent ? parent->ChildCount() : session_.Jobs().Count(); }
    void follow(const TJobChange& change) {
        ++Events;
        const int span = change.Last - change.First + 1;
        switch (change.Kind) {
            case TJobChange::Inserted:
                if (change.Before) {
                    EXPECT_EQ(change.First, count(change.Parent)) << "insertions come at the end";
                    rows(change.Parent);
                } else {
                    EXPECT_EQ(rows(change.Parent) += span, count(change.Parent));
                }
                break;
            case TJobChange::Removed:
                if (change.Before) {
                    EXPECT_LT(change.Last, count(change.Parent));
                    rows(change.Parent);
                } else {
                    EXPECT_EQ(rows(change.Parent) -= span, count(change.Parent));
                }
                break;
            case TJobChange::Reset:
                rows_.clear();
                break;
            case TJobChange::Changed:
                ++changed_[change.Node];
                break;
        }
    }

    TJobSession& session_;
    int id_ = 0;
    std::map<const TJobNode*, int> rows_;
    std::map<const TJobNode*, int> changed_;
};

class JobSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixtures::LoadFFmpeg();
        ASSERT_EQ(session.Profiles().LoadCatalog(fixtures::BinDir() / "format.dat"), csLoaded);
        session.SetDefaultProfile(1); // MP4 H.264 640x480: pictures
    }
    TJobNode* add(const fs::path& file) {
        TProbedFile probed;
        std::string error;
        EXPECT_TRUE(ProbeFile(decoder, file.string(), probed, error)) << error;
        return session.AddProbedFile(probed);
    }
    int audioOnlyProfile() const {
        for (int i = 0; i < session.Profiles().Count(); ++i)
            if (session.Profiles()[i].Width == 0) return i;
        return -1;
    }

    int argc = 1;
    char name[5] = "test";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    fixtures::TempDir dir;
    TFFDecoder decoder;
    TJobSession session;
};

// Adding: the next identifier, ticked, the default profile when the media
// take it (a file without pictures keeps none); applying a profile to given
// nodes goes to the jobs among them only.
TEST_F(JobSessionTest, AddedFilesTakeTheDefaultProfileWithoutAView) {
    TMirror mirror(session);
    TJobNode* video = add(fixtures::Mp4H264Aac());
    TJobNode* audio = add(fixtures::Mp3Audio());
    ASSERT_EQ(session.Jobs().Count(), 2);
    EXPECT_EQ(video->Data.JobId, 0);
    EXPECT_EQ(audio->Data.JobId, 1);
    EXPECT_EQ(session.JobIdCounter(), 2);
    EXPECT_TRUE(video->Checked && audio->Checked);
    EXPECT_EQ(video->Data.ProfileIndex, 1);
    EXPECT_EQ(video->Data.ProfileName, session.Profiles()[1].Name);
    EXPECT_EQ(video->Data.State, "Ready");
    EXPECT_EQ(audio->Data.ProfileName, "---");
    EXPECT_TRUE(TJobSession::IsConvertible(*video));
    EXPECT_FALSE(TJobSession::IsConvertible(*audio));
    EXPECT_EQ(mirror.Changes(video), 0); // its profile came with the insertion

    const int audioProfile = audioOnlyProfile();
    ASSERT_GE(audioProfile, 0);
    TJobNode* clip = session.SetClip(video, 500000, 1500000);
    const TJobSession::TApplied applied = session.ApplyProfile({clip, video, audio}, audioProfile);
    EXPECT_EQ(applied.Taken, 2);
    EXPECT_EQ(applied.Last, audio);
    EXPECT_EQ(audio->Data.ProfileIndex, audioProfile);
    EXPECT_TRUE(TJobSession::IsConvertible(*audio));
    session.SetState(audio, "Done");
    EXPECT_FALSE(TJobSession::IsConvertible(*audio));
    EXPECT_EQ(session.FindJob(1), audio);
    EXPECT_EQ(session.FindJob(7), nullptr);
}

// A panel change stores the typed values: the chosen box's own value only
// when it is that box, the other eight always; the job is "Ready" and
// estimated anew.
TEST_F(JobSessionTest, APanelChangeStoresTheTypedValues) {
    struct Case {
        TPanelBox changed;
        bool size, videoRate, audioRate;
    };
    for (const Case& c : {Case{pbVideoSize, true, false, false}, Case{pbVideoQuality, false, true, false},
                          Case{pbAudioQuality, false, false, true}, Case{pbVideoEncoder, false, false, false}}) {
        SCOPED_TRACE(PanelBoxName(c.changed));
        TJobNode* job = add(fixtures::Mp4H264Aac());
        const TTree before = job->Data;
        TPanelValues v;
        v.Width = 320, v.Height = 176;
        v.VideoBitrate = 2500000;
        v.TargetSize = 0;
        v.AudioBitrate = 96000;
        v.VideoEncoder = "mpeg4", v.AudioEncoder = "mp3";
        v.Aspect = "16:9";
        v.FrameRate = 12.5;
        v.Norm = 2;
        v.SampleRate = 22050;
        v.Channels = 1;
        v.Volume = 300;
        TMirror mirror(session);
        session.ApplyPanelChange(job, c.changed, v);
        const TTree& d = job->Data;
        EXPECT_EQ(mirror.Changes(job), 1);
        EXPECT_EQ(d.Width, c.size ? 320 : before.Width);
        EXPECT_EQ(d.Height, c.size ? 176 : before.Height);
        EXPECT_EQ(d.VideoBitrate, c.videoRate ? 2500000 : before.VideoBitrate);
        EXPECT_EQ(d.AudioBitrate, c.audioRate ? 96000 : before.AudioBitrate);
        EXPECT_EQ(d.VideoEncoder, "mpeg4");
        EXPECT_EQ(d.AudioEncoder, "mp3");
        EXPECT_EQ(d.Aspect, "16:9");
        EXPECT_EQ(d.FrameRate, 12.5);
        EXPECT_EQ(d.Norm, 2);
        EXPECT_EQ(d.SampleRate, 22050);
        EXPECT_EQ(d.Channels, 1);
        EXPECT_EQ(d.Volume, 300);
        EXPECT_EQ(d.State, "Ready");
        EXPECT_EQ(d.EstimatedSize, EstimatedSizeText(d.Duration, d.AudioBitrate, d.VideoBitrate));
    }
}

// "Normalize loudness" is one typed value of the job: a target in the range
// the normaliser reaches, or 0 for none; anything else changes nothing.
TEST_F(JobSessionTest, TheLoudnessTargetIsSetTyped) {
    TJobNode* job = add(fixtures::Mp4H264Aac());
    struct Case {
        double lufs;
        bool taken;
    };
    const Case cases[] = {{LoudnessPhonesAndWeb, true},
                          {LoudnessBroadcast, true},
                          {-70, true},
                          {-5, true},
                          {0, true},
                          {-4.9, false},
                          {-71, false},
                          {12, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lufs);
        session.SetState(job, "Done");
        const double before = job->Data.Loudness;
        TMirror mirror(session);
        EXPECT_EQ(session.SetLoudness(job, c.lufs), c.taken);
        EXPECT_EQ(job->Data.Loudness, c.taken ? c.lufs : before);
        EXPECT_EQ(job->Data.State, c.taken ? "Ready" : "Done");
        EXPECT_EQ(mirror.Changes(job), c.taken ? 1 : 0);
    }
    // A child node is no job.
    TJobNode* clip = session.SetClip(job, 0, 1000000);
    EXPECT_FALSE(session.SetLoudness(clip, -16));
}

// A sound track choice: a track of the probed file, or all of them where
// the output keeps them; anything else is refused with the reason and
// changes nothing. A taken choice makes a converted job convertible again.
TEST_F(JobSessionTest, ASoundTrackChoiceFitsTheTracksAndTheOutput) {
    TJobNode* job = add(fixtures::TwoSoundTracks());
    ASSERT_EQ(job->Data.SoundTracks.size(), 2u);
    EXPECT_EQ(job->Data.SoundTracks[1].Language, "ger");
    EXPECT_EQ(job->Data.AudioTrack, AudioTrackDefault);
    struct Case {
        int32_t choice;
        const char* ext;
        bool merge;
        const char* refusal; // empty: taken
    };
    const Case cases[] = {
        {2, ".mp4", false, ""},
        {1, ".mp4", false, ""},
        {AudioTrackAll, ".mkv", false, ""},
        {AudioTrackAll, ".MOV", false, ""},
        {AudioTrackDefault, ".avi", false, ""},
        {3, ".mp4", false, "the file has 2 sound tracks"},
        {-2, ".mp4", false, "the file has 2 sound tracks"},
        {AudioTrackAll, ".avi", false, "only MKV, MP4 and MOV outputs keep all tracks; '"},
        {1, ".mp4", true, "the files of a merge keep their designed sound track"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.choice) + " " + c.ext);
        job->Data.OutputExt = c.ext;
        job->Data.IsMerge = c.merge;
        session.SetState(job, "Done");
        const int32_t before = job->Data.AudioTrack == c.choice ? AudioTrackDefault : job->Data.AudioTrack;
        job->Data.AudioTrack = before;
        TMirror mirror(session);
        std::string refusal;
        const bool taken = session.SetAudioTrack(job, c.choice, refusal);
        EXPECT_EQ(taken, !*c.refusal);
        EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
        EXPECT_EQ(job->Data.AudioTrack, taken ? c.choice : before);
        EXPECT_EQ(job->Data.State, taken ? "Ready" : "Done");
        EXPECT_EQ(mirror.Changes(job), taken ? 1 : 0);
    }
    // Every track kept counts its sound: in the estimate and in the
    // picture's share of a target size.
    job->Data.IsMerge = false;
    job->Data.OutputExt = ".mkv";
    std::string refusal;
    ASSERT_TRUE(session.SetAudioTrack(job, 1, refusal)) << refusal;
    const TTree& d = job->Data;
    EXPECT_EQ(d.EstimatedSize, EstimatedSizeText(d.Duration, d.AudioBitrate, d.VideoBitrate));
    const int64_t oneTrack = targetsize::PlanFor(d, 2000000).VideoBitrate;
    ASSERT_TRUE(session.SetAudioTrack(job, AudioTrackAll, refusal)) << refusal;
    EXPECT_EQ(d.EstimatedSize, EstimatedSizeText(d.Duration, 2 * d.AudioBitrate, d.VideoBitrate));
    EXPECT_NEAR(static_cast<double>(oneTrack - targetsize::PlanFor(d, 2000000).VideoBitrate), d.AudioBitrate, 1000);
}

// Clip, crop and effects: a fresh edit node each time with its lines; an
// edit node's tick switches its edit; removing it switches the edit off.
TEST_F(JobSessionTest, EditNodesFollowTheirFlags) {
    TJobNode* job = add(fixtures::Mp4H264Aac());
    TMirror mirror(session);
    session.SetClip(job, 500000, 1500000);
    TJobNode* clip = session.SetClip(job, 250000, 1000000); // replaces the first
    EXPECT_TRUE(job->Data.HasClip);
    EXPECT_EQ(job->Data.ClipStart, 250000);
    EXPECT_EQ(job->Data.EstimatedSize,
              EstimatedSizeText(750000, job->Data.AudioBitrate, job->Data.VideoBitrate)); // the clipped length
    job->Data.CropLeft = 8;
    TJobNode* crop = session.SetCrop(job, {"Left = 8"});
    TTree edited = job->Data;
    edited.Brightness = 20;
    TJobNode* effect = session.SetEffects(job, edited);
    EXPECT_EQ(job->Data.Brightness, 20);
    ASSERT_EQ(job->ChildCount(), 3);
    EXPECT_EQ(job->Child(0), clip);
    EXPECT_GT(clip->ChildCount(), 0);
    ASSERT_EQ(crop->ChildCount(), 1);
    EXPECT_EQ(crop->Child(0)->Data.Caption, "Left = 8");
    ASSERT_EQ(effect->ChildCount(), 1);
    EXPECT_TRUE(job->Data.HasCrop && job->Data.HasEffects);

    session.SetChecked(effect, false);
    EXPECT_FALSE(job->Data.HasEffects);
    session.SetChecked(effect, true);
    EXPECT_TRUE(job->Data.HasEffects);
    session.Remove({crop, crop->Child(0)}); // the line goes with its node
    EXPECT_FALSE(job->Data.HasCrop);
    EXPECT_EQ(job->ChildCount(), 2);
    session.SetAllChecked(false);
    EXPECT_FALSE(job->Checked);
    EXPECT_TRUE(effect->Checked); // children keep theirs
}

// An edit of a converted job (clip, crop, effects, an edit node's tick)
// makes it "Ready" again, so the next Convert writes the edit; a profile
// applied to a clipped job is estimated for the clip, and unticking the clip
// estimates the whole file again.
TEST_F(JobSessionTest, EditsOfADoneJobMakeItReadyAndEstimatesFollowTheClip) {
    using TEdit = std::function<void(TJobNode*)>;
    const std::pair<const char*, TEdit> edits[] = {
        {"clip", [&](TJobNode* job) { session.SetClip(job, 1000000, 2000000); }},
        {"crop", [&](TJobNode* job) { session.SetCrop(job, {"Left = 8"}); }},
        {"effects", [&](TJobNode* job) { session.SetEffects(job, job->Data); }},
        {"edit tick", [&](TJobNode* job) { session.SetChecked(job->FindChild("Clip"), false); }},
    };
    for (const auto& [name, edit] : edits) {
        SCOPED_TRACE(name);
        TJobNode* job = add(fixtures::Mp4H264Aac());
        session.SetClip(job, 0, 500000);
        session.SetState(job, "Done");
        edit(job);
        EXPECT_EQ(job->Data.State, "Ready");
        EXPECT_TRUE(TJobSession::IsConvertible(*job));
        session.Remove({job});
    }

    TJobNode* job = add(fixtures::Mp4H264Aac());
    TJobNode* clip = session.SetClip(job, 500000, 1250000);
    session.ApplyProfile({job}, 1);
    const TTree& d = job->Data;
    EXPECT_EQ(d.EstimatedSize, EstimatedSizeText(750000, d.AudioBitrate, d.VideoBitrate));
    session.SetChecked(clip, false);
    EXPECT_EQ(d.EstimatedSize, EstimatedSizeText(d.Duration, d.AudioBitrate, d.VideoBitrate));
    // A job without a profile keeps "---" whatever is edited.
    TJobNode* audio = add(fixtures::Mp3Audio());
    session.SetClip(audio, 0, 500000);
    EXPECT_EQ(audio->Data.State, "---");
    EXPECT_EQ(audio->Data.EstimatedSize, "---");
}

// Convert has nothing to do only when every ticked job with a profile is
// done; a failure stays with its job (state unchanged) until it converts.
TEST_F(JobSessionTest, NothingToConvertAndFailureReasons) {
    EXPECT_FALSE(session.NothingToConvert()); // no job at all: the button is off anyway
    TJobNode* a = add(fixtures::Mp4H264Aac());
    TJobNode* b = add(fixtures::Mp4H264Aac());
    TJobNode* audio = add(fixtures::Mp3Audio()); // no profile: never converts
    session.SetState(a, "Done");
    EXPECT_FALSE(session.NothingToConvert());
    session.SetChecked(b, false);
    EXPECT_TRUE(session.NothingToConvert());
    session.SetChecked(a, false);
    EXPECT_FALSE(session.NothingToConvert()); // only a job without a profile is ticked
    session.SetChecked(audio, false);
    EXPECT_FALSE(session.NothingToConvert());

    TMirror mirror(session);
    session.SetFailed(b, "the disk is full");
    EXPECT_EQ(b->Data.FailReason, "the disk is full");
    EXPECT_EQ(b->Data.State, "Ready");
    EXPECT_EQ(mirror.Changes(b), 1);
    session.SetState(b, "Waiting");
    EXPECT_EQ(b->Data.FailReason, "the disk is full");
    session.SetState(b, "Converting");
    EXPECT_TRUE(b->Data.FailReason.empty());
    session.SetFailed(b, "");
    EXPECT_FALSE(b->Data.FailReason.empty()); // a failure always says something
    session.SetState(b, "Done");
    EXPECT_TRUE(b->Data.FailReason.empty());
}

// Merging two of three files: one merge job with the default profile and
// the files as parts, new identifiers; the third file stays. Taking a file
// out again brings it back as a job with its identifier. A removal that
// would leave a group one file removes nothing.
TEST_F(JobSessionTest, MergeAndRemove) {
    add(fixtures::Mp4H264Aac());
    add(fixtures::Mp3Audio());
    add(fixtures::Mp4H264Aac());
    TMirror mirror(session);
    TMergeGroups groups;
    ASSERT_TRUE(groups.Load(session.Jobs()));
    ASSERT_EQ(groups.Merge({0, 2}, session), 0);
    const TJobSession::TMergeResult merged = session.ApplyMerge(groups, nullptr);
    ASSERT_EQ(session.Jobs().Count(), 2);
    EXPECT_EQ(session.Jobs().Job(0)->Data.FilePath, fixtures::Mp3Audio().string());
    TJobNode* merge = session.Jobs().Job(1);
    EXPECT_EQ(merged.Shown, merge);
    EXPECT_TRUE(merge->Data.IsMerge);
    EXPECT_EQ(merge->Data.JobId, 3);
    EXPECT_EQ(merge->Data.ProfileIndex, 1);
    ASSERT_EQ(merge->ChildCount(), 2);
    EXPECT_EQ(merge->Child(0)->Data.JobId, 4);
    EXPECT_EQ(merge->Child(1)->Data.JobId, 5);
    EXPECT_EQ(merge->Child(0)->Data.FilePath, fixtures::Mp4H264Aac().string());
    EXPECT_EQ(session.JobIdCounter(), 6);

    EXPECT_FALSE(TJobSession::Removal({merge->Child(0)}).has_value());
    const auto removal = TJobSession::Removal({merge});
    ASSERT_TRUE(removal.has_value());
    ASSERT_TRUE(groups.Load(session.Jobs()));
    groups.SelectedGroup = 0;
    ASSERT_TRUE(groups.Split());
    auto probe = [this](const std::string& path, TProbedFile& file, std::string& error) {
        return ProbeFile(decoder, path, file, error);
    };
    const TJobSession::TMergeResult split = session.ApplyMerge(groups, probe);
    EXPECT_TRUE(split.Skipped.empty());
    ASSERT_EQ(session.Jobs().Count(), 3);
    EXPECT_EQ(session.Jobs().Job(1)->Data.JobId, 4);
    EXPECT_EQ(session.Jobs().Job(2)->Data.JobId, 5);
    EXPECT_EQ(session.Jobs().Job(2)->Data.ProfileIndex, 1);
    EXPECT_EQ(split.Shown, session.Jobs().Job(2));

    session.Remove({session.Jobs().Job(0), session.Jobs().Job(2)});
    ASSERT_EQ(session.Jobs().Count(), 1);
    EXPECT_EQ(session.Jobs().Job(0)->Data.JobId, 4);
    session.Clear();
    EXPECT_TRUE(session.Jobs().Empty());
    EXPECT_EQ(session.JobIdCounter(), 6); // identifiers are never handed out twice
}

// Many probed files join the list as one insertion, in their order, each
// as a single added file would (the next identifier, ticked, the default
// profile when its media take it); a restored list is taken whole the same way.
TEST_F(JobSessionTest, ManyFilesJoinInOneInsertion) {
    std::vector<TProbedFile> files;
    for (const fs::path& file : {fixtures::Mp4H264Aac(), fixtures::Mp3Audio(), fixtures::Mp4H264Aac()}) {
        TProbedFile probed;
        std::string error;
        ASSERT_TRUE(ProbeFile(decoder, file.string(), probed, error)) << error;
        files.push_back(probed);
    }
    add(fixtures::Mp3Audio()); // one job before them
    TMirror mirror(session);
    int insertions = 0;
    const int watch = session.Subscribe([&](const TJobChange& change) {
        if (change.Kind == TJobChange::Inserted && change.Before) {
            ++insertions;
            EXPECT_EQ(change.First, 1);
            EXPECT_EQ(change.Last, 3);
        }
    });
    std::vector<TJobSession::TRefusedFile> refused;
    const std::vector<TJobNode*> nodes = session.AddProbedFiles(files, &refused);
    session.Unsubscribe(watch);
    EXPECT_EQ(insertions, 1);
    EXPECT_TRUE(refused.empty());
    ASSERT_EQ(nodes.size(), 3u);
    ASSERT_EQ(session.Jobs().Count(), 4);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(nodes[i], session.Jobs().Job(i + 1));
        EXPECT_EQ(nodes[i]->Data.FilePath, files[i].Path);
        EXPECT_EQ(nodes[i]->Data.JobId, i + 1);
        EXPECT_TRUE(nodes[i]->Checked);
    }
    EXPECT_EQ(nodes[0]->Data.ProfileIndex, 1);
    EXPECT_EQ(nodes[1]->Data.ProfileName, "---"); // no pictures: no picture profile
    EXPECT_EQ(nodes[2]->Data.ProfileIndex, 1);
    EXPECT_EQ(mirror.Changes(nodes[0]), 0); // the profile came with the insertion
    EXPECT_TRUE(session.AddProbedFiles({}).empty());

    TJobList read;
    TJobNode* saved = read.Append(nodes[0]->Data);
    saved->Checked = false;
    saved->AddChild("Effect")->AddChild("Brightness = 3");
    read.Append(nodes[1]->Data);
    session.TakeJobs(read);
    EXPECT_TRUE(read.Empty());
    ASSERT_EQ(session.Jobs().Count(), 6);
    const TJobNode* taken = session.Jobs().Job(4);
    EXPECT_EQ(taken->Row(), 4);
    EXPECT_FALSE(taken->Checked);
    ASSERT_EQ(taken->ChildCount(), 1);
    EXPECT_EQ(taken->Child(0)->Parent(), taken);
    EXPECT_EQ(taken->Child(0)->Child(0)->Level(), 2);
    EXPECT_EQ(session.Jobs().Job(5)->Row(), 5);
}

// What the keeper saves of a session comes back into a fresh one: the
// records, ticks and nodes, and a counter that goes on after theirs.
TEST_F(JobSessionTest, SaveAndRestore) {
    const QString path = q(dir / QueueFileName);
    {
        TQueueKeeper keeper(path, session);
        TJobNode* video = add(fixtures::Mp4H264Aac());
        add(fixtures::Mp3Audio());
        session.SetClip(video, 0, 1000000);
        session.SetChecked(session.Jobs().Job(1), false);
        session.SetFailed(video, "the output could not be written");
        EXPECT_TRUE(keeper.Pending()); // the session's changes reach the keeper by themselves
        ASSERT_TRUE(keeper.SaveNow()) << keeper.LastError();
    }
    TJobSession restored(0);
    TMirror mirror(restored);
    const TQueueRestore result = RestoreQueue(path, restored);
    EXPECT_EQ(result.Kind, TQueueRestore::rkRestored);
    ASSERT_EQ(restored.Jobs().Count(), 2);
    EXPECT_GT(mirror.Events, 0);
    for (int i = 0; i < 2; ++i) {
        const TJobNode& a = *session.Jobs().Job(i);
        const TJobNode& b = *restored.Jobs().Job(i);
        EXPECT_EQ(a.Data.FilePath, b.Data.FilePath);
        EXPECT_EQ(a.Data.ProfileName, b.Data.ProfileName);
        EXPECT_EQ(a.Data.JobId, b.Data.JobId);
        EXPECT_EQ(a.Checked, b.Checked);
        EXPECT_EQ(a.Data.FailReason, b.Data.FailReason);
        ASSERT_EQ(a.ChildCount(), b.ChildCount());
    }
    EXPECT_EQ(restored.Jobs().Job(0)->Child(0)->Data.Caption, "Clip");
    EXPECT_EQ(restored.Jobs().Job(0)->Data.FailReason, "the output could not be written");
    EXPECT_EQ(restored.JobIdCounter(), session.JobIdCounter());
    EXPECT_EQ(restored.TakeJobId(), 2);
}

} // namespace
