/*
 * Fills one shared table of OpenSSL function pointers on demand and records success in an atomic
 * flag, so asking whether it is loaded never starts a load.
 */
#include "platform/ssl_library.h"

#include <atomic>

namespace qm::platform {

namespace {

SslLibrary g_ssl;
std::atomic<bool> g_loaded { false };

}

const SslLibrary* LoadSsl()
{
    // libssl brings libcrypto, whose functions are found through libssl's handle.
    static SharedLibrary library("libssl.so.3");
    bool loaded = library.Load([](const SharedLibrary& lib) {
        bool all = true;
// Take stands left of &&, so one missing name doesn't keep the later ones from being looked up.
#define QM_SSL_TAKE(name) all = lib.Take(g_ssl.name, #name) && all;
        QM_SSL_FUNCTIONS(QM_SSL_TAKE)
#undef QM_SSL_TAKE
        return all;
    });
    if (loaded)
        g_loaded.store(true, std::memory_order_release);
    return loaded ? &g_ssl : nullptr;
}

bool SslLoaded()
{
    return g_loaded.load(std::memory_order_acquire);
}

const SslLibrary& Ssl()
{
    return g_ssl;
}

}
