#pragma once
// Sending the pupils' reports by e-mail on a worker thread: for every pupil of a request the
// report is rendered into attachments (one PDF, or a picture of each page), the subject and
// message are filled in for that pupil, and one message goes to the addresses of the pupil's
// record, all through one conversation with the school's mail server; or the one test message
// of the e-mail window. The window reads the counters every frame, may ask the run to stop,
// and copies the per-pupil results, the log of the conversation and the run's summary under
// the job's lock. No ImGui, no qm::App: the worker reads only its request and its own fonts.

#include "output/email/email_message.h"
#include "output/email/mail_fields.h"
#include "output/email/mail_transport.h"
#include "output/email/smtp_dialogue.h"
#include "output/output_request.h"
#include "page/font_library.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qm {

class Host;

/// One pupil to write to, or the test.
struct EmailRecipient {
    int pupil = -1;                     // position in the open class (and the request's copy
                                        //   of it); -1 for the test
    std::string upn;
    std::string name;                   // "Surname, Forename" (the known-as name when set);
                                        //   "Test" for the test
    std::vector<std::string> addresses; // the valid addresses of the pupil's record, in order
    std::vector<std::string> notAddresses; // the other pieces of the record's field, as they
                                        //   may be shown: nothing is sent to them, and the
                                        //   result says so
    MailFields fields;
    std::string result;                 // "Sent", "No email address", an error text...; empty
                                        //   until done
    bool sent = false;                  // the mail server accepted the message
    bool done = false;                  // the pupil has been handled
};

/// Everything one run needs, made on the UI thread and moved into the worker.
struct EmailRequest {
    EmailRequest() = default;
    EmailRequest(EmailRequest&&) noexcept = default;
    EmailRequest& operator=(EmailRequest&&) noexcept = default;
    EmailRequest(const EmailRequest&) = delete;
    EmailRequest& operator=(const EmailRequest&) = delete;

    OutputRequest output;               // the class, school and pictures, as for everyone listed
    smtp::Settings smtp;                // server, port, encryption, user name, password
    std::string from;
    std::string subject;                // templates with merge fields
    std::string message;
    bool higherQuality = false;
    bool pdf = false;                   // attach one PDF; false: a picture of each page
    bool test = false;                  // the window's test message, with nothing attached
    std::vector<EmailRecipient> recipients; // in the order of the pupils list
};

/// The e-mail run of the program; one run at a time.
class EmailJob {
public:
    EmailJob() = default;
    /// Asks a run to stop, breaks off any wait on the mail server, and waits for the worker.
    virtual ~EmailJob();
    EmailJob(const EmailJob&) = delete;
    EmailJob& operator=(const EmailJob&) = delete;

    /// Starts a run of `request` that wakes `host` when it has ended. UI thread. False (the
    /// request dropped) while a run is busy, and when its thread can't be started: that run
    /// ends at once with its summary, and the job is ready for the next.
    bool Start(Host* host, EmailRequest request);

    /// The window's Stop: the message in hand is finished, then the run says goodbye to the
    /// mail server and ends. While the run is still opening its connection (nothing is in hand
    /// yet), a wait on the server is broken off at once. Any thread.
    void Stop();

    std::atomic<bool> busy { false };     // from Start until the run has ended
    std::atomic<bool> stop { false };     // a request to stop, seen before each pupil
    std::atomic<bool> finished { false }; // a run has ended; the window clears it
    std::atomic<int> done { 0 };          // recipients handled so far
    std::atomic<int> total { 0 };         // recipients of the run

    // Copies taken under the job's lock.
    [[nodiscard]] std::vector<EmailRecipient> Results();
    [[nodiscard]] std::string Log();
    [[nodiscard]] std::string Summary();

    /// The attachments of pupil `pupil`'s report: one PDF, or a picture of each page; empty,
    /// with `error` set, when they can't be made. The PDF passes through a file of its own in
    /// this user's private temporary folder, removed before this returns. Any thread.
    [[nodiscard]] static std::vector<smtp::Attachment> MakeAttachments(const EmailRequest& request, int pupil,
        render::FontLibrary& fonts, std::string& error);

protected:
    /// Starts the worker thread on `body`; throws std::system_error when it can't.
    virtual std::thread StartThread(std::function<void()> body);

private:
    void Run(EmailRequest request);
    /// Records recipient `index`'s outcome and its line in the log.
    void SetResult(int index, bool sent, const std::string& text);
    void AppendLog(const std::string& text);
    /// Says which transport the run talks through (null: none) and whether it is opening the
    /// connection, when Stop may break off its waits; breaks them off at once when the job is
    /// being destroyed.
    void SetTransport(smtp::Transport* transport, bool opening);

    std::thread worker;
    std::mutex lock;                      // guards the five members below
    std::vector<EmailRecipient> results;
    std::string log;
    std::string summary;
    smtp::Transport* current = nullptr;   // the run's transport while it has one
    bool opening = false;                 // it is opening the connection: Stop breaks it off
    bool ending = false;                  // the destructor asked: every wait is broken off
    Host* host = nullptr;
};

}
