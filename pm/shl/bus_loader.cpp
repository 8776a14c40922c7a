// The bus library (libsystemd's sd-bus) is loaded when the first notification is sent, not at
// the program's start: loaded and relocated with the libraries it pulls in, it costs about
// 800 KB of resident memory, for notifications that may never come. The functions that
// notifications.cpp calls are defined here with sd-bus's own declarations; each finds the
// library's function on its first call and forwards to it. Without the library they fail as
// sd-bus does without a bus (-ENOMEDIUM), so no notification is sent and nothing else changes.
#include <dlfcn.h>
#include <systemd/sd-bus.h>

#include <cerrno>
#include <mutex>

namespace {

void* library() {
    static void* handle = nullptr;
    static std::once_flag once;
    std::call_once(once, [] { handle = dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL); });
    return handle;
}

template <class F>
F real(const char* name) {
    void* h = library();
    return h ? reinterpret_cast<F>(dlsym(h, name)) : nullptr;
}

#define TARVEX_FORWARD(ret, name, params, args, fallback)  \
    extern "C" ret name params {                           \
        static const auto fn = real<ret(*) params>(#name); \
        if (!fn) return fallback;                          \
        return fn args;                                    \
    }

}  // namespace

TARVEX_FORWARD(int, sd_bus_open_user, (sd_bus * *bus), (bus), -ENOMEDIUM)
TARVEX_FORWARD(sd_bus*, sd_bus_flush_close_unref, (sd_bus * bus), (bus), nullptr)
TARVEX_FORWARD(int, sd_bus_message_new_method_call,
               (sd_bus * bus, sd_bus_message** m, const char* destination, const char* path, const char* interface,
                const char* member),
               (bus, m, destination, path, interface, member), -ENOMEDIUM)
TARVEX_FORWARD(int, sd_bus_message_append_basic, (sd_bus_message * m, char type, const void* p), (m, type, p),
               -ENOMEDIUM)
TARVEX_FORWARD(int, sd_bus_message_open_container, (sd_bus_message * m, char type, const char* contents),
               (m, type, contents), -ENOMEDIUM)
TARVEX_FORWARD(int, sd_bus_message_close_container, (sd_bus_message * m), (m), -ENOMEDIUM)
TARVEX_FORWARD(int, sd_bus_call,
               (sd_bus * bus, sd_bus_message* m, uint64_t usec, sd_bus_error* ret_error, sd_bus_message** reply),
               (bus, m, usec, ret_error, reply), -ENOMEDIUM)
TARVEX_FORWARD(int, sd_bus_message_read_basic, (sd_bus_message * m, char type, void* p), (m, type, p), -ENOMEDIUM)
TARVEX_FORWARD(sd_bus_message*, sd_bus_message_unref, (sd_bus_message * m), (m), nullptr)
TARVEX_FORWARD(int, sd_bus_error_is_set, (const sd_bus_error* e), (e), 0)

extern "C" void sd_bus_error_free(sd_bus_error* e) {
    static const auto fn = real<void (*)(sd_bus_error*)>("sd_bus_error_free");
    if (fn) fn(e);
}
