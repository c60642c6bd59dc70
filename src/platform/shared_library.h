#pragma once
// A system library that only some features use (sound, printing), loaded the first time one of
// them needs it rather than when the program starts: every library linked to the program is
// loaded and bound before its first frame. A library that isn't installed leaves its feature
// to fail as it does when the service behind it isn't there.

#include <mutex>
#include <string>

namespace qm::platform {

class SharedLibrary {
public:
    /// `fileName` is the library's name as the dynamic loader finds it ("libcups.so.2").
    explicit SharedLibrary(const char* fileName) : m_fileName(fileName) { }
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    /// Loads the library once, whichever thread asks first; true when it is loaded. `resolve`
    /// runs once, right after loading, to take the symbols (false: the library is unusable).
    template <typename Resolve>
    [[nodiscard]] bool Load(Resolve&& resolve)
    {
        std::call_once(m_once, [&] { m_loaded = Open() && resolve(*this); });
        return m_loaded;
    }
    /// The address of `name` in the loaded library, or null; only inside Load's `resolve`.
    [[nodiscard]] void* Symbol(const char* name) const;
    /// Stores the address of `name` in `function`; false when there is no such symbol.
    template <typename Function>
    [[nodiscard]] bool Take(Function*& function, const char* name) const
    {
        function = reinterpret_cast<Function*>(Symbol(name));
        return function != nullptr;
    }

private:
    bool Open();

    const char* m_fileName;
    void* m_handle = nullptr; // kept for the rest of the run
    std::once_flag m_once;
    bool m_loaded = false;
};

}
