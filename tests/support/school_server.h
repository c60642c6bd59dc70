#pragma once
// The stand-in school server (tests/fixtures/school_server.py) for the tests: started on
// 127.0.0.1 and 127.0.0.2 over HTTP and, when asked, HTTPS with a certificate authority made
// for the run by the openssl command line. Its scripting, its log and its tables are reached
// through its control requests (see the fixture's own description and DEVELOPERS.md).

#include "foundation/json.h"
#include "support/server_process.h"
#include "support/temp_home.h"

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qm::test {

/// A teacher of the stand-in's school, with the password the server knows.
struct StandInTeacher {
    int id;
    const char* login;
    const char* fullName;
    const char* password;
};

/// The stand-in's school code and teachers (as in the fixture).
inline constexpr const char* kStandInSchool = "oakfield";
inline constexpr StandInTeacher kStandInAdmin { 1, "oakfield", "Helen Oak", "Acorn-Admin-1" };
inline constexpr StandInTeacher kStandInTeacher { 2, "jsmith", "Jane Smith", "Blue-Sky-22" };
inline constexpr StandInTeacher kStandInOtherTeacher { 3, "pbrown", "Peter Brown", "Green-Hill-33" };

class SchoolServer {
public:
    SchoolServer() = default;
    ~SchoolServer() { Stop(); }
    SchoolServer(const SchoolServer&) = delete;
    SchoolServer& operator=(const SchoolServer&) = delete;

    /// Starts the server; with `tls`, also over HTTPS (CaFile then names the authority to
    /// trust). False, with the reason in `error`, when it doesn't start within 20 s.
    bool Start(bool tls, std::string& error);
    /// Starts the server with a new school of its own instead (no report set, its
    /// administrator alone: login `code`, signing in with `password`), over HTTP.
    bool StartEmptySchool(const std::string& code, const std::string& password, std::string& error);
    void Stop();

    int HttpPort() const { return httpPort; }
    int HttpsPort() const { return httpsPort; }
    /// "127.0.0.1:port" (or the other address) of the HTTP or HTTPS port: a client's host.
    std::string HostPort(const std::string& address = "127.0.0.1", bool tls = false) const;
    /// "http://127.0.0.1:port" or "https://...": a base address (QM_SERVER).
    std::string BaseAddress(const std::string& address = "127.0.0.1", bool tls = false) const;
    /// The base address of the web API on that port ("https://127.0.0.1:port/v1"): what
    /// QM_WEB_SERVER is set to.
    std::string WebBaseAddress(const std::string& address = "127.0.0.1", bool tls = true) const
    {
        return BaseAddress(address, tls) + "/v1";
    }
    /// The authority that signed the HTTPS certificate (for 127.0.0.1, 127.0.0.2, localhost).
    std::filesystem::path CaFile() const { return folder ? *folder / "ca.pem" : std::filesystem::path(); }

    /// Adds rules: `rules` is the JSON text of a list of rules.
    bool Script(const std::string& rules);
    /// Drops every rule added so far; the school and the log stay as they are.
    bool ClearRules();
    /// Rules, log and school back to how they started.
    bool Reset();
    /// Replaces the school's tables with those of `order` (the JSON text of an object of
    /// tables, with "passwords" for the teachers who sign in) and empties the log.
    bool Load(const std::string& order);
    /// The requests received so far, in order (an array of log entries).
    [[nodiscard]] json::Value Log() const;
    /// The logged requests named `name` (log entries), from position `from` of the log on.
    [[nodiscard]] std::vector<json::Value> Logged(const std::string& name, size_t from = 0) const;
    /// The fields of the logged requests named `name`, from position `from` of the log on.
    [[nodiscard]] std::vector<json::Value> SentFields(const std::string& name, size_t from = 0) const;
    /// The names of the logged requests, from position `from` of the log on.
    [[nodiscard]] std::vector<std::string> LoggedNames(size_t from = 0) const;
    /// Waits until the server has logged at least `count` requests; false after 120 s.
    [[nodiscard]] bool WaitForLogged(size_t count) const;
    /// The school's tables as they are now.
    [[nodiscard]] json::Value Tables() const;
    /// The first record of `table` as it is now whose `field` is `value` and that isn't deleted
    /// (its "deleted_id" is "0"); empty when there is none.
    [[nodiscard]] json::Value LiveRecord(const std::string& table, const std::string& field, const std::string& value) const;
    /// Sets `field` of the school's details record (its "variables", its "banks") to `value`,
    /// the rest of the school as it is, as another administrator's save would; empties the log.
    bool SetDetail(const std::string& field, const std::string& value);
    /// Another administrator changes the first pupil's UPN to `upn`: the pupils' table and its
    /// stamp in the details ("students", set to `stamp`) move on together; empties the log.
    bool ChangeFirstPupilsUpn(const std::string& upn, const std::string& stamp);
    /// Ends every web API session, as when tokens expire: the next call with one meets 401.
    bool ExpireSessions();
    /// Answers every request that a "hold" rule is holding (each logged with "held" set).
    bool Release();
    /// Another teacher saves a section: `order` is the JSON text of the edit.
    bool Edit(const std::string& order);
    /// How saveparagraph checks sections from now on: `order` is the JSON text of
    /// /control/checks ("checksum": "version" or "crc", "conflict": "full" or "text").
    bool SetChecks(const std::string& order);
    /// Sets the school's AI service (/control/ai): "banned", "balances", "allowed_tiers",
    /// "costs"; members not given stay.
    bool SetAi(const std::string& order);
    /// Reads `text` with the server's own JSON reader (Python's json.loads), the independent
    /// check of what the program writes: true with what it read in `value`; false with the
    /// reader's reason in `error` when the text isn't JSON, or when the server didn't answer.
    [[nodiscard]] bool ParseJson(const std::string& text, json::Value& value, std::string& error) const;

private:
    bool Control(const std::string& op, const std::string& body, json::Value* answer) const;

    ServerProcess process;
    int httpPort = 0;
    int httpsPort = 0;
    std::unique_ptr<TempDir> folder; // the certificates
};

}
