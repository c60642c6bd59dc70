#pragma once
// libsecret (the desktop keyring's client) and the GLib it brings, loaded by the first keyring
// call rather than with the program: together they are a dozen libraries, which the program
// would otherwise load and bind before its first frame. Without libsecret a keyring call finds
// no Secret Service, as when no keyring runs on the session bus.

#include "platform/shared_library.h"

#include <libsecret/secret.h>

namespace qm::platform {

// Every function of libsecret and GLib the program calls. The GLib ones are found through
// libsecret, which depends on GLib.
#define QM_SECRET_FUNCTIONS(X) \
    X(g_cancellable_cancel) \
    X(g_cancellable_new) \
    X(g_dbus_error_quark) \
    X(g_error_free) \
    X(g_hash_table_insert) \
    X(g_hash_table_new) \
    X(g_hash_table_unref) \
    X(g_io_error_quark) \
    X(g_list_append) \
    X(g_list_find) \
    X(g_list_free) \
    X(g_list_free_full) \
    X(g_object_unref) \
    X(g_str_equal) \
    X(g_str_hash) \
    X(secret_item_get_locked) \
    X(secret_item_get_secret) \
    X(secret_item_load_secret_sync) \
    X(secret_password_clearv_sync) \
    X(secret_password_searchv_sync) \
    X(secret_password_storev_binary_sync) \
    X(secret_retrievable_retrieve_secret_sync) \
    X(secret_service_get_sync) \
    X(secret_service_search_sync) \
    X(secret_service_unlock_sync) \
    X(secret_value_get) \
    X(secret_value_new) \
    X(secret_value_unref)

struct SecretLibrary {
#define QM_SECRET_MEMBER(name) decltype(&::name) name = nullptr;
    QM_SECRET_FUNCTIONS(QM_SECRET_MEMBER)
#undef QM_SECRET_MEMBER
};

/// Loads the library the first time, whichever thread asks first; null when it or one of its
/// functions is missing.
[[nodiscard]] const SecretLibrary* LoadSecret();
/// The loaded library: only once LoadSecret has returned it.
[[nodiscard]] const SecretLibrary& Secret();

}
