#include "platform/CurlLibrary.h"

#include "platform/SharedLibrary.h"

#include <memory>
#include <utility>

namespace quill {
namespace {

constexpr const char* kLibraryName = "libcurl.so.4";

// Loads the library and finds every function; never unloaded.
std::pair<std::unique_ptr<CurlLibrary>, std::string> load()
{
    SharedLibrary shared(kLibraryName);
    auto library = std::make_unique<CurlLibrary>();
    shared.find(library->easy_init, "curl_easy_init");
    shared.find(library->easy_cleanup, "curl_easy_cleanup");
    shared.find(library->easy_setopt, "curl_easy_setopt");
    shared.find(library->easy_strerror, "curl_easy_strerror");
    shared.find(library->multi_init, "curl_multi_init");
    shared.find(library->multi_add_handle, "curl_multi_add_handle");
    shared.find(library->multi_remove_handle, "curl_multi_remove_handle");
    shared.find(library->multi_perform, "curl_multi_perform");
    shared.find(library->multi_poll, "curl_multi_poll");
    shared.find(library->multi_info_read, "curl_multi_info_read");
    shared.find(library->multi_cleanup, "curl_multi_cleanup");
    shared.find(library->slist_append, "curl_slist_append");
    shared.find(library->slist_free_all, "curl_slist_free_all");
    shared.find(library->url, "curl_url");
    shared.find(library->url_set, "curl_url_set");
    shared.find(library->url_get, "curl_url_get");
    shared.find(library->url_cleanup, "curl_url_cleanup");
    shared.find(library->free, "curl_free");
    decltype(&::curl_global_init) globalInit = nullptr;
    shared.find(globalInit, "curl_global_init");
    if (!shared.error().empty())
        return {nullptr, shared.error()};
    // Once, before any thread uses the library.
    if (globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        return {nullptr, std::string(kLibraryName) + " could not be initialised"};
    return {std::move(library), std::string()};
}

} // namespace

const CurlLibrary* curlLibrary(std::string& error)
{
    static const std::pair<std::unique_ptr<CurlLibrary>, std::string> loaded = load();
    error = loaded.second;
    return loaded.first.get();
}

} // namespace quill
