#pragma once
// libzip, loaded when the first archive is opened: it brings libcrypto and two compression
// libraries with it, and loading them made every run of the command line start about 4 ms later
// (140 more page faults), though few runs open an archive.

#include <string>
#include <zip.h>

namespace quill {

struct ZipLibrary {
    decltype(&::zip_open) zip_open;
    decltype(&::zip_fdopen) zip_fdopen;
    decltype(&::zip_discard) zip_discard;
    decltype(&::zip_get_num_entries) zip_get_num_entries;
    decltype(&::zip_get_name) zip_get_name;
    decltype(&::zip_stat_index) zip_stat_index;
    decltype(&::zip_fopen_index) zip_fopen_index;
    decltype(&::zip_fread) zip_fread;
    decltype(&::zip_fclose) zip_fclose;
    decltype(&::zip_strerror) zip_strerror;
    decltype(&::zip_file_strerror) zip_file_strerror;
    decltype(&::zip_error_init_with_code) zip_error_init_with_code;
    decltype(&::zip_error_strerror) zip_error_strerror;
    decltype(&::zip_error_fini) zip_error_fini;
};

// The library, loaded on the first call; null when it cannot be loaded, with the reason in `error`.
const ZipLibrary* zipLibrary(std::string& error);

// The library once an archive handle exists (which only a loaded library gives).
const ZipLibrary& loadedZipLibrary();

} // namespace quill
