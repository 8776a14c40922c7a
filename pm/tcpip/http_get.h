// HTTP and HTTPS GET: one page fetched whole into the caller's buffer, with a time limit, an
// optional basic authentication, a size limit and the server's certificate checked against the
// system's trusted ones. The HTTP library is loaded when the first client is made, not at the
// program's start: most monitors fetch nothing, and the library costs resident memory.
#pragma once

#include <cstddef>
#include <string>

#include "pm/types.h"

namespace pm {

struct HttpRequest {
    const char* url = "";            // http:// or https:// only
    const char* user = nullptr;      // basic authentication when neither is empty
    const char* password = nullptr;
    ULONG timeoutMs = 2000;          // for the whole fetch, connecting included
    size_t maxBytes = 16u << 20;     // a longer page is refused, not cut
    const char* caFile = nullptr;    // trusted certificates instead of the system's (tests)
    const char* userAgent = nullptr;
};

enum class HttpOutcome {
    ok,          // status 2xx, body holds the page
    noLibrary,   // the HTTP library could not be loaded
    badUrl,      // not an http or https URL
    lookup,      // the host name did not resolve
    connect,     // no connection
    timeout,     // the time limit ran out
    tls,         // the secure connection failed: no trusted certificate, wrong name, ...
    tooLarge,    // the page passed maxBytes
    status,      // the server answered with another status than 2xx
    failed,      // any other failure
};

struct HttpResult {
    HttpOutcome outcome = HttpOutcome::failed;
    long status = 0;     // the HTTP status when the server answered, else 0
    std::string reason;  // a short text for a person: "connection refused", "HTTP 401", ...
    bool ok() const { return outcome == HttpOutcome::ok; }
};

// A client keeps its connection between fetches when the server allows. One client is used by
// one thread at a time; any number of clients may run on different threads.
class HttpClient {
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Fetches request.url into body, which is replaced (its capacity is kept from fetch to fetch,
    // so steady fetches allocate nothing). On a failure body holds whatever had arrived.
    HttpResult get(const HttpRequest& request, std::string& body);

private:
    void* handle_ = nullptr;
};

// Whether the HTTP library can be loaded (loads it).
bool httpAvailable();

// The host part of an http or https URL ("server" of "http://user@server:9100/metrics", the
// address without brackets for "[::1]"); empty when the text is no such URL.
std::string httpUrlHost(const char* url);

}  // namespace pm
