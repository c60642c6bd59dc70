#pragma once
// The printing system's library (CUPS), loaded when printing first needs it (the print
// dialog's list of printers, a print job) rather than when the program starts. Without it
// the print dialog finds no printing system and a job can't start, as when CUPS isn't running.

#include "platform/shared_library.h"

#include <cups/cups.h>
#include <cups/raster.h>

namespace qm::platform {

// Every function of the library the program calls.
#define QM_CUPS_FUNCTIONS(X) \
    X(cupsAddIntegerOption) \
    X(cupsAddOption) \
    X(cupsCancelDestJob) \
    X(cupsConnectDest) \
    X(cupsCopyDestInfo) \
    X(cupsCreateDestJob) \
    X(cupsDoRequest) \
    X(cupsFindDestSupported) \
    X(cupsFinishDestDocument) \
    X(cupsFreeDestInfo) \
    X(cupsFreeDests) \
    X(cupsFreeOptions) \
    X(cupsGetDestMediaDefault) \
    X(cupsGetDestWithURI) \
    X(cupsGetDests2) \
    X(cupsGetNamedDest) \
    X(cupsGetOption) \
    X(cupsLastError) \
    X(cupsRasterClose) \
    X(cupsRasterInitPWGHeader) \
    X(cupsRasterOpenIO) \
    X(cupsRasterWriteHeader2) \
    X(cupsRasterWritePixels) \
    X(cupsStartDestDocument) \
    X(cupsUser) \
    X(cupsWriteRequestData) \
    X(httpClose) \
    X(ippAddString) \
    X(ippAddStrings) \
    X(ippDelete) \
    X(ippFindAttribute) \
    X(ippGetBoolean) \
    X(ippGetCollection) \
    X(ippGetCount) \
    X(ippGetInteger) \
    X(ippGetRange) \
    X(ippGetResolution) \
    X(ippGetStatusCode) \
    X(ippGetString) \
    X(ippGetValueTag) \
    X(ippNewRequest)

struct CupsLibrary {
#define QM_CUPS_MEMBER(name) decltype(&::name) name = nullptr;
    QM_CUPS_FUNCTIONS(QM_CUPS_MEMBER)
#undef QM_CUPS_MEMBER
};

/// Loads the library the first time; null when it or one of its functions is missing.
[[nodiscard]] const CupsLibrary* LoadCups();
/// The loaded library: only once LoadCups has returned it.
[[nodiscard]] const CupsLibrary& Cups();

}
