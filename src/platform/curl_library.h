#pragma once
// libcurl, loaded by the first HTTP transfer (on the thread that makes it, never the UI thread
// at start-up) rather than with the program: it brings a dozen libraries of its own. Without it
// a transfer fails as one that can't connect.

#include "platform/shared_library.h"

// Calls go through the pointers below, which curl's type-checking macros would not let through.
#define CURL_DISABLE_TYPECHECK 1
#include <curl/curl.h>

namespace qm::platform {

// Every function of the library the program calls.
#define QM_CURL_FUNCTIONS(X) \
    X(curl_easy_cleanup) \
    X(curl_easy_getinfo) \
    X(curl_easy_init) \
    X(curl_easy_setopt) \
    X(curl_free) \
    X(curl_global_init) \
    X(curl_multi_add_handle) \
    X(curl_multi_cleanup) \
    X(curl_multi_info_read) \
    X(curl_multi_init) \
    X(curl_multi_perform) \
    X(curl_multi_poll) \
    X(curl_multi_remove_handle) \
    X(curl_multi_wakeup) \
    X(curl_slist_append) \
    X(curl_slist_free_all) \
    X(curl_url) \
    X(curl_url_cleanup) \
    X(curl_url_get) \
    X(curl_url_set)

struct CurlLibrary {
#define QM_CURL_MEMBER(name) decltype(&::name) name = nullptr;
    QM_CURL_FUNCTIONS(QM_CURL_MEMBER)
#undef QM_CURL_MEMBER
};

/// Loads the library the first time; null when it or one of its functions is missing.
[[nodiscard]] const CurlLibrary* LoadCurl();
/// The loaded library: only once LoadCurl has returned it.
[[nodiscard]] const CurlLibrary& Curl();

}
