// movaro-cli under a real Slurm: a single-node cluster (munged, slurmctld
// and slurmd on this machine, in a folder of the test's own, on ports of the
// system's choosing) runs the README's job array of three shards, which
// together convert each job once; a second array finds everything done.
// Labelled optional: skipped, with the reason, when Slurm or munge is not
// installed or the cluster does not come up. Every wait is bounded.
#include "tests/batch/farm_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// A port nobody listens on now (the kernel's choice).
int freePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

std::string tail(const fs::path& file) {
    const std::string text = fixtures::ReadFile(file);
    return text.size() > 1500 ? text.substr(text.size() - 1500) : text;
}

class SlurmTest : public fixtures::FarmTest {
protected:
    void SetUp() override {
        FarmTest::SetUp();
        for (const char* tool : {"munged", "mungekey", "slurmctld", "slurmd", "sbatch", "sinfo", "scontrol", "timeout"})
            if (fixtures::Run(std::string("command -v ") + tool + " >/dev/null 2>&1") != 0)
                GTEST_SKIP() << tool << " is not installed (Debian: slurm-wlm, munge)";
        if (geteuid() != 0) GTEST_SKIP() << "slurmd starts jobs as their user: it needs root here";
        fs::create_directories(cluster / "munge");
        fs::create_directories(cluster / "state");
        fs::create_directories(cluster / "spool");
        fs::permissions(cluster / "munge", fs::perms::owner_all, fs::perm_options::replace);
        setenv("SLURM_CONF", (cluster / "slurm.conf").c_str(), 1);
        started_ = true;
        std::string reason = startCluster();
        if (!reason.empty()) GTEST_SKIP() << "the cluster did not start: " << reason;
    }

    void TearDown() override {
        if (!started_) return;
        // Only the daemons this test started, by the process ids they wrote.
        sh("timeout 20 scontrol shutdown");
        for (const char* pidFile : {"slurmd.pid", "slurmctld.pid", "munge/munged.pid"}) stop(cluster / pidFile);
        unsetenv("SLURM_CONF");
    }

    // Runs a command with its output appended to the cluster's log; its exit status.
    int sh(const std::string& command) {
        return fixtures::Run(command + " >>" + Q(cluster / "commands.log") + " 2>&1 </dev/null");
    }

    // Ends the process of a pid file: asked first, then told (bounded).
    void stop(const fs::path& pidFile) {
        const pid_t pid = static_cast<pid_t>(std::atoi(fixtures::ReadFile(pidFile).c_str()));
        if (pid <= 1 || kill(pid, 0) != 0) return;
        kill(pid, SIGTERM);
        for (int i = 0; i < 100 && kill(pid, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (kill(pid, 0) == 0) kill(pid, SIGKILL);
    }

    void writeConfig(const std::string& host) {
        const std::string c = cluster.string();
        std::ofstream(cluster / "plugstack.conf");
        std::ofstream(cluster / "slurm.conf")
            << "ClusterName=movarotest\nSlurmctldHost=" << host << "(127.0.0.1)\nSlurmUser=root\nSlurmdUser=root\n"
            << "AuthType=auth/munge\nAuthInfo=socket=" << c << "/munge/munge.sock\nCredType=cred/munge\n"
            << "StateSaveLocation=" << c << "/state\nSlurmdSpoolDir=" << c << "/spool\n"
            << "SlurmctldPidFile=" << c << "/slurmctld.pid\nSlurmdPidFile=" << c << "/slurmd.pid\n"
            << "SlurmctldPort=" << freePort() << "\nSlurmdPort=" << freePort() << "\n"
            << "SlurmctldLogFile=" << c << "/slurmctld.log\nSlurmdLogFile=" << c << "/slurmd.log\n"
            << "PlugStackConfig=" << c << "/plugstack.conf\n"
            << "ProctrackType=proctrack/linuxproc\nTaskPlugin=task/none\nJobAcctGatherType=jobacct_gather/none\n"
            << "AccountingStorageType=accounting_storage/none\nJobCompType=jobcomp/none\nMpiDefault=none\n"
            << "SwitchType=switch/none\nSchedulerType=sched/builtin\nSelectType=select/cons_tres\n"
            << "SelectTypeParameters=CR_Core\nReturnToService=2\n"
            << "NodeName=" << host << " NodeAddr=127.0.0.1 CPUs=2 State=UNKNOWN\n"
            << "PartitionName=test Nodes=" << host << " Default=YES MaxTime=INFINITE State=UP\n";
    }

    // munged, slurmctld and slurmd, until the node is idle; "" or why not.
    std::string startCluster() {
        char name[256] = {};
        gethostname(name, sizeof name - 1);
        std::string host = name;
        host = host.substr(0, host.find('.'));
        writeConfig(host);
        const std::string m = (cluster / "munge").string();
        if (sh("mungekey --create --keyfile=" + Q(m + "/munge.key")) != 0 || sh("chmod 400 " + Q(m + "/munge.key")) ||
            sh("timeout 20 munged -f --key-file=" + Q(m + "/munge.key") + " --socket=" + Q(m + "/munge.sock") +
               " --pid-file=" + Q(m + "/munged.pid") + " --log-file=" + Q(m + "/munged.log") +
               " --seed-file=" + Q(m + "/munged.seed")) != 0)
            return "munged: " + tail(cluster / "commands.log");
        const std::string conf = Q(cluster / "slurm.conf");
        if (sh("timeout 20 slurmctld -f " + conf) != 0 || sh("timeout 20 slurmd -f " + conf) != 0)
            return "slurmctld or slurmd: " + tail(cluster / "commands.log");
        // The node reports idle once slurmd has registered.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < limit) {
            if (fixtures::Capture("timeout 10 sinfo -h -o %t 2>/dev/null").find("idle") == 0) return {};
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        return "the node did not come up: " + tail(cluster / "slurmctld.log") + tail(cluster / "slurmd.log");
    }

    // The README's array script, submitted; sbatch waits for the array's end (bounded).
    int runArray(const fs::path& jobFile, const std::string& name) {
        const fs::path script = cluster / (name + ".sbatch");
        std::ofstream(script) << "#!/bin/sh\n#SBATCH --job-name=movaro\n#SBATCH --array=1-3\n"
                              << "exec " << Q(dir / "movaro-cli") << " run " << Q(jobFile) << " -o " << Q(out)
                              << " --shard $((SLURM_ARRAY_TASK_ID))/3 --progress json\n";
        return sh("timeout 300 sbatch --wait --output=" + Q(cluster / (name + "-%a.log")) + " " + Q(script));
    }

    fs::path cluster = dir / "cluster";
    bool started_ = false;
};

TEST_F(SlurmTest, JobArrayShardsConvertEachJobOnceAndAgainNothing) {
    const fs::path jobFile = writeJobFile(7);
    ASSERT_EQ(runArray(jobFile, "first"), 0) << tail(cluster / "commands.log") << tail(cluster / "slurmctld.log");
    EXPECT_EQ(Outputs(), ExpectedOutputs(7));
    int done = 0;
    for (int task = 1; task <= 3; ++task) {
        const std::vector<fixtures::TJsonEvent> events =
            JsonEvents(fixtures::ReadFile(cluster / ("first-" + std::to_string(task) + ".log")));
        ASSERT_FALSE(events.empty()) << "task " << task;
        EXPECT_TRUE(events.back().Ok) << "task " << task;
        for (const fixtures::TJsonEvent& event : events) done += event.Event == "done" ? 1 : 0;
    }
    EXPECT_EQ(done, 7);

    ASSERT_EQ(runArray(jobFile, "again"), 0) << tail(cluster / "commands.log");
    for (int task = 1; task <= 3; ++task) {
        const std::vector<fixtures::TJsonEvent> events =
            JsonEvents(fixtures::ReadFile(cluster / ("again-" + std::to_string(task) + ".log")));
        ASSERT_FALSE(events.empty()) << "task " << task;
        EXPECT_EQ(events.back().Converted, 0) << "task " << task;
    }
    EXPECT_EQ(Outputs(), ExpectedOutputs(7));
}

} // namespace
