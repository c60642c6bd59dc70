/*
 * Runs a Python SMTP server as a child process and reads back the records kept in its folder.
 * Start makes a new folder, turns the options into arguments and learns the ports from a line the
 * process prints. Messages and Events read their file afresh at each call, so a later call can
 * return more than an earlier one. Stop leaves the folder in place, so the records can still be
 * read after it.
 */
#include "support/mail_server.h"

#include "foundation/base64.h"
#include "foundation/files.h"
#include "foundation/json.h"
#include "support/run_tool.h"

#include <fstream>
#include <sstream>

namespace qm::test {

namespace {

// One record for each line that parses; blank lines and lines that don't parse are passed over. A
// file that can't be opened gives an empty list, so a caller can't tell it from one without
// records.
std::vector<json::Value> ReadJsonLines(const std::filesystem::path& file)
{
    std::vector<json::Value> records;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        json::Value value;
        if (!line.empty() && json::Parse(line, value))
            records.push_back(std::move(value));
    }
    return records;
}

}

bool MailServer::Start(const MailServerOptions& options, std::string& error)
{
    // An earlier server is stopped before its folder is replaced below; its records are out of
    // reach from then on.
    Stop();
    folder = std::make_unique<TempDir>();
    const std::filesystem::path& dir = folder->Path();
    std::vector<std::string> args { "/usr/bin/python3", std::string(QM_FIXTURES_DIR) + "/smtp_server.py", "--folder",
        dir.string() };
    if (options.tls) {
        std::string log;
        // The names matter: "ca" is what CaFile() finds as ca.pem, and "server" gives the two
        // files passed after --tls. The certificate covers both the address and localhost, so a
        // client may connect by either.
        if (!MakeTestAuthority(dir, "ca", log) || !IssueTestCertificate(dir, "ca", "server", "IP:127.0.0.1,DNS:localhost", 2, log)) {
            error = "the test certificates couldn't be made: " + log;
            return false;
        }
        args.insert(args.end(), { "--tls", (dir / "server.pem").string(), (dir / "server.key").string() });
        if (!options.startTls)
            args.push_back("--no-starttls");
    }
    for (const auto& [user, password] : options.users)
        args.insert(args.end(), { "--user", user + ":" + password });
    for (const std::string& mechanism : options.excludeAuth)
        args.insert(args.end(), { "--exclude-auth", mechanism });
    for (const std::string& address : options.refuse)
        args.insert(args.end(), { "--refuse", address });

    std::string line;
    if (!process.Start(std::move(args), line, error))
        return false;
    // "PORTS 40001 40002" gives plainPort 40001 and tlsPort 40002. A missing second number leaves
    // tlsPort at 0, which is an error only when TLS was asked for.
    std::istringstream words(line);
    std::string tag;
    words >> tag >> plainPort >> tlsPort;
    if (tag != "PORTS" || plainPort <= 0 || (options.tls && tlsPort <= 0)) {
        error = "the mail server didn't start: \"" + line + "\"";
        // Also sets both ports back to 0, so a half-read line leaves no port behind.
        Stop();
        return false;
    }
    return true;
}

void MailServer::Stop()
{
    process.Stop();
    plainPort = tlsPort = 0;
}

std::vector<ReceivedMail> MailServer::Messages() const
{
    std::vector<ReceivedMail> messages;
    if (!folder)
        return messages;
    for (const json::Value& record : ReadJsonLines(folder->Path() / "messages.jsonl")) {
        ReceivedMail mail;
        mail.connection = int(record.GetInt("connection", 0));
        mail.mailFrom = record.Get("mail_from").Text();
        for (const json::Value& to : record.Get("rcpt_tos").items)
            mail.recipients.push_back(to.Text());
        (void)Base64Decode(record.Get("data").Text(), mail.data);
        mail.tls = record.Get("tls").Text() == "true";
        mail.login = record.Get("login").Text();
        mail.ehlo = record.Get("ehlo").Text();
        messages.push_back(std::move(mail));
    }
    return messages;
}

std::vector<MailEvent> MailServer::Events() const
{
    std::vector<MailEvent> events;
    // There is no folder until the first Start.
    if (!folder)
        return events;
    for (const json::Value& record : ReadJsonLines(folder->Path() / "events.jsonl")) {
        MailEvent event;
        event.connection = int(record.GetInt("connection", 0));
        event.command = record.Get("command").Text();
        event.argument = record.Get("argument").Text();
        event.tls = record.Get("tls").Text() == "true";
        events.push_back(std::move(event));
    }
    return events;
}

}
