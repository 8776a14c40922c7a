// The HTTP library's functions, found in the library when it is first asked for. Only the
// fetch (http_get.cpp) uses them.
#pragma once

#define CURL_DISABLE_TYPECHECK 1
#include <curl/curl.h>

namespace pm {

struct CurlFunctions {
    decltype(&curl_global_init) globalInit;
    decltype(&curl_easy_init) easyInit;
    decltype(&curl_easy_setopt) easySetopt;
    decltype(&curl_easy_perform) easyPerform;
    decltype(&curl_easy_getinfo) easyGetinfo;
    decltype(&curl_easy_cleanup) easyCleanup;
    decltype(&curl_easy_strerror) easyStrerror;
    decltype(&curl_easy_reset) easyReset;
};

// The loaded library's functions, every one found, its global set-up done; null when the
// library or any of them is missing. Loaded once, on the first call, from any thread.
const CurlFunctions* curlFunctions();

}  // namespace pm
