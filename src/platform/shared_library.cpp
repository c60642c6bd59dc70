#include "platform/shared_library.h"

#include <dlfcn.h>

namespace qm::platform {

bool SharedLibrary::Open()
{
    // Bound at once and kept to itself: a missing symbol shows now, not at a later call.
    m_handle = ::dlopen(m_fileName, RTLD_NOW | RTLD_LOCAL);
    return m_handle != nullptr;
}

void* SharedLibrary::Symbol(const char* name) const
{
    return m_handle ? ::dlsym(m_handle, name) : nullptr;
}

}
