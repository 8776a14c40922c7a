/*
 * Fetches a page through libcurl's easy interface, reached by the function table from
 * curlFunctions. A client owns one easy handle for its lifetime; get resets and configures it,
 * runs the transfer while write collects the bytes in the caller's string, and turns the result
 * into an outcome with a readable reason. httpUrlHost works on the text alone and shares only the
 * scheme check.
 */
#include "pm/tcpip/http_get.h"

#include <cstring>
#include <strings.h>

#include "pm/tcpip/curl_loader.h"

namespace pm {

namespace {

struct Sink {
    std::string* body;
    size_t maxBytes;
    // Tells a stop made by write itself from other failures, since libcurl reports just a write
    // error.
    bool tooLarge = false;
};

size_t write(char* data, size_t size, size_t count, void* context) {
    Sink& s = *static_cast<Sink*>(context);
    const size_t n = size * count;
    // The subtraction cannot wrap: get empties body first and nothing past maxBytes is appended.
    // With a limit of 100 and 90 held, 10 more bytes pass and 11 are refused whole.
    if (n > s.maxBytes - s.body->size()) {
        s.tooLarge = true;
        return 0;  // ends the transfer
    }
    s.body->append(data, n);
    return n;
}

bool hasScheme(const char* url) {
    return url && (strncasecmp(url, "http://", 7) == 0 || strncasecmp(url, "https://", 8) == 0);
}

HttpResult failure(HttpOutcome outcome, std::string reason) {
    HttpResult r;
    r.outcome = outcome;
    r.reason = std::move(reason);
    return r;
}

// A write error falls under failed here, which is why get tests tooLarge before it asks for this
// mapping.
HttpOutcome outcomeOf(CURLcode code) {
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST: return HttpOutcome::lookup;
    case CURLE_COULDNT_CONNECT: return HttpOutcome::connect;
    case CURLE_OPERATION_TIMEDOUT: return HttpOutcome::timeout;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CIPHER: return HttpOutcome::tls;
    case CURLE_FILESIZE_EXCEEDED: return HttpOutcome::tooLarge;
    case CURLE_URL_MALFORMAT: return HttpOutcome::badUrl;
    default: return HttpOutcome::failed;
    }
}

}  // namespace

HttpClient::HttpClient() {
    // Without the library handle_ stays null, and get reports noLibrary.
    if (const CurlFunctions* c = curlFunctions()) handle_ = c->easyInit();
}

HttpClient::~HttpClient() {
    // A non-null handle proves the table was loaded, so it needs no check.
    if (handle_) curlFunctions()->easyCleanup(static_cast<CURL*>(handle_));
}

HttpResult HttpClient::get(const HttpRequest& q, std::string& body) {
    body.clear();
    if (!hasScheme(q.url)) return failure(HttpOutcome::badUrl, "not an http or https address");
    const CurlFunctions* c = curlFunctions();
    if (!c || !handle_) return failure(HttpOutcome::noLibrary, "the HTTP library (libcurl) cannot be loaded");
    CURL* h = static_cast<CURL*>(handle_);
    // This function is variadic: numbers must be passed as long or curl_off_t exactly, hence the
    // casts and L suffixes below.
    auto set = c->easySetopt;
    // Every option again on each fetch: the request may have changed; the connection stays.
    c->easyReset(h);
    Sink sink{&body, q.maxBytes};
    // The handle outlives this buffer, so its pointer is cleared after the transfer. Zeroed, so
    // that an empty text means libcurl gave no details.
    char detail[CURL_ERROR_SIZE] = {};
    set(h, CURLOPT_URL, q.url);
    // Nothing but the two protocols, also on a redirection, which is not followed anyway: the
    // credentials go to the server named and nowhere else.
    set(h, CURLOPT_PROTOCOLS_STR, "http,https");
    set(h, CURLOPT_FOLLOWLOCATION, 0L);
    set(h, CURLOPT_NOSIGNAL, 1L);  // a time limit without signals: the caller is one thread of many
    set(h, CURLOPT_TIMEOUT_MS, static_cast<long>(q.timeoutMs));
    set(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(q.timeoutMs));
    set(h, CURLOPT_SSL_VERIFYPEER, 1L);
    set(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (q.caFile) set(h, CURLOPT_CAINFO, q.caFile);
    if (q.user && *q.user && q.password && *q.password) {
        set(h, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
        set(h, CURLOPT_USERNAME, q.user);
        set(h, CURLOPT_PASSWORD, q.password);
    }
    set(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(q.maxBytes));
    if (q.userAgent) set(h, CURLOPT_USERAGENT, q.userAgent);
    set(h, CURLOPT_WRITEFUNCTION, write);
    set(h, CURLOPT_WRITEDATA, &sink);
    set(h, CURLOPT_ERRORBUFFER, detail);
    const CURLcode code = c->easyPerform(h);
    // Stays 0 when no response arrived.
    long status = 0;
    c->easyGetinfo(h, CURLINFO_RESPONSE_CODE, &status);
    set(h, CURLOPT_ERRORBUFFER, static_cast<char*>(nullptr));
    set(h, CURLOPT_USERNAME, static_cast<char*>(nullptr));
    set(h, CURLOPT_PASSWORD, static_cast<char*>(nullptr));

    HttpResult r;
    r.status = status;
    // Two ways to get here: libcurl refuses a size announced beyond the limit, and write stops a
    // page whose length was not announced.
    if (sink.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        r.outcome = HttpOutcome::tooLarge;
        // The shift rounds down: a limit of 1572864 bytes reads as 1 MB.
        r.reason = q.maxBytes >= (1u << 20) ? "the page is larger than " + std::to_string(q.maxBytes >> 20) + " MB"
                                            : "the page is larger than " + std::to_string(q.maxBytes) + " bytes";
    } else if (code != CURLE_OK) {
        r.outcome = outcomeOf(code);
        r.reason = detail[0] ? detail : c->easyStrerror(code);
    } else if (status < 200 || status > 299) {
        // Redirections end here too, as they are not followed; body then holds the page sent with
        // that status.
        r.outcome = HttpOutcome::status;
        r.reason = "HTTP " + std::to_string(status);
    } else {
        r.outcome = HttpOutcome::ok;
    }
    return r;
}

bool httpAvailable() { return curlFunctions() != nullptr; }

std::string httpUrlHost(const char* url) {
    if (!hasScheme(url)) return {};
    const char* p = url + (url[4] == ':' ? 7 : 8);
    // Cutting at the path, query or fragment first keeps an '@' or ':' in those from being taken
    // for part of the host.
    const char* end = p + std::strcspn(p, "/?#");
    // user:password@ before the host
    for (const char* q = end; q > p; --q)
        if (q[-1] == '@') {
            // The search runs from the right, so for "a@b@host" the host is what follows the last
            // '@'.
            p = q;
            break;
        }
    // Bracketed addresses contain colons themselves, so they are handled before the port is looked
    // for; a missing ']' gives an empty result.
    if (p < end && *p == '[') {
        const char* close = static_cast<const char*>(std::memchr(p, ']', static_cast<size_t>(end - p)));
        return close ? std::string(p + 1, close) : std::string();
    }
    const char* colon = static_cast<const char*>(std::memchr(p, ':', static_cast<size_t>(end - p)));
    return std::string(p, colon ? colon : end);
}

}  // namespace pm
