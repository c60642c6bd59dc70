#pragma once
// A locale that writes numbers with a decimal comma ("0,25"), set as the whole process's
// locale, for tests showing that what the program writes and reads doesn't follow it: a
// library of the program may set one.

#include "support/run_tool.h"
#include "support/temp_home.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <locale.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace qm::test {

class CommaLocale {
public:
    /// de_DE.UTF-8, built into a folder of this object's own when the system has none, is set as
    /// the process's locale. Locale() is null when none could be had, and Set() false when it
    /// couldn't be set.
    CommaLocale()
    {
        m_locale = newlocale(LC_ALL_MASK, kName, locale_t(0));
        if (!m_locale) {
            // localedef warns, and fails, over details of the source that don't matter here.
            (void)RunTool({ "/usr/bin/localedef", "-i", "de_DE", "-f", "UTF-8", (m_dir / kName).string() });
            if (!std::filesystem::exists(m_dir / kName / "LC_NUMERIC"))
                return;
            setenv("LOCPATH", m_dir.Path().c_str(), 1);
            m_locale = newlocale(LC_ALL_MASK, kName, locale_t(0));
        }
        m_set = m_locale && std::setlocale(LC_ALL, kName) != nullptr;
    }
    ~CommaLocale()
    {
        std::setlocale(LC_ALL, "C");
        if (m_locale)
            freelocale(m_locale);
        unsetenv("LOCPATH");
    }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    locale_t Locale() const { return m_locale; }
    bool Set() const { return m_set; }

private:
    static constexpr const char* kName = "de_DE.UTF-8";
#if defined(__SANITIZE_ADDRESS__)
    // NOTE: glibc keeps the search path of a locale loaded through LOCPATH for good.
    __lsan::ScopedDisabler m_glibcKeepsLocalePath;
#endif
    TempDir m_dir;
    locale_t m_locale = locale_t(0);
    bool m_set = false;
};

}
