/*
 * Resolves libsecret and GLib functions into one shared table on the first LoadSecret; Secret
 * returns that table without checking it was filled.
 */
#include "platform/secret_library.h"

namespace qm::platform {

namespace {

SecretLibrary g_secret;

}

const SecretLibrary* LoadSecret()
{
    static SharedLibrary library("libsecret-1.so.0");
    bool loaded = library.Load([](const SharedLibrary& lib) {
        bool all = true;
// Take stands before "&& all" so that one missing function doesn't stop the rest being looked up.
#define QM_SECRET_TAKE(name) all = lib.Take(g_secret.name, #name) && all;
        QM_SECRET_FUNCTIONS(QM_SECRET_TAKE)
#undef QM_SECRET_TAKE
        return all;
    });
    return loaded ? &g_secret : nullptr;
}

const SecretLibrary& Secret()
{
    return g_secret;
}

}
