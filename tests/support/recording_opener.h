#pragma once
// A stand-in xdg-open for the tests of opening addresses with the desktop: put first on PATH,
// it writes the count of its arguments and then each on a line of its own into a record file
// (written whole, then renamed), runs any extra shell text and ends with an exit code.

#include "support/scoped_env.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace qm::test {

class RecordingOpener {
public:
    /// Makes `folder` with the stand-in in it, the first folder of PATH while the object lives;
    /// the arguments it was given go to `record`.
    RecordingOpener(std::filesystem::path folder, std::filesystem::path record)
        : m_folder(std::move(folder))
        , m_record(std::move(record))
    {
        std::filesystem::create_directories(m_folder);
        const char* old = std::getenv("PATH");
        m_path = m_folder.string() + ":" + (old ? old : "/usr/bin:/bin");
        m_pathEnv = std::make_unique<ScopedEnv>("PATH", m_path.c_str());
        Write(0);
    }

    /// Writes the stand-in again: it runs `extra` (shell text) after recording and ends with `code`.
    void Write(int code, const char* extra = "") const
    {
        const std::filesystem::path opener = m_folder / "xdg-open";
        std::ofstream(opener) << "#!/bin/sh\n"
                              << "{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" << m_record.string()
                              << ".part'\nmv '" << m_record.string() << ".part' '" << m_record.string() << "'\n"
                              << extra << "exit " << code << "\n";
        std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    }

    const std::filesystem::path& Folder() const { return m_folder; }
    const std::string& Path() const { return m_path; }

private:
    std::filesystem::path m_folder;
    std::filesystem::path m_record;
    std::string m_path;
    std::unique_ptr<ScopedEnv> m_pathEnv;
};

}
