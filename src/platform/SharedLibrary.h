#pragma once
// A shared library opened at run time (dlopen) and kept for the life of the process, for the
// libraries few runs need: loading them at start would make every run pay for them.

#include <string>
#include <type_traits>

namespace quill {

class SharedLibrary {
public:
    // Opens `soname`; `error()` says why when it could not be opened.
    explicit SharedLibrary(const char* soname);

    // Points `function` at the library's `name`; a missing one is remembered in `error()`.
    template <typename Function>
    void find(Function& function, const char* name)
    {
        function = reinterpret_cast<std::remove_reference_t<Function>>(symbol(name));
    }

    // Empty while the library is open and has every function asked for.
    const std::string& error() const { return m_error; }

private:
    void* symbol(const char* name);

    const char* m_soname;
    void* m_handle = nullptr;
    std::string m_error;
};

} // namespace quill
