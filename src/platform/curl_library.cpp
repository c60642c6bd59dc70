/*
 * Looks up libcurl's functions into one table, which LoadCurl and Curl both hand out.
 */
#include "platform/curl_library.h"

namespace qm::platform {

namespace {

CurlLibrary g_curl;

}

const CurlLibrary* LoadCurl()
{
    static SharedLibrary library("libcurl.so.4");
    bool loaded = library.Load([](const SharedLibrary& lib) {
        bool all = true;
// Take stands before `all`, so one missing function doesn't stop the later lookups.
#define QM_CURL_TAKE(name) all = lib.Take(g_curl.name, #name) && all;
        QM_CURL_FUNCTIONS(QM_CURL_TAKE)
#undef QM_CURL_TAKE
        return all;
    });
    return loaded ? &g_curl : nullptr;
}

const CurlLibrary& Curl()
{
    return g_curl;
}

}
