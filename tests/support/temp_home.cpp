/*
 * Gives a test folders of its own and, for TempHome, an environment that points into them. The
 * constructor records the variables before changing them, and the destructor puts them back before
 * removing the folder. The environment belongs to the whole process, so overlapping TempHome
 * objects must end in reverse order.
 */
#include "support/temp_home.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <unistd.h>

namespace qm::test {

static std::filesystem::path MakeTempFolder(const char* stem)
{
    std::string pattern = (std::filesystem::temp_directory_path() / stem).string() + "-XXXXXX";
    // mkdtemp writes the chosen name over the X's in place, so the pattern is then the folder's
    // path.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    return pattern;
}

static const char* kVariables[] = { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "QM_DATA_DIR" };

TempHome::TempHome()
    : m_root(MakeTempFolder("qm-home"))
{
    for (const char* name : kVariables) {
        // A variable set to an empty string counts as set and comes back empty, not unset.
        if (const char* value = std::getenv(name))
            m_saved.emplace_back(name, value);
        else
            m_unset.push_back(name);
    }
    std::filesystem::create_directories(m_root / "config");
    std::filesystem::create_directories(m_root / "data");
    std::filesystem::create_directories(m_root / "runtime");
    // Owner only (0700), as the XDG rules ask of a runtime folder.
    std::filesystem::permissions(m_root / "runtime", std::filesystem::perms::owner_all);
    setenv("HOME", m_root.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (m_root / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (m_root / "data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (m_root / "runtime").c_str(), 1);
    unsetenv("QM_DATA_DIR");
}

TempHome::~TempHome()
{
    for (const auto& [name, value] : m_saved)
        setenv(name.c_str(), value.c_str(), 1);
    for (const auto& name : m_unset)
        unsetenv(name.c_str());
    // With an error code a failed removal doesn't throw, which in a destructor would end the
    // program.
    std::error_code ec;
    std::filesystem::remove_all(m_root, ec);
}

TempDir::TempDir()
    : m_path(MakeTempFolder("qm-test"))
{
}

TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

unsigned long long TestSeed()
{
    unsigned long long seed;
    // Text without leading digits gives seed 0; "12x" gives 12.
    if (const char* text = std::getenv("QM_TEST_SEED"))
        seed = std::strtoull(text, nullptr, 10);
    else
        seed = std::random_device {}() ^ (unsigned long long)std::chrono::steady_clock::now().time_since_epoch().count();
    std::printf("random seed: %llu (repeat with QM_TEST_SEED=%llu)\n", seed, seed);
    return seed;
}

}
