// The HTTP library is loaded when a client is first made, not linked: a monitor that watches its
// own machine never fetches a page and should not carry the library's resident memory.
#include "pm/tcpip/curl_loader.h"

#include <dlfcn.h>

#include <mutex>
#include <type_traits>

namespace pm {

const CurlFunctions* curlFunctions() {
    static CurlFunctions functions;
    static const CurlFunctions* loaded = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        // The library with the interface of the header the program was built with.
        void* h = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!h) return;
        bool all = true;
        auto find = [&](auto& slot, const char* name) {
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(h, name));
            all = all && slot != nullptr;
        };
        find(functions.globalInit, "curl_global_init");
        find(functions.easyInit, "curl_easy_init");
        find(functions.easySetopt, "curl_easy_setopt");
        find(functions.easyPerform, "curl_easy_perform");
        find(functions.easyGetinfo, "curl_easy_getinfo");
        find(functions.easyCleanup, "curl_easy_cleanup");
        find(functions.easyStrerror, "curl_easy_strerror");
        find(functions.easyReset, "curl_easy_reset");
        // The global set-up once, here, before any client exists; it is not safe beside others.
        if (!all || functions.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) return;
        loaded = &functions;
    });
    return loaded;
}

}  // namespace pm
