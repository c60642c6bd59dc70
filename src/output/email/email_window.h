#pragma once
// The state of the "E-Mail Documents" window, one set for the whole run of the program: the
// school's mail settings being edited, the password (held in memory only, never written
// anywhere), whom to send to, and the outcome of the last run. The window itself and its
// operations are qm::App's (output/email/email_window.cpp, output/email/email_start.cpp).

#include "output/email/email_job.h"
#include "output/email/email_settings.h"

#include <string>
#include <vector>

namespace qm {

struct EmailWindowState {
    bool open = false;
    bool everyoneListed = true;          // false: the selected pupils
    bool resultsView = false;            // the list shows the last run's results
    bool lastRunTest = false;            // the last run started was the test
    EmailSettings settings;              // all the settings but the password
    std::string password;                // typed in the window; kept until the program ends
    std::string messageLine;             // the last summary, or why a run didn't start
    std::string log;                     // the log of the last run
    std::vector<EmailRecipient> results; // the recipients of the last run with their results
};

/// The names joined as a sentence: "A", "A and B", "A, B and C".
[[nodiscard]] std::string JoinTeacherNames(const std::vector<std::string>& names);

}
