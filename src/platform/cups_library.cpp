/*
 * Looks up the CUPS functions by name into one shared table, which Cups() then hands out
 * unchecked.
 */
#include "platform/cups_library.h"

namespace qm::platform {

namespace {

CupsLibrary g_cups;

}

const CupsLibrary* LoadCups()
{
    static SharedLibrary library("libcups.so.2");
    bool loaded = library.Load([](const SharedLibrary& lib) {
        bool all = true;
#define QM_CUPS_TAKE(name) all = lib.Take(g_cups.name, #name) && all;
        QM_CUPS_FUNCTIONS(QM_CUPS_TAKE)
#undef QM_CUPS_TAKE
        return all;
    });
    // On null, g_cups may still be partly filled.
    return loaded ? &g_cups : nullptr;
}

const CupsLibrary& Cups()
{
    return g_cups;
}

}
