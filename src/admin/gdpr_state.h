#pragma once
// The state of the GDPR information window and of the export it runs (admin/gdpr_window.cpp,
// admin/gdpr_export.cpp): one member of qm::App, touched on the UI thread only.

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace qm {

struct GdprState {
    bool open = false;            // the window is shown
    bool intro = false;           // it opened at sign-in because no contact was given
    bool busy = false;            // a contact or forget request is outstanding
    bool exporting = false;       // an export runs
    bool fullDownload = false;    // the running export fetches from the server, not the copy
    bool forgetAsked = false;     // the forget confirmation is to open
    bool forgetConfirmed = false; // its check box
    std::string contactName;
    std::string contactPosition;
    std::string forgetName;
    std::string forgetPosition;
    std::string message;          // the result line at the foot of the window
    std::string exportPath;       // the file being written
    std::vector<std::string> log; // the lines of the window's log box
    std::deque<std::string> pending; // a full download's requests still to send, first first
    std::vector<std::pair<std::string, std::string>> files; // the collected entries, in order
    std::int32_t failures = 0;    // requests of this export that failed
    // Not the window's own: which export a reply belongs to, so that a reply that comes back
    // after the state was reset (a sign-out) changes nothing.
    std::uint64_t exportRun = 0;
};

}
