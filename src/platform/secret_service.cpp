// The Secret Service through libsecret's synchronous calls, each one bounded by a GCancellable
// that a small watchdog thread cancels when the time runs out. libsecret's synchronous calls
// run a private main loop on the calling thread, so a GLib timeout on another context would
// never fire; cancelling from another thread is what g_cancellable_cancel is made for.
//
// All calls are serialised under one lock: they are rare (the sealing key is looked up once
// per run, credentials when a service key is used). Each runs on a thread of its own that the
// caller gives up on when it doesn't return after being cancelled (BoundedCall), so no caller
// waits for ever.
//
// libsecret is loaded by the first call that gets as far as the bus (platform/secret_library.h);
// without it every call answers NoService.

#include "platform/secret_service.h"

#include "platform/secret_library.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace qm::platform::keyring {

namespace {

std::mutex g_callMutex;
std::atomic<int> g_timeoutMs { 4000 };
std::atomic<int> g_unlockTimeoutMs { 120000 };

const SecretSchema* Schema()
{
    static const SecretSchema schema = {
        kSchemaName,
        SECRET_SCHEMA_NONE,
        {
            { "kind", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { "target", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { "user", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { "key-id", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING },
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr
    };
    return &schema;
}

// The cancellable of the call under way, for CancelCall; calls are serialised, so there is at
// most one.
std::mutex g_currentMutex;
GCancellable* g_current = nullptr;

// A GCancellable that is cancelled when the call it guards takes longer than `timeoutMs`.
class Deadline {
public:
    explicit Deadline(int timeoutMs = 0)
        : m_cancellable(Secret().g_cancellable_new())
    {
        int limit = timeoutMs > 0 ? timeoutMs : g_timeoutMs.load();
        {
            std::lock_guard lock(g_currentMutex);
            g_current = m_cancellable;
        }
        m_thread = std::thread([this, limit] {
            std::unique_lock lock(m_mutex);
            if (!m_done.wait_for(lock, std::chrono::milliseconds(limit), [this] { return m_finished; }))
                Secret().g_cancellable_cancel(m_cancellable);
        });
    }
    ~Deadline()
    {
        {
            std::lock_guard lock(g_currentMutex);
            if (g_current == m_cancellable)
                g_current = nullptr;
        }
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_one();
        m_thread.join();
        Secret().g_object_unref(m_cancellable);
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    GCancellable* Cancellable() const { return m_cancellable; }

private:
    GCancellable* m_cancellable;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

// Runs one call's libsecret work on a thread of its own and waits for it. The work bounds its
// own steps with Deadlines; should it still not return `limitMs` after it started (libsecret
// waits for a prompt that was dismissed to say it is done, and a keyring without a prompter
// may never say so), the caller gives up with Failed and the thread is left to end by itself,
// with its own copy of everything it uses. The caller holds g_callMutex meanwhile, so calls
// stay one at a time without a call that never returns holding up the next ones.
template<typename Result>
class BoundedCall {
public:
    using Work = std::function<Status(Result&)>;

    /// `givenUp` (may be empty) says what a call that was given up on answers; Failed otherwise.
    static Status Run(int limitMs, Work work, Result& result, std::function<Status()> givenUp = {})
    {
        auto state = std::make_shared<BoundedCall>();
        std::thread thread([state, work = std::move(work)] {
            Result local {};
            Status status = work(local);
            std::lock_guard lock(state->m_mutex);
            state->m_status = status;
            state->m_result = std::move(local);
            state->m_done = true;
            state->m_changed.notify_all();
        });
        std::unique_lock lock(state->m_mutex);
        if (!state->m_changed.wait_for(lock, std::chrono::milliseconds(limitMs), [&] { return state->m_done; })) {
            lock.unlock();
            thread.detach();
            return givenUp ? givenUp() : Status::Failed;
        }
        lock.unlock();
        thread.join();
        result = std::move(state->m_result);
        return state->m_status;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_done = false;
    Status m_status = Status::Failed;
    Result m_result {};
};

// Time past a call's own limits before it is given up on.
constexpr int kGraceMs = 2000;

struct Nothing { };

void WipeSecrets(std::vector<std::string>& secrets)
{
    for (auto& secret : secrets)
        std::fill(secret.begin(), secret.end(), '\0');
    secrets.clear();
}

// Attribute tables borrow the strings of `attributes`, which outlive every call.
GHashTable* MakeAttributes(const Attributes& attributes)
{
    GHashTable* table = Secret().g_hash_table_new(Secret().g_str_hash, Secret().g_str_equal);
    for (const auto& [name, value] : attributes)
        Secret().g_hash_table_insert(table, (gpointer)name.c_str(), (gpointer)value.c_str());
    return table;
}

Status StatusOf(GError* error)
{
    if (!error)
        return Status::Answered;
    // No peer owns or can start org.freedesktop.secrets, or there is no bus to ask at all.
    bool noService = (error->domain == Secret().g_dbus_error_quark()
                         && (error->code == G_DBUS_ERROR_SERVICE_UNKNOWN || error->code == G_DBUS_ERROR_NAME_HAS_NO_OWNER
                             || error->code == G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND || error->code == G_DBUS_ERROR_FILE_NOT_FOUND))
        || (error->domain == Secret().g_io_error_quark() && error->code != G_IO_ERROR_CANCELLED && error->code != G_IO_ERROR_TIMED_OUT);
    Secret().g_error_free(error);
    return noService ? Status::NoService : Status::Failed;
}

}

int CallTimeoutMs()
{
    return g_timeoutMs.load();
}

void SetCallTimeoutMs(int milliseconds)
{
    g_timeoutMs.store(milliseconds);
}

int UnlockTimeoutMs()
{
    return g_unlockTimeoutMs.load();
}

void SetUnlockTimeoutMs(int milliseconds)
{
    g_unlockTimeoutMs.store(milliseconds);
}

bool SessionBusPresent()
{
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && address[0])
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    return runtime && runtime[0] == '/' && std::filesystem::exists(std::filesystem::path(runtime) / "bus", ec);
}

Status Find(const Attributes& attributes, std::vector<std::string>& secrets)
{
    secrets.clear();
    if (!SessionBusPresent() || !LoadSecret())
        return Status::NoService;
    std::lock_guard lock(g_callMutex);
    int limit = g_timeoutMs.load();
    return BoundedCall<std::vector<std::string>>::Run(limit + kGraceMs, [attributes, limit](std::vector<std::string>& found) {
        Deadline deadline(limit);
        GHashTable* table = MakeAttributes(attributes);
        GError* error = nullptr;
        auto flags = (SecretSearchFlags)(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS);
        GList* items = Secret().secret_password_searchv_sync(Schema(), table, flags, deadline.Cancellable(), &error);
        Secret().g_hash_table_unref(table);
        Status status = StatusOf(error);
        for (GList* item = items; item; item = item->next) {
            if (status != Status::Answered)
                break;
            GError* itemError = nullptr;
            SecretValue* value = Secret().secret_retrievable_retrieve_secret_sync(
                (SecretRetrievable*)item->data, deadline.Cancellable(), &itemError);
            if (value) {
                gsize length = 0;
                const gchar* bytes = Secret().secret_value_get(value, &length);
                found.emplace_back(bytes, length);
                Secret().secret_value_unref(value);
            }
            // A locked item whose secret couldn't be had says as much; leave the others.
            if (itemError)
                status = StatusOf(itemError);
        }
        Secret().g_list_free_full(items, Secret().g_object_unref);
        if (status != Status::Answered)
            WipeSecrets(found);
        return status;
    }, secrets);
}

Status FindUnlocking(const Attributes& attributes, std::vector<std::string>& secrets, int unlockTimeoutMs)
{
    secrets.clear();
    if (!SessionBusPresent() || !LoadSecret())
        return Status::NoService;
    std::lock_guard lock(g_callMutex);
    int limit = g_timeoutMs.load();
    int total = 2 * limit + unlockTimeoutMs + kGraceMs;
    // Given up on while it waited for the unlock, the keyring stays locked as far as we know.
    auto unlocking = std::make_shared<std::atomic<bool>>(false);
    return BoundedCall<std::vector<std::string>>::Run(total, [attributes, limit, unlockTimeoutMs, unlocking](std::vector<std::string>& secrets) {
        // 1. Search, unlocking nothing: a locked item is found as locked, not missed.
        SecretService* service = nullptr;
        GList* items = nullptr;
        Status status = Status::Answered;
        {
            Deadline deadline(limit);
            GError* error = nullptr;
            service = Secret().secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, deadline.Cancellable(), &error);
            if (service) {
                GHashTable* table = MakeAttributes(attributes);
                items = Secret().secret_service_search_sync(service, Schema(), table, SECRET_SEARCH_ALL, deadline.Cancellable(), &error);
                Secret().g_hash_table_unref(table);
            }
            status = StatusOf(error);
        }

        // 2. Only locked items are unlocked; this is where the desktop may prompt.
        GList* locked = nullptr;
        for (GList* item = items; item && status == Status::Answered; item = item->next) {
            if (Secret().secret_item_get_locked((SecretItem*)item->data))
                locked = Secret().g_list_append(locked, item->data);
        }
        if (locked) {
            unlocking->store(true);
            Deadline deadline(unlockTimeoutMs);
            GError* error = nullptr;
            GList* unlocked = nullptr;
            (void)Secret().secret_service_unlock_sync(service, locked, deadline.Cancellable(), &unlocked, &error);
            if (error)
                Secret().g_error_free(error);
            // An item left locked (the unlock refused, dismissed, or not answered in time) makes the
            // answer "locked": its secret may be the one asked for.
            for (GList* item = locked; item; item = item->next) {
                if (!Secret().g_list_find(unlocked, item->data))
                    status = Status::Locked;
            }
            Secret().g_list_free_full(unlocked, Secret().g_object_unref);
            Secret().g_list_free(locked);
        }

        // 3. The secrets.
        if (status == Status::Answered) {
            Deadline deadline(limit);
            for (GList* item = items; item && status == Status::Answered; item = item->next) {
                auto* secretItem = (SecretItem*)item->data;
                GError* error = nullptr;
                if (!Secret().secret_item_load_secret_sync(secretItem, deadline.Cancellable(), &error)) {
                    status = error ? StatusOf(error) : Status::Failed;
                    break;
                }
                if (SecretValue* value = Secret().secret_item_get_secret(secretItem)) {
                    gsize length = 0;
                    const gchar* bytes = Secret().secret_value_get(value, &length);
                    secrets.emplace_back(bytes, length);
                    Secret().secret_value_unref(value);
                }
            }
        }
        Secret().g_list_free_full(items, Secret().g_object_unref);
        if (service)
            Secret().g_object_unref(service);
        if (status != Status::Answered)
            WipeSecrets(secrets);
        return status;
    }, secrets, [unlocking] { return unlocking->load() ? Status::Locked : Status::Failed; });
}

Status Store(const Attributes& attributes, const std::string& label, std::string_view secret, int timeoutMs)
{
    if (!SessionBusPresent() || !LoadSecret())
        return Status::NoService;
    std::lock_guard lock(g_callMutex);
    int limit = timeoutMs > 0 ? timeoutMs : g_timeoutMs.load();
    struct Copy {
        std::string text;
        ~Copy() { std::fill(text.begin(), text.end(), '\0'); }
    };
    auto copy = std::make_shared<Copy>();
    copy->text.assign(secret);
    Nothing nothing;
    return BoundedCall<Nothing>::Run(limit + kGraceMs, [attributes, label, copy, limit](Nothing&) {
        Deadline deadline(limit);
        GHashTable* table = MakeAttributes(attributes);
        SecretValue* value = Secret().secret_value_new(copy->text.data(), (gssize)copy->text.size(), "application/octet-stream");
        GError* error = nullptr;
        gboolean stored = Secret().secret_password_storev_binary_sync(
            Schema(), table, SECRET_COLLECTION_DEFAULT, label.c_str(), value, deadline.Cancellable(), &error);
        Secret().secret_value_unref(value);
        Secret().g_hash_table_unref(table);
        Status status = StatusOf(error);
        return status == Status::Answered && !stored ? Status::Failed : status;
    }, nothing);
}

Status Remove(const Attributes& attributes)
{
    if (!SessionBusPresent() || !LoadSecret())
        return Status::NoService;
    std::lock_guard lock(g_callMutex);
    int limit = g_timeoutMs.load();
    Nothing nothing;
    return BoundedCall<Nothing>::Run(limit + kGraceMs, [attributes, limit](Nothing&) {
        Deadline deadline(limit);
        GHashTable* table = MakeAttributes(attributes);
        GError* error = nullptr;
        Secret().secret_password_clearv_sync(Schema(), table, deadline.Cancellable(), &error);
        Secret().g_hash_table_unref(table);
        return StatusOf(error);
    }, nothing);
}

void CancelCall()
{
    std::lock_guard lock(g_currentMutex);
    if (g_current)
        Secret().g_cancellable_cancel(g_current);
}

}
