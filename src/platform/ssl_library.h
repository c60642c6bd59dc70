#pragma once
// OpenSSL's libssl and libcrypto, loaded by the first use of TLS or of sealing rather than with
// the program: the two are the largest part of what the loader binds before the first frame,
// which uses neither. Without them, TLS fails as a connection that can't be made and sealing
// as a key that can't be reached.

#include "platform/shared_library.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

namespace qm::platform {

// Every function of the two libraries the program calls (OpenSSL's macros expand to these).
#define QM_SSL_FUNCTIONS(X) \
    X(BIO_clear_flags) \
    X(BIO_free) \
    X(BIO_get_data) \
    X(BIO_get_new_index) \
    X(BIO_meth_new) \
    X(BIO_meth_set_create) \
    X(BIO_meth_set_ctrl) \
    X(BIO_meth_set_read) \
    X(BIO_meth_set_write) \
    X(BIO_new) \
    X(BIO_set_data) \
    X(BIO_set_flags) \
    X(BIO_set_init) \
    X(ERR_clear_error) \
    X(ERR_peek_last_error) \
    X(EVP_CIPHER_CTX_ctrl) \
    X(EVP_CIPHER_CTX_free) \
    X(EVP_CIPHER_CTX_new) \
    X(EVP_DecryptFinal_ex) \
    X(EVP_DecryptInit_ex) \
    X(EVP_DecryptUpdate) \
    X(EVP_EncryptFinal_ex) \
    X(EVP_EncryptInit_ex) \
    X(EVP_EncryptUpdate) \
    X(EVP_aes_256_gcm) \
    X(SSL_CTX_ctrl) \
    X(SSL_CTX_free) \
    X(SSL_CTX_get_cert_store) \
    X(SSL_CTX_new) \
    X(SSL_CTX_set_client_cert_cb) \
    X(SSL_CTX_set_default_verify_paths) \
    X(SSL_CTX_set_options) \
    X(SSL_CTX_set_verify) \
    X(SSL_connect) \
    X(SSL_ctrl) \
    X(SSL_free) \
    X(SSL_get0_param) \
    X(SSL_get_error) \
    X(SSL_get_ex_data) \
    X(SSL_get_verify_result) \
    X(SSL_new) \
    X(SSL_read) \
    X(SSL_set1_host) \
    X(SSL_set_bio) \
    X(SSL_set_ex_data) \
    X(SSL_set_hostflags) \
    X(SSL_shutdown) \
    X(SSL_write) \
    X(TLS_client_method) \
    X(X509_STORE_load_file) \
    X(X509_VERIFY_PARAM_set1_ip_asc)

struct SslLibrary {
#define QM_SSL_MEMBER(name) decltype(&::name) name = nullptr;
    QM_SSL_FUNCTIONS(QM_SSL_MEMBER)
#undef QM_SSL_MEMBER
};

/// Loads the libraries the first time, whichever thread asks; null when they or one of their
/// functions are missing.
[[nodiscard]] const SslLibrary* LoadSsl();
/// True once LoadSsl has loaded them; never loads them.
[[nodiscard]] bool SslLoaded();
/// The loaded libraries: only once LoadSsl has returned them.
[[nodiscard]] const SslLibrary& Ssl();

}
