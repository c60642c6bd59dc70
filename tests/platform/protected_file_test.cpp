// run-under: with-keyring
// Sealed whole files with a real Secret Service (a gnome-keyring of the test's own): what they
// hold on disk, what reads as absent, and that nothing is written, replaced or removed while
// the key can't be reached (the keyring away, locked, or not answering).

#include "foundation/files.h"
#include "foundation/files_internal.h"
#include "platform/folders.h"
#include "platform/protected_file.h"
#include "platform/seal.h"
#include "platform/secret_service.h"
#include "support/bytes.h"
#include "support/run_tool.h"
#include "support/test_keyring.h"
#include "support/seal_oracle.h"
#include "support/temp_home.h"
#include "support/wait_limit.h"

#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace keyring = qm::platform::keyring;
using qm::platform::ForgetSealingKeys;
using qm::platform::ProtectedRead;
using qm::platform::ReadProtectedFile;
using qm::platform::ReadProtectedFileEx;
using qm::platform::RemoveProtectedFile;
using qm::platform::SealingKeyReachable;
using qm::platform::WriteProtectedFile;

namespace {

class ProtectedFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        ASSERT_TRUE(address && address[0]) << "run under tests/fixtures/with-keyring";
        m_bus = address;
        ForgetSealingKeys();
        ASSERT_EQ(keyring::Remove({}), keyring::Status::Answered) << "the test keyring doesn't answer";
        folder = qm::platform::LocalFolder() / "schools" / "ab12";
    }
    void TearDown() override
    {
        qm::files_internal::afterTemporaryNamed = nullptr;
        if (m_stopped > 0)
            ::kill(m_stopped, SIGCONT);
        KeyringBack();
        ForgetSealingKeys();
        if (m_locked)
            UnlockKeyring();
        keyring::SetCallTimeoutMs(m_callTimeout);
        keyring::SetUnlockTimeoutMs(m_unlockTimeout);
        (void)keyring::Remove({});
    }

    // As a run without a session bus sees it.
    void KeyringAway() { unsetenv("DBUS_SESSION_BUS_ADDRESS"); }
    void KeyringBack() { setenv("DBUS_SESSION_BUS_ADDRESS", m_bus.c_str(), 1); }
    // What the next run finds: nothing remembered in memory.
    void NextRun() { ForgetSealingKeys(); }

    // Locks the test keyring's one collection, as the desktop does; TearDown unlocks it with
    // its password (no person answers a prompt here).
    void LockKeyring()
    {
        auto result = qm::test::LockTestKeyring();
        ASSERT_EQ(result.exitCode, 0) << result.output;
        m_locked = true;
    }
    void UnlockKeyring()
    {
        auto result = qm::test::UnlockTestKeyring();
        ASSERT_EQ(result.exitCode, 0) << result.output;
        m_locked = false;
    }
    // A stopped daemon takes every request and never answers; each call gives up soon.
    void StopKeyring()
    {
        const char* pidText = std::getenv("QM_KEYRING_PID");
        ASSERT_TRUE(pidText) << "run under tests/fixtures/with-keyring";
        keyring::SetCallTimeoutMs(500);
        keyring::SetUnlockTimeoutMs(500);
        m_stopped = (pid_t)std::atoi(pidText);
        ASSERT_EQ(::kill(m_stopped, SIGSTOP), 0);
    }
    void ContinueKeyring()
    {
        ASSERT_EQ(::kill(m_stopped, SIGCONT), 0);
        m_stopped = -1;
        keyring::SetCallTimeoutMs(m_callTimeout);
        keyring::SetUnlockTimeoutMs(m_unlockTimeout);
    }

    // The one sealing key, as the keyring holds it.
    std::string KeyringKey()
    {
        std::vector<std::string> keys;
        EXPECT_EQ(keyring::Find({ { "kind", "seal-key" } }, keys), keyring::Status::Answered);
        EXPECT_EQ(keys.size(), 1u);
        return keys.empty() ? std::string() : qm::test::FromHex(keys[0]);
    }

    static std::string Bytes(const std::filesystem::path& path)
    {
        std::string bytes;
        EXPECT_TRUE(qm::ReadFile(path, bytes)) << path;
        return bytes;
    }

    // Without the key: the file reads as "can't tell now", and nothing is written, replaced,
    // made or removed.
    void ExpectNothingTouched(const std::filesystem::path& path, const std::string& bytes)
    {
        EXPECT_FALSE(SealingKeyReachable());
        std::string out = "kept";
        EXPECT_EQ(ReadProtectedFileEx(path, "entropy", out), ProtectedRead::KeyUnreachable);
        EXPECT_EQ(out, "kept");
        // A missing file is absent whatever the key.
        EXPECT_EQ(ReadProtectedFileEx(folder / "missing.dat", "entropy", out), ProtectedRead::Absent);
        EXPECT_FALSE(WriteProtectedFile(path, "entropy", "replaced"));
        EXPECT_FALSE(RemoveProtectedFile(path));
        EXPECT_EQ(Bytes(path), bytes);
        const std::filesystem::path fresh = folder / "new" / "file.dat";
        EXPECT_FALSE(WriteProtectedFile(fresh, "entropy", "new"));
        EXPECT_FALSE(std::filesystem::exists(fresh.parent_path()));
    }

    qm::test::TempHome home;
    std::filesystem::path folder;

private:
    static constexpr const char* kCollection = "/org/freedesktop/secrets/collection/login";
    std::string m_bus;
    bool m_locked = false;
    pid_t m_stopped = -1;
    int m_callTimeout = keyring::CallTimeoutMs();
    int m_unlockTimeout = keyring::UnlockTimeoutMs();
};

}

TEST_F(ProtectedFile, RoundTripsAndHoldsOnlyTheSealedBlob)
{
    struct Case {
        std::string name, data, entropy;
    } cases[] = {
        { "text.dat", "[{\"login\":\"ann\"}]", "vx-tiles" },
        { "empty.dat", "", "entropy" },
        { "no-entropy.dat", "plain", "" },
        { "binary.dat", std::string("\0\xff\n\0", 4), std::string("\0e", 2) },
        { "deep/er/folder/file.dat", "made its folders", "e" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = folder / c.name;
        ASSERT_TRUE(WriteProtectedFile(path, c.entropy, c.data));
        std::string out = "what was there before";
        ASSERT_EQ(ReadProtectedFileEx(path, c.entropy, out), ProtectedRead::Opened);
        EXPECT_EQ(out, c.data);

        // On disk: the blob alone, the data nowhere in the clear, and OpenSSL opens it with
        // the keyring's key and the entropy as the associated data.
        std::string bytes = Bytes(path);
        EXPECT_EQ(bytes.size(), 4 + 12 + c.data.size() + 16);
        if (c.data.size() > 4) {
            EXPECT_EQ(bytes.find(c.data), std::string::npos);
        }
        std::string oracle;
        ASSERT_TRUE(qm::test::OpenWithOpenSsl(KeyringKey(), bytes, c.entropy, oracle));
        EXPECT_EQ(oracle, c.data);
    }
    // Written again, the file is replaced whole and the folder holds nothing else.
    ASSERT_TRUE(WriteProtectedFile(folder / "text.dat", "vx-tiles", "second"));
    std::string out;
    ASSERT_TRUE(ReadProtectedFile(folder / "text.dat", "vx-tiles", out));
    EXPECT_EQ(out, "second");
    EXPECT_EQ(qm::RemoveLeftoverTemporaryFiles(folder), 0);
    EXPECT_FALSE(std::filesystem::exists(folder / "text.dat.new"));
}

TEST_F(ProtectedFile, WhatDoesNotOpenIsAbsentAndTheOutputStays)
{
    const std::filesystem::path path = folder / "copy.dat";
    ASSERT_TRUE(WriteProtectedFile(path, "entropy", "the school's data"));
    const std::string good = Bytes(path);

    struct Case {
        std::string what, bytes, entropy;
    } cases[] = {
        { "empty file", "", "entropy" },
        { "other entropy (another password)", good, "entropY" },
        { "no entropy", good, "" },
        { "magic changed", std::string(good).replace(0, 1, "X"), "entropy" },
        { "nonce byte changed", std::string(good).replace(8, 1, 1, char(good[8] ^ 1)), "entropy" },
        { "text byte changed", std::string(good).replace(20, 1, 1, char(good[20] ^ 0x80)), "entropy" },
        { "tag byte changed", std::string(good).replace(good.size() - 1, 1, 1, char(good.back() ^ 1)), "entropy" },
        { "cut to 3 bytes", good.substr(0, 3), "entropy" },
        { "cut before the tag ends", good.substr(0, good.size() - 1), "entropy" },
        { "cut to the header", good.substr(0, 16), "entropy" },
        { "a byte added", good + "x", "entropy" },
        { "not sealed at all", "[]", "entropy" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(qm::WriteFileAtomic(path, c.bytes));
        std::string out = "kept";
        EXPECT_EQ(ReadProtectedFileEx(path, c.entropy, out), ProtectedRead::Absent);
        EXPECT_EQ(out, "kept");
        EXPECT_FALSE(ReadProtectedFile(path, c.entropy, out));
    }
    std::string out = "kept";
    EXPECT_EQ(ReadProtectedFileEx(folder / "missing.dat", "entropy", out), ProtectedRead::Absent);
    EXPECT_EQ(ReadProtectedFileEx(folder, "entropy", out), ProtectedRead::Absent);
    EXPECT_EQ(out, "kept");
}

TEST_F(ProtectedFile, AnotherUsersFileIsAbsent)
{
    const std::filesystem::path path = folder / "copy.dat";
    ASSERT_TRUE(WriteProtectedFile(path, "entropy", "this user's"));
    const std::string bytes = Bytes(path);
    {
        // Another user: another home and a key of their own (kept in seal.key, with no keyring).
        qm::test::TempHome other;
        KeyringAway();
        NextRun();
        const std::filesystem::path theirs = qm::platform::LocalFolder() / "copy.dat";
        ASSERT_TRUE(qm::WriteFileAtomic(theirs, bytes));
        std::string out = "kept";
        EXPECT_EQ(ReadProtectedFileEx(theirs, "entropy", out), ProtectedRead::Absent);
        EXPECT_EQ(out, "kept");
        EXPECT_TRUE(SealingKeyReachable());
    }
    KeyringBack();
    NextRun();
    std::string out;
    EXPECT_EQ(ReadProtectedFileEx(path, "entropy", out), ProtectedRead::Opened);
    EXPECT_EQ(out, "this user's");
}

TEST_F(ProtectedFile, NoKeyringToAskTouchesNothing)
{
    const std::filesystem::path path = folder / "pending.dat";
    ASSERT_TRUE(WriteProtectedFile(path, "entropy", "unsent changes"));
    const std::string bytes = Bytes(path);
    // The key is in the keyring, which this run can't reach; seal.id says a key exists, so
    // none is made anew.
    KeyringAway();
    NextRun();
    ExpectNothingTouched(path, bytes);
    EXPECT_FALSE(std::filesystem::exists(qm::platform::SettingsFolder() / "seal.key"));

    KeyringBack();
    NextRun();
    std::string out;
    EXPECT_EQ(ReadProtectedFileEx(path, "entropy", out), ProtectedRead::Opened);
    EXPECT_EQ(out, "unsent changes");
}

TEST_F(ProtectedFile, ALockedKeyringTouchesNothing)
{
    const std::filesystem::path path = folder / "pending.dat";
    ASSERT_TRUE(WriteProtectedFile(path, "entropy", "unsent changes"));
    const std::string bytes = Bytes(path);
    // An unlock prompt here ends by itself, refused: the prompter can't open a display.
    keyring::SetCallTimeoutMs(qm::test::kWaitLimitMs);
    keyring::SetUnlockTimeoutMs(qm::test::kWaitLimitMs);
    LockKeyring();
    NextRun();
    ExpectNothingTouched(path, bytes);

    UnlockKeyring();
    NextRun();
    std::string out;
    EXPECT_EQ(ReadProtectedFileEx(path, "entropy", out), ProtectedRead::Opened);
    EXPECT_EQ(out, "unsent changes");
}

TEST_F(ProtectedFile, AKeyringThatDoesNotAnswerTouchesNothing)
{
    const std::filesystem::path path = folder / "pending.dat";
    ASSERT_TRUE(WriteProtectedFile(path, "entropy", "unsent changes"));
    const std::string bytes = Bytes(path);
    StopKeyring();
    NextRun();
    ExpectNothingTouched(path, bytes);

    ContinueKeyring();
    NextRun();
    std::string out;
    EXPECT_EQ(ReadProtectedFileEx(path, "entropy", out), ProtectedRead::Opened);
    EXPECT_EQ(out, "unsent changes");
}

TEST_F(ProtectedFile, AWriteReplacesTheFileWholeOrNotAtAll)
{
    const std::filesystem::path path = folder / "copy.dat";
    ASSERT_TRUE(WriteProtectedFile(path, "entropy", "old copy"));

    // At the last moment before the rename the old file is still there whole, and opens.
    int named = 0;
    qm::files_internal::afterTemporaryNamed = [&](const std::string& temporary) {
        ++named;
        EXPECT_EQ(std::filesystem::path(temporary).parent_path(), folder);
        std::string out;
        EXPECT_TRUE(ReadProtectedFile(path, "entropy", out));
        EXPECT_EQ(out, "old copy");
    };
    ASSERT_TRUE(WriteProtectedFile(path, "entropy", "new copy"));
    qm::files_internal::afterTemporaryNamed = nullptr;
    EXPECT_EQ(named, 1);
    std::string out;
    ASSERT_TRUE(ReadProtectedFile(path, "entropy", out));
    EXPECT_EQ(out, "new copy");

    // A writer killed at that moment leaves the file it found.
    for (bool namedOnly : { false, true }) {
        SCOPED_TRACE(namedOnly ? "named temporary file" : "unnamed temporary file");
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            qm::files_internal::namedTemporaryOnly = namedOnly;
            qm::files_internal::afterTemporaryNamed = [](const std::string&) { ::raise(SIGKILL); };
            (void)WriteProtectedFile(path, "entropy", "never whole");
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        out.clear();
        ASSERT_TRUE(ReadProtectedFile(path, "entropy", out));
        EXPECT_EQ(out, "new copy");
        (void)qm::RemoveLeftoverTemporaryFiles(folder);
    }
}
