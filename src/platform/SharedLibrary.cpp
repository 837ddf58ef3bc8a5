#include "platform/SharedLibrary.h"

#include <dlfcn.h>

namespace quill {

SharedLibrary::SharedLibrary(const char* soname) : m_soname(soname)
{
    m_handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!m_handle)
        m_error = std::string("Cannot load ") + soname + ": " + dlerror();
}

void* SharedLibrary::symbol(const char* name)
{
    if (!m_handle)
        return nullptr;
    void* found = dlsym(m_handle, name);
    if (!found && m_error.empty())
        m_error = std::string(m_soname) + " lacks " + name;
    return found;
}

} // namespace quill
