#pragma once
// Sets (or, with a null value, unsets) an environment variable for the life of the object.

#include <cstdlib>
#include <string>

namespace qm::test {

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value)
        : name(name)
    {
        const char* old = std::getenv(name);
        hadOld = old != nullptr;
        if (old)
            oldValue = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (hadOld)
            setenv(name, oldValue.c_str(), 1);
        else
            unsetenv(name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name;
    bool hadOld = false;
    std::string oldValue;
};

}
