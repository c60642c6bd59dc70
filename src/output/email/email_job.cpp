// The e-mail run on its worker thread.
//
//   Start(host, request)                       UI thread
//     busy, counters, results = recipients --> worker: Run(request)
//   Run
//     MakeTransport, own FontLibrary
//     Connect (Stop may break it off)   --> failed: the run's error
//     for each recipient while not stopped:
//       no address            --> "No email address"
//       MakeAttachments       --> failed: that pupil's error, go on
//       SendMessage           --> refused ("The mail server said: ..."): that pupil, go on
//                             \-> any other failure: the run's error, end of the loop
//     QUIT (while the connection stands), Close
//     summary under the lock, finished, busy false, Wake
//
// The log is the dialogue's transcript, copied into the job a piece at a time under the lock
// (never while waiting on the network), with each pupil's result line after its messages.

#include "output/email/email_job.h"

#include "app/host.h"
#include "foundation/files.h"
#include "foundation/hex.h"
#include "output/email/email_address.h"
#include "output/email/random_hex.h"
#include "output/output_job.h"
#include "output/pdf_writer.h"
#include "output/report_picture_sizes.h"
#include "platform/folders.h"
#include "platform/seal.h"

#include <stb/stb_image_write.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <utility>

namespace qm {

namespace {

constexpr const char* kNoAddressText = "No email address";
constexpr const char* kNoPagesText = "The report has no pages.";
constexpr const char* kNoPdfText = "The PDF couldn't be made.";
constexpr const char* kNoPictureText = "A page couldn't be made into a picture.";
constexpr const char* kNoTransportText = "Email isn't available on this computer.";
constexpr const char* kNoThreadText = "The email couldn't start on this computer.";
constexpr std::string_view kRefusalStart = "The mail server said:";

// The pieces of a pupil's e-mail field that aren't addresses, quoted: "a", "b".
std::string QuotedPieces(const std::vector<std::string>& pieces)
{
    std::string text;
    for (const std::string& piece : pieces)
        text += (text.empty() ? "\"" : ", \"") + piece + "\"";
    return text;
}

// What a pupil's row says when the field held something that isn't an address: nothing is
// sent there, which "Sent" or "No email address" alone would hide.
std::string NotAddressesText(const std::vector<std::string>& pieces, bool sent)
{
    const bool one = pieces.size() == 1;
    if (!sent)
        return std::string(one ? "Not an email address: " : "Not email addresses: ") + QuotedPieces(pieces);
    return "Sent, but not to " + QuotedPieces(pieces) + (one ? ": that isn't an email address." : ": those aren't email addresses.");
}

/// 2n lower-case hexadecimal digits from the system's secure random source; empty when it
/// gives none. For the name of a file that nobody else may guess.
std::string SecureHex(int count)
{
    std::string bytes(size_t(count), '\0');
    if (!platform::RandomBytes(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size()))
        return std::string();
    return ToHex(bytes);
}

bool IsRefusal(const std::string& error)
{
    return error.compare(0, kRefusalStart.size(), kRefusalStart) == 0;
}

/// The known-as name (else the forename), a blank and the surname.
std::string KnownAsName(const Pupil& pupil)
{
    return (pupil.knownAs.empty() ? pupil.forename : pupil.knownAs) + " " + pupil.surname;
}

/// The text after `from` of `text`, or nothing when `text` is no longer that long.
std::string Since(const std::string& text, size_t from)
{
    return from < text.size() ? text.substr(from) : std::string();
}

}

// [SECTION] Attachments

std::vector<smtp::Attachment> EmailJob::MakeAttachments(const EmailRequest& request, int pupil,
    render::FontLibrary& fonts, std::string& error)
{
    const OutputRequest& output = request.output;
    const ClassData& data = output.classData;
    // Ten pixels a millimetre for a PDF or full-size pictures; five for the smaller pictures.
    const float scale = request.higherQuality || request.pdf ? 1.0f : 0.5f;
    if (pupil < 0 || pupil >= data.PupilCount()) {
        error = kNoPagesText;
        return {};
    }

    // The report is laid out once; its pages are then rendered and encoded one at a time, so
    // that only one page's bitmap is held at any moment.
    CollectReportPictures(fonts, data, pupil, [&output](std::int32_t id) -> const render::Image* {
        auto found = output.pictures.find(id);
        return found != output.pictures.end() ? found->second.get() : nullptr;
    });
    const page::Document document = LayOutForPrint(output, pupil, fonts);
    const int count = int(document.pages.size());
    if (count == 0) {
        error = kNoPagesText;
        return {};
    }
    Icons icons;
    icons.SetPupil(&output, pupil);
    render::Bitmap bitmap;
    // False for a page that gave no pixels.
    auto renderPage = [&](int index) {
        bitmap = render::Bitmap();
        render::RenderPage(document, document.pages[size_t(index)], scale, fonts, &icons, bitmap);
        return bitmap.width > 0 && bitmap.height > 0
            && bitmap.pixels.size() == size_t(bitmap.width) * size_t(bitmap.height) * 3;
    };
    // Page 0 first: a report whose first page gives nothing has nothing to send.
    if (!renderPage(0)) {
        error = kNoPagesText;
        return {};
    }
    const Pupil& record = data.pupils[size_t(pupil)];

    if (request.pdf) {
        smtp::Attachment attachment;
        attachment.fileName = OutputFileName(output.fileNamePattern, data, output.school, pupil, output.surnameFirst)
            + ".pdf";
        attachment.contentType = "application/pdf";
        // A file of this user's own, in a folder no one else can enter, under a name no one
        // can guess; it is removed whatever happens.
        const std::filesystem::path folder = platform::TempFolder();
        const std::string hex = SecureHex(8);
        if (folder.empty() || hex.empty()) {
            error = kNoPdfText;
            return {};
        }
        const std::filesystem::path path = folder / ("qm-email-" + hex + ".pdf");
        bool made = false;
        {
            PdfWriter writer;
            if (writer.Open(path, KnownAsName(record) + " - " + data.reportSetName, output.producer)) {
                bool ok = true;
                for (int i = 0; i < count && ok; ++i) {
                    // A page that can't be rendered ends the list of pages (page 0 is in hand).
                    if (i > 0 && !renderPage(i))
                        break;
                    ok = writer.AddPageImage(bitmap, float(bitmap.width) / scale / 10.0f,
                        float(bitmap.height) / scale / 10.0f, std::string(), !request.higherQuality);
                }
                bitmap = render::Bitmap();
                made = ok && writer.Finish();
            }
        }
        made = made && ReadFile(path, attachment.data);
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        if (!made) {
            error = kNoPdfText;
            return {};
        }
        std::vector<smtp::Attachment> list;
        list.push_back(std::move(attachment));
        return list;
    }

    std::vector<smtp::Attachment> list;
    for (int i = 0; i < count; ++i) {
        // Page 0 is in hand; a later page that gives no pixels spoils the whole set.
        if (i > 0 && !renderPage(i)) {
            error = kNoPictureText;
            return {};
        }
        smtp::Attachment& attachment = list.emplace_back();
        attachment.fileName = "page" + std::to_string(i + 1) + "of" + std::to_string(count)
            + (request.higherQuality ? ".jpg" : ".png");
        int written = 0;
        if (request.higherQuality) {
            attachment.contentType = "image/jpeg";
            written = stbi_write_jpg_to_func(AppendToText, &attachment.data, bitmap.width, bitmap.height, 3,
                bitmap.pixels.data(), 90);
        } else {
            attachment.contentType = "image/png";
            written = stbi_write_png_to_func(AppendToText, &attachment.data, bitmap.width, bitmap.height, 3,
                bitmap.pixels.data(), bitmap.width * 3);
        }
        if (!written || attachment.data.empty()) {
            error = kNoPictureText;
            return {};
        }
    }
    return list;
}

// [SECTION] The job

EmailJob::~EmailJob()
{
    stop = true;
    {
        // At the program's end nothing waits for the mail server: the message in hand is
        // broken off rather than holding the program open for the server's time-outs.
        std::lock_guard<std::mutex> guard(lock);
        ending = true;
        if (current)
            current->Interrupt();
    }
    if (worker.joinable())
        worker.join();
}

std::thread EmailJob::StartThread(std::function<void()> body)
{
    return std::thread(std::move(body));
}

void EmailJob::Stop()
{
    stop = true;
    std::lock_guard<std::mutex> guard(lock);
    // While the connection opens there is no message in hand to finish.
    if (current && opening)
        current->Interrupt();
}

bool EmailJob::Start(Host* wake, EmailRequest request)
{
    if (busy)
        return false;
    if (worker.joinable())
        worker.join();
    host = wake;
    busy = true;
    stop = false;
    finished = false;
    done = 0;
    total = int(request.recipients.size());
    const bool test = request.test;
    {
        std::lock_guard<std::mutex> guard(lock);
        results = request.recipients;
        log.clear();
        summary.clear();
        current = nullptr;
        opening = false;
    }
    try {
        // Shared so that the thread's body can be copied; the worker moves the request out.
        auto moved = std::make_shared<EmailRequest>(std::move(request));
        worker = StartThread([this, moved] { Run(std::move(*moved)); });
    } catch (const std::system_error&) {
        // No thread: the run ends at once, as a run that couldn't connect ends.
        {
            std::lock_guard<std::mutex> guard(lock);
            summary = (test ? "The test failed: " : "Stopped: ") + std::string(kNoThreadText);
            log = summary + "\n";
        }
        finished = true;
        busy = false;
        if (host)
            host->Wake();
        return false;
    }
    return true;
}

std::vector<EmailRecipient> EmailJob::Results()
{
    std::lock_guard<std::mutex> guard(lock);
    return results;
}

std::string EmailJob::Log()
{
    std::lock_guard<std::mutex> guard(lock);
    return log;
}

std::string EmailJob::Summary()
{
    std::lock_guard<std::mutex> guard(lock);
    return summary;
}

void EmailJob::SetResult(int index, bool sent, const std::string& text)
{
    std::lock_guard<std::mutex> guard(lock);
    if (index < 0 || size_t(index) >= results.size())
        return;
    EmailRecipient& recipient = results[size_t(index)];
    recipient.result = text;
    recipient.sent = sent;
    recipient.done = true;
    log += (recipient.pupil < 0 ? std::string("Test email") : recipient.name) + ": " + text + "\n";
}

void EmailJob::AppendLog(const std::string& text)
{
    if (text.empty())
        return;
    std::lock_guard<std::mutex> guard(lock);
    log += text;
}

void EmailJob::SetTransport(smtp::Transport* transport, bool isOpening)
{
    std::lock_guard<std::mutex> guard(lock);
    current = transport;
    opening = isOpening;
    // A stop asked for before the transport was known still breaks the opening off.
    if (transport && (ending || (isOpening && stop)))
        transport->Interrupt();
}

void EmailJob::Run(EmailRequest request)
{
    std::string runError;       // what ended the run early; empty when nothing did
    bool connectionBroke = false; // the conversation can't go on (lost, timed out, stopped)
    int sent = 0;
    int failed = 0;

    std::unique_ptr<smtp::Transport> transport = smtp::MakeTransport();
    if (!transport) {
        runError = kNoTransportText;
    } else {
        // 2. Fonts of this run only: never the UI thread's page fonts.
        render::FontLibrary fonts;
        smtp::Dialogue dialogue;
        dialogue.transport = transport.get();
        size_t logged = 0; // the part of the transcript already in the log

        // 3. Opening. The EHLO name is left to the dialogue: the computer's own, never the
        // school's domain, which a server checking names would take for a forgery.
        SetTransport(transport.get(), true);
        std::string error;
        const bool connected = smtp::Connect(dialogue, request.smtp, std::string_view(), error);
        SetTransport(transport.get(), false);
        AppendLog(dialogue.transcript);
        logged = dialogue.transcript.size();
        if (!connected) {
            connectionBroke = true;
            // Stopped while opening: the run ends as any stopped run does.
            if (!(stop && error == smtp::kTransportStoppedText))
                runError = error;
        }

        // 4. The messages.
        for (size_t index = 0; connected && index < request.recipients.size(); ++index) {
            if (stop)
                break;
            const EmailRecipient& recipient = request.recipients[index];
            if (recipient.addresses.empty()) {
                SetResult(int(index), false,
                    recipient.notAddresses.empty() ? std::string(kNoAddressText) : NotAddressesText(recipient.notAddresses, false));
                ++done;
                continue;
            }
            smtp::Message message;
            message.from = request.from;
            message.recipients = recipient.addresses;
            message.subject = FillMailFields(request.subject, recipient.fields);
            message.body = FillMailFields(request.message, recipient.fields);
            if (!request.test) {
                std::string attachmentError;
                message.attachments = MakeAttachments(request, recipient.pupil, fonts, attachmentError);
                if (message.attachments.empty()) {
                    SetResult(int(index), false, attachmentError);
                    ++failed;
                    ++done;
                    continue;
                }
            }
            const std::string messageId = RandomHex(16) + "@" + MailDomain(request.from);
            const std::string boundary = "qm-" + RandomHex(12);
            const std::string date = smtp::DateText(std::time(nullptr));
            std::string sendError;
            const bool accepted = dialogue.SendMessage(message, date, boundary, messageId, sendError);
            const std::string said = Since(dialogue.transcript, logged);
            AppendLog(said);
            logged = dialogue.transcript.size();
            // The message itself is large; it has gone: only the bitmaps' bytes were held.
            message.attachments.clear();
            if (accepted) {
                if (request.test)
                    SetResult(int(index), true, "Sent (with nothing attached)");
                else if (!recipient.notAddresses.empty())
                    SetResult(int(index), true, NotAddressesText(recipient.notAddresses, true));
                else
                    SetResult(int(index), true, "Sent");
                ++sent;
                ++done;
                continue;
            }
            ++failed;
            if (IsRefusal(sendError)) {
                // The server refused this message only; the connection goes on.
                SetResult(int(index), false, sendError);
                ++done;
                continue;
            }
            // The connection broke. When the message had gone out whole and only the server's
            // answer was lost, it may well have arrived: say so, so that it isn't sent twice
            // without a look.
            const bool handedOver = said.find("C: (the message: ") != std::string::npos;
            SetResult(int(index), false,
                handedOver ? sendError + " The email may have arrived all the same: check before sending it again."
                           : sendError);
            ++done;
            runError = sendError;
            connectionBroke = true;
            break;
        }

        // 5.-6. Goodbye while the connection stands, then close. After a broken connection
        // there is no one to say it to: a QUIT would only wait out the server's time-out.
        const size_t beforeQuit = dialogue.transcript.size();
        if (dialogue.connected && !connectionBroke) {
            std::string ignored;
            (void)dialogue.Expect("QUIT", 221, ignored);
        }
        transport->Close();
        AppendLog(Since(dialogue.transcript, beforeQuit));
        SetTransport(nullptr, false);
    }

    // 8. The summary.
    std::string text;
    auto emails = [](int n) { return std::to_string(n) + (n == 1 ? " email" : " emails"); };
    if (request.test) {
        if (!runError.empty()) {
            text = "The test failed: " + runError;
        } else if (failed > 0) {
            std::lock_guard<std::mutex> guard(lock);
            text = "The test failed: " + (results.empty() ? std::string() : results.front().result);
        } else if (sent == 0) {
            // Stopped before the test went: nothing was sent and nothing failed.
            text = "The test failed: it was stopped.";
        } else {
            text = "The test email was sent to " + smtp::AddressOf(request.from) + ": check it arrived.";
        }
    } else if (!runError.empty()) {
        text = "Stopped: " + runError;
        if (sent > 0)
            text += " (" + std::to_string(sent) + " sent before it stopped.)";
    } else if (stop) {
        text = "Stopped after " + emails(sent) + ".";
    } else {
        text = emails(sent) + " sent";
        text += failed > 0 ? ", " + std::to_string(failed) + " not sent (see the list)." : ".";
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        summary = text;
        log += text + "\n";
    }
    finished = true;
    busy = false;
    if (host)
        host->Wake();
}

}
