// Kills a writing process at random moments and checks that every save that had returned is on disk
// and that the file is never damaged.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <random>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/core/log.hpp"
#include "platform/store/key_value_store.hpp"
#include "tests/platform/store/store_test_files.hpp"

namespace {

using engine::KeyValueStore;

constexpr int kKeysPerSave = 8;

// Child: saves sequence numbers in a loop; after each Save() returned, reports the number to the parent.
[[noreturn]] void writeUntilKilled(const std::string& path, int reportFd) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    KeyValueStore store(path); // own connection, opened after fork
    int seq = store.GetInt("seq", 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        ++seq;
        store.SetInt("seq", seq);
        // Keys of one transaction must agree with each other after any crash.
        for (int k = 0; k < kKeysPerSave; ++k)
            store.SetInt("k" + std::to_string(k), seq * 10 + k);
        store.DeleteKey("gone" + std::to_string(seq - 1));
        store.SetInt("gone" + std::to_string(seq), seq);
        if (!store.Save()) ::_exit(3);
        if (::write(reportFd, &seq, sizeof seq) != sizeof seq) ::_exit(4);
    }
    ::_exit(0);
}

// Reads every reported sequence number until the child's end of the pipe is closed.
int lastReported(int fd, int previous) {
    std::vector<char> buf;
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(fd, chunk, sizeof chunk)) > 0)
        buf.insert(buf.end(), chunk, chunk + n);
    int last = previous;
    for (size_t off = 0; off + sizeof(int) <= buf.size(); off += sizeof(int))
        std::memcpy(&last, buf.data() + off, sizeof(int));
    return last;
}

TEST(KeyValueStoreCrashSafety, KilledWriterNeverLosesAReturnedSaveOrDamagesTheFile) {
    storetest::TempDir dir;
    const std::string path = dir.file("progress.db");
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> delayUs(0, 15000);

    int reported = 0; // highest sequence number whose Save() had returned
    int kills = 0;
    for (int round = 0; kills < 200 && round < 400; ++round) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            writeUntilKilled(path, fds[1]);
        }
        ::close(fds[1]);
        ::usleep(static_cast<useconds_t>(delayUs(rng)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        reported = lastReported(fds[0], reported);
        ::close(fds[0]);
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            ++kills;
        else
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer failed, status " << status;

        {
            storetest::RawDb raw(path);
            ASSERT_EQ(raw.text("PRAGMA integrity_check"), "ok") << "after kill " << kills;
            auto entries = raw.entries();
            const long long seq = entries.count("seq") ? entries["seq"] : 0;
            ASSERT_GE(seq, reported) << "a returned save was lost";
            ASSERT_LE(seq, reported + 1) << "more saves stored than made";
            if (seq > 0) {
                for (int k = 0; k < kKeysPerSave; ++k)
                    ASSERT_EQ(entries["k" + std::to_string(k)], seq * 10 + k) << "torn transaction";
                ASSERT_EQ(entries["gone" + std::to_string(seq)], seq);
                ASSERT_EQ(entries.count("gone" + std::to_string(seq - 1)), 0u) << "torn delete";
            }
            reported = static_cast<int>(seq);
        }
        engine::ScopedCapture cap;
        KeyValueStore reopened(path);
        ASSERT_TRUE(reopened.isOpen());
        ASSERT_FALSE(storetest::anyError(*cap)) << "a crash-recovered file was treated as damaged";
        ASSERT_EQ(reopened.GetInt("seq"), reported);
    }
    EXPECT_GE(kills, 200);
    EXPECT_GT(reported, 0) << "no save ever completed";
    EXPECT_TRUE(dir.asideFiles().empty());
    RecordProperty("saves", reported);
}

} // namespace
