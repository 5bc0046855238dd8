// Merge groups without widgets: naming, moving files between the lists,
// opening from a job list and the merge jobs that OK makes from the groups.
#include "batch/merge_groups.h"

#include "batch/job_session.h"

#include <gtest/gtest.h>

namespace {

TTree fileJob(const std::string& path, int32_t id, int64_t duration, int w, int h) {
    TTree job;
    job.FilePath = path;
    job.Caption = path;
    job.JobId = id;
    job.Duration = duration;
    job.DurationText = "00:00:01";
    job.DurationLabel = "00:00:01.000";
    job.SizeText = "1.00 MB";
    job.HasVideo = w > 0;
    job.HasAudio = true;
    job.SourceWidth = w;
    job.SourceHeight = h;
    job.ProfileName = "MP4";
    job.State = "Ready";
    return job;
}

std::vector<std::string> names(const std::vector<TMergeEntry>& entries) {
    std::vector<std::string> out;
    for (const TMergeEntry& e : entries) out.push_back(e.FilePath);
    return out;
}

// Five plain jobs a.mp4 ... e.mp4 with identifiers 1 to 5.
struct Fixture {
    TJobSession session{100};
    TJobList& jobs = session.Jobs();
    TMergeGroups groups;
    Fixture() {
        int id = 1;
        for (const char* name : {"a.mp4", "b.mp4", "c.mp4", "d.mp4", "e.mp4"})
            jobs.Append(fileJob(name, id++, 1000000, 320, 240));
        EXPECT_TRUE(groups.Load(jobs));
    }
};

} // namespace

// The counter gives 1, then 2; a name the user took (by renaming a group)
// is skipped, and the counter goes on after it.
TEST(MergeGroups, NamesSkipATakenNumber) {
    Fixture f;
    EXPECT_EQ(f.groups.Counter(), 1);
    EXPECT_EQ(f.groups.Merge({0, 1}, f.session), 0);
    EXPECT_EQ(f.groups.Groups[0].Name, "Merged Item 1");
    EXPECT_EQ(f.groups.Groups[0].JobId, 100);
    EXPECT_EQ(f.session.JobIdCounter(), 101);
    // Renamed to the name the next group would get.
    f.groups.Rename(0, "Merged Item 2");
    EXPECT_EQ(f.groups.Merge({0, 1}, f.session), 1);
    EXPECT_EQ(f.groups.Groups[1].Name, "Merged Item 3");
    EXPECT_EQ(f.groups.Groups[1].JobId, 101);
    EXPECT_EQ(f.groups.Counter(), 4);
    // A blank name keeps the old one; a group needs at least two files.
    f.groups.Rename(1, "  ");
    EXPECT_EQ(f.groups.Groups[1].Name, "Merged Item 3");
    EXPECT_EQ(f.groups.Merge({0}, f.session), -1);
    EXPECT_EQ(f.session.JobIdCounter(), 102);
}

// Files go into the selected group in list order, out again to the end of
// the ungrouped list, and move up and down inside the group.
TEST(MergeGroups, FilesMoveBetweenTheListsInOrder) {
    Fixture f;
    ASSERT_EQ(f.groups.Merge({3, 1}, f.session), 0); // rows in any order, taken in list order
    EXPECT_EQ(names(f.groups.Groups[0].Items), (std::vector<std::string>{"b.mp4", "d.mp4"}));
    EXPECT_EQ(names(f.groups.Ungrouped), (std::vector<std::string>{"a.mp4", "c.mp4", "e.mp4"}));
    EXPECT_EQ(f.groups.SelectedGroup, 0);

    ASSERT_TRUE(f.groups.AddToGroup({2, 0}));
    EXPECT_EQ(names(f.groups.Groups[0].Items), (std::vector<std::string>{"b.mp4", "d.mp4", "a.mp4", "e.mp4"}));
    EXPECT_EQ(names(f.groups.Ungrouped), (std::vector<std::string>{"c.mp4"}));

    EXPECT_EQ(f.groups.MoveItem(2, -1), 1);
    EXPECT_EQ(f.groups.MoveItem(0, -1), -1); // already at the top
    EXPECT_EQ(f.groups.MoveItem(3, +1), -1); // already at the bottom
    EXPECT_EQ(names(f.groups.Groups[0].Items), (std::vector<std::string>{"b.mp4", "a.mp4", "d.mp4", "e.mp4"}));

    ASSERT_TRUE(f.groups.TakeOut({3, 0}));
    EXPECT_EQ(names(f.groups.Groups[0].Items), (std::vector<std::string>{"a.mp4", "d.mp4"}));
    EXPECT_EQ(names(f.groups.Ungrouped), (std::vector<std::string>{"c.mp4", "b.mp4", "e.mp4"}));
    // Identifiers travel with their files.
    EXPECT_EQ(f.groups.Ungrouped[1].JobId, 2);
}

TEST(MergeGroups, SplittingTheFirstOfTwoGroupsKeepsTheSecondIntact) {
    Fixture f;
    f.groups.Merge({0, 1}, f.session);
    f.groups.Merge({0, 1, 2}, f.session); // c, d, e
    f.groups.Rename(1, "Holiday");
    f.groups.SelectedGroup = 0;
    ASSERT_TRUE(f.groups.Split());
    EXPECT_EQ(f.groups.SelectedGroup, -1);
    ASSERT_EQ(f.groups.Groups.size(), 1u);
    const TMergeGroup& second = f.groups.Groups[0];
    EXPECT_EQ(second.Name, "Holiday");
    EXPECT_EQ(second.JobId, 101);
    EXPECT_EQ(second.Items, (std::vector<TMergeEntry>{{"c.mp4", 3}, {"d.mp4", 4}, {"e.mp4", 5}}));
    EXPECT_EQ(f.groups.Ungrouped, (std::vector<TMergeEntry>{{"a.mp4", 1}, {"b.mp4", 2}}));
    EXPECT_FALSE(f.groups.Split()); // nothing selected
}

// Opening reads merge jobs as groups (files up to the "Effect" node); OK
// turns the groups back into merge jobs: a merge job that existed comes back
// from its saved record under its new name, with its effects; a new one has
// no profile yet. The parts carry their files' facts and new identifiers.
TEST(MergeGroups, OpeningAndOK) {
    TJobSession session(50);
    TJobList& jobs = session.Jobs();
    jobs.Append(fileJob("a.mp4", 1, 1000000, 0, 0)); // audio only
    jobs.Append(fileJob("b.mp4", 2, 2500000, 640, 360));
    TTree old = NewMergeRecord("Merged Item 1", 3);
    old.ProfileName = "MP4";
    old.ProfileIndex = 4;
    old.AudioBitrate = 128000;
    old.VideoBitrate = 1000000;
    old.HasEffects = true;
    old.Brightness = 10;
    old.OldFilm = 5;
    old.State = "Done";
    old.CopyIfPossible = true;
    TJobNode* merge = jobs.Append(old);
    for (auto [path, id, w] : {std::tuple{"c.mp4", 4, 320}, std::tuple{"d.mp4", 5, 176}}) {
        TJobNode* part = merge->AddChild(path, path);
        part->Data = fileJob(path, id, 3000000, w, w * 3 / 4);
    }
    merge->AddChild("Effect")->AddChild("Brightness = 10");
    jobs.Append(fileJob("e.mp4", 6, -1, 320, 240)); // unknown length

    TMergeGroups groups;
    ASSERT_TRUE(groups.Load(jobs));
    EXPECT_EQ(names(groups.Ungrouped), (std::vector<std::string>{"a.mp4", "b.mp4", "e.mp4"}));
    ASSERT_EQ(groups.Groups.size(), 1u);
    EXPECT_EQ(groups.Groups[0].Items, (std::vector<TMergeEntry>{{"c.mp4", 4}, {"d.mp4", 5}}));
    EXPECT_EQ(groups.PreviousIds, std::vector<int32_t>{3});
    EXPECT_TRUE(groups.Groups[0].CopyIfPossible);
    EXPECT_FALSE(groups.SetCopyIfPossible(true)); // no group selected

    // d.mp4 out of the old group; a + b, then e joins the new group.
    groups.SelectedGroup = 0;
    groups.TakeOut({1});
    groups.Rename(0, "Holiday");
    ASSERT_TRUE(groups.SetCopyIfPossible(false));
    ASSERT_EQ(groups.Merge({0, 1}, session), 1);   // a, b
    ASSERT_TRUE(groups.AddToGroup({0}));           // e
    EXPECT_FALSE(groups.Groups[1].CopyIfPossible); // off in a new group
    ASSERT_TRUE(groups.SetCopyIfPossible(true));
    EXPECT_EQ(names(groups.Ungrouped), std::vector<std::string>{"d.mp4"});

    std::vector<std::string> leaving;
    for (TJobNode* n : groups.JobsLeaving(jobs)) leaving.push_back(n->Data.FilePath);
    EXPECT_EQ(leaving, (std::vector<std::string>{"a.mp4", "b.mp4", "Merged Item 1", "e.mp4"}));
    EXPECT_EQ(groups.EntriesToAdd(jobs), (std::vector<TMergeEntry>{{"d.mp4", 5}}));

    int probes = 0;
    const auto groupJobs = groups.GroupJobs(session, [&](const std::string&, TTree&) { return ++probes, false; });
    EXPECT_EQ(probes, 0); // every file's facts are in the list
    ASSERT_EQ(groupJobs.size(), 2u);

    const TMergeGroups::TGroupJob& restored = groupJobs[0];
    EXPECT_TRUE(restored.Restored);
    EXPECT_EQ(restored.Record.JobId, 3);
    EXPECT_EQ(restored.Record.FilePath, "Holiday");
    EXPECT_EQ(restored.Record.Caption, "Holiday");
    EXPECT_EQ(restored.Record.OutputName, "Merged Item 1");
    EXPECT_EQ(restored.Record.State, "Ready");
    EXPECT_EQ(restored.Record.ProfileIndex, 4);
    EXPECT_FALSE(restored.Record.CopyIfPossible);
    EXPECT_EQ(restored.Record.Duration, 3000000);
    EXPECT_EQ(restored.Record.DurationText, "00:00:03");
    EXPECT_EQ(restored.Record.EstimatedSize, "0.42 MB"); // 3 s x (16 + 125) kB/s
    ASSERT_EQ(restored.Parts.size(), 1u);
    EXPECT_TRUE(restored.HasEffectNode);
    EXPECT_EQ(restored.EffectLines, (std::vector<std::string>{"Brightness = 10", "Old Film = 5"}));

    const TMergeGroups::TGroupJob& fresh = groupJobs[1];
    EXPECT_FALSE(fresh.Restored);
    EXPECT_EQ(fresh.Record.JobId, 50);
    EXPECT_TRUE(fresh.Record.IsMerge);
    EXPECT_EQ(fresh.Record.FilePath, "Merged Item 1"); // the counter restarted with the dialog
    EXPECT_EQ(fresh.Record.OutputName, "Merged Item 1");
    EXPECT_EQ(fresh.Record.ProfileName, "---");
    EXPECT_EQ(fresh.Record.State, "---");
    EXPECT_EQ(fresh.Record.ProfileIndex, -1);
    EXPECT_EQ(fresh.Record.Volume, -1);
    EXPECT_TRUE(fresh.Record.CopyIfPossible);
    EXPECT_FALSE(fresh.HasEffectNode);
    // a (audio only), b (640x360), e (unknown length): the first picture
    // size that is not 0 x 0, and a length that cannot be summed.
    ASSERT_EQ(fresh.Parts.size(), 3u);
    EXPECT_EQ(fresh.Record.SourceWidth, 640);
    EXPECT_EQ(fresh.Record.SourceHeight, 360);
    EXPECT_TRUE(fresh.Record.HasVideo);
    EXPECT_EQ(fresh.Record.Duration, -1);
    EXPECT_EQ(fresh.Record.DurationText, "---");
    const TTree& part = fresh.Parts[1];
    EXPECT_EQ(part.FilePath, "b.mp4");
    EXPECT_EQ(part.Caption, "b.mp4");
    EXPECT_EQ(part.Duration, 2500000);
    EXPECT_EQ(part.DurationText, "00:00:01");
    EXPECT_EQ(part.SizeText, "1.00 MB");
    EXPECT_EQ(part.SourceWidth, 640);
    EXPECT_EQ(part.Volume, -1);
    EXPECT_EQ(part.ProfileName, "");
    // Parts get new identifiers, in order, after the restored job's part.
    EXPECT_EQ(restored.Parts[0].JobId, 51);
    EXPECT_EQ(fresh.Parts[0].JobId, 52);
    EXPECT_EQ(fresh.Parts[2].JobId, 54);

    // A merge job without a name keeps the dialog from opening.
    jobs.Job(2)->Data.FilePath.clear();
    EXPECT_FALSE(groups.Load(jobs));
}
