#include "platform/ZipLibrary.h"

#include "platform/SharedLibrary.h"

#include <memory>
#include <utility>

namespace quill {
namespace {

std::pair<std::unique_ptr<ZipLibrary>, std::string> load()
{
    SharedLibrary shared("libzip.so.4");
    auto library = std::make_unique<ZipLibrary>();
    shared.find(library->zip_open, "zip_open");
    shared.find(library->zip_fdopen, "zip_fdopen");
    shared.find(library->zip_discard, "zip_discard");
    shared.find(library->zip_get_num_entries, "zip_get_num_entries");
    shared.find(library->zip_get_name, "zip_get_name");
    shared.find(library->zip_stat_index, "zip_stat_index");
    shared.find(library->zip_fopen_index, "zip_fopen_index");
    shared.find(library->zip_fread, "zip_fread");
    shared.find(library->zip_fclose, "zip_fclose");
    shared.find(library->zip_strerror, "zip_strerror");
    shared.find(library->zip_file_strerror, "zip_file_strerror");
    shared.find(library->zip_error_init_with_code, "zip_error_init_with_code");
    shared.find(library->zip_error_strerror, "zip_error_strerror");
    shared.find(library->zip_error_fini, "zip_error_fini");
    if (!shared.error().empty())
        return {nullptr, shared.error()};
    return {std::move(library), std::string()};
}

const std::pair<std::unique_ptr<ZipLibrary>, std::string>& loaded()
{
    static const std::pair<std::unique_ptr<ZipLibrary>, std::string> library = load();
    return library;
}

} // namespace

const ZipLibrary* zipLibrary(std::string& error)
{
    error = loaded().second;
    return loaded().first.get();
}

const ZipLibrary& loadedZipLibrary() { return *loaded().first; }

} // namespace quill
