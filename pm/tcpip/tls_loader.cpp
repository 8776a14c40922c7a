// The TLS library is loaded on first use, not at the program's start: mail is off by default, and
// a loaded and relocated OpenSSL costs well over a megabyte of resident memory. The functions
// the TLS code of tcpip.cpp calls are defined here with OpenSSL's own declarations; each finds
// the library's function on its first call and forwards to it. When the library cannot be
// loaded they fail as OpenSSL does when it runs out of memory (null contexts, error results),
// so a TLS mail check fails like any other.
#include <dlfcn.h>

#include <openssl/err.h>
#include <openssl/opensslv.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <mutex>

namespace {

#define TARVEX_STR2(x) #x
#define TARVEX_STR(x) TARVEX_STR2(x)

void* library() {
    static void* handle = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        // The library of the OpenSSL the program was built with; its crypto part comes with it.
        handle = dlopen("libssl.so." TARVEX_STR(OPENSSL_SHLIB_VERSION), RTLD_NOW | RTLD_LOCAL);
    });
    return handle;
}

template <class F>
F real(const char* name) {
    void* h = library();
    return h ? reinterpret_cast<F>(dlsym(h, name)) : nullptr;
}

// The forwarding of one function: found once, then called; `fallback` when it is missing.
#define TARVEX_FORWARD(ret, name, params, args, fallback)                        \
    extern "C" ret name params {                                                 \
        static const auto fn = real<ret(*) params>(#name);                       \
        if (!fn) return fallback;                                                \
        return fn args;                                                          \
    }

#define TARVEX_FORWARD_VOID(name, params, args)                                  \
    extern "C" void name params {                                                \
        static const auto fn = real<void(*) params>(#name);                      \
        if (fn) fn args;                                                         \
    }

}  // namespace

TARVEX_FORWARD(const SSL_METHOD*, TLS_client_method, (void), (), nullptr)
TARVEX_FORWARD(SSL_CTX*, SSL_CTX_new, (const SSL_METHOD* method), (method), nullptr)
TARVEX_FORWARD_VOID(SSL_CTX_free, (SSL_CTX* ctx), (ctx))
TARVEX_FORWARD(int, SSL_CTX_up_ref, (SSL_CTX* ctx), (ctx), 0)
TARVEX_FORWARD(long, SSL_CTX_ctrl, (SSL_CTX* ctx, int cmd, long larg, void* parg), (ctx, cmd, larg, parg), 0)
TARVEX_FORWARD_VOID(SSL_CTX_set_verify, (SSL_CTX* ctx, int mode, SSL_verify_cb cb), (ctx, mode, cb))
TARVEX_FORWARD(uint64_t, SSL_CTX_set_options, (SSL_CTX* ctx, uint64_t op), (ctx, op), 0)
TARVEX_FORWARD(int, SSL_CTX_set_default_verify_paths, (SSL_CTX* ctx), (ctx), 0)
TARVEX_FORWARD(int, SSL_CTX_load_verify_locations, (SSL_CTX* ctx, const char* file, const char* path),
               (ctx, file, path), 0)
TARVEX_FORWARD(SSL*, SSL_new, (SSL_CTX* ctx), (ctx), nullptr)
TARVEX_FORWARD_VOID(SSL_free, (SSL* ssl), (ssl))
TARVEX_FORWARD(int, SSL_set_fd, (SSL* ssl, int fd), (ssl, fd), 0)
TARVEX_FORWARD(long, SSL_ctrl, (SSL* ssl, int cmd, long larg, void* parg), (ssl, cmd, larg, parg), 0)
TARVEX_FORWARD(X509_VERIFY_PARAM*, SSL_get0_param, (SSL* ssl), (ssl), nullptr)
TARVEX_FORWARD(int, SSL_connect, (SSL* ssl), (ssl), -1)
TARVEX_FORWARD(long, SSL_get_verify_result, (const SSL* ssl), (ssl), X509_V_ERR_UNSPECIFIED)
TARVEX_FORWARD(int, SSL_get_error, (const SSL* ssl, int ret), (ssl, ret), SSL_ERROR_SSL)
TARVEX_FORWARD(int, SSL_read, (SSL* ssl, void* buf, int num), (ssl, buf, num), -1)
TARVEX_FORWARD(int, SSL_peek, (SSL* ssl, void* buf, int num), (ssl, buf, num), -1)
TARVEX_FORWARD(int, SSL_write, (SSL* ssl, const void* buf, int num), (ssl, buf, num), -1)
TARVEX_FORWARD(int, SSL_shutdown, (SSL* ssl), (ssl), -1)
TARVEX_FORWARD(int, X509_VERIFY_PARAM_set1_host, (X509_VERIFY_PARAM* param, const char* name, size_t namelen),
               (param, name, namelen), 0)
TARVEX_FORWARD(int, X509_VERIFY_PARAM_set1_ip_asc, (X509_VERIFY_PARAM* param, const char* ipasc), (param, ipasc), 0)
TARVEX_FORWARD_VOID(X509_VERIFY_PARAM_set_hostflags, (X509_VERIFY_PARAM* param, unsigned int flags), (param, flags))
TARVEX_FORWARD_VOID(ERR_clear_error, (void), ())
// Where the system's trust anchors are: without the library the check fails anyway, and these
// stand in so that looking at the files stays harmless.
TARVEX_FORWARD(const char*, X509_get_default_cert_file_env, (void), (), "SSL_CERT_FILE")
TARVEX_FORWARD(const char*, X509_get_default_cert_file, (void), (), "")
TARVEX_FORWARD(const char*, X509_get_default_cert_dir_env, (void), (), "SSL_CERT_DIR")
TARVEX_FORWARD(const char*, X509_get_default_cert_dir, (void), (), "")
