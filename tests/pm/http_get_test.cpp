#include "pm/tcpip/http_get.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/samplers/metrics_servers.h"

namespace {

using metrics_test::Reply;
using metrics_test::ScriptedMetricsServer;

pm::HttpResult fetch(const std::string& url, std::string& body, const char* user = nullptr, const char* password = nullptr) {
    pm::HttpClient client;
    pm::HttpRequest q;
    q.url = url.c_str();
    q.user = user;
    q.password = password;
    q.maxBytes = 1u << 20;
    return client.get(q, body);
}

TEST(HttpGet, FetchesAPageAndKeepsTheConnectionsDetailsToItself) {
    ASSERT_TRUE(pm::httpAvailable());
    ScriptedMetricsServer server;
    server.page("node_a 1\n");
    std::string body;
    pm::HttpResult r = fetch(server.url(), body, "watcher", "s3cret");
    ASSERT_TRUE(r.ok()) << r.reason;
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(body, "node_a 1\n");
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].rfind("GET /metrics HTTP/1.1\r\n", 0), 0u) << requests[0];
    EXPECT_NE(requests[0].find("Authorization: Basic d2F0Y2hlcjpzM2NyZXQ=\r\n"), std::string::npos);  // watcher:s3cret
    // Without a password nothing is sent.
    fetch(server.url(), body, "watcher", "");
    EXPECT_EQ(server.requests()[1].find("Authorization"), std::string::npos);
}

TEST(HttpGet, EachFailureIsNamed) {
    ScriptedMetricsServer server;
    struct Case {
        const char* name;
        Reply reply;
        pm::HttpOutcome outcome;
        const char* reason;  // a part of it
    };
    Reply notFound{"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", "", false, 0};
    Reply moved{"HTTP/1.1 302 Found\r\nLocation: ftp://127.0.0.1/x\r\nContent-Length: 0\r\n\r\n", "", false, 0};
    Reply huge;
    huge.body = std::string((1u << 20) + 1, 'x');
    Reply hugeDeclared{"HTTP/1.1 200 OK\r\nContent-Length: 99999999\r\n\r\n", "x", false, 0};
    Reply endless;
    endless.endless = true;
    Reply slow;
    slow.endless = true;
    slow.body = "node_a 1\n";
    slow.pauseMs = 100;
    Reply garbage{"garbage\r\n\r\n", "", false, 0};
    const Case cases[] = {
        {"a status other than 2xx", notFound, pm::HttpOutcome::status, "HTTP 404"},
        {"a redirection, not followed", moved, pm::HttpOutcome::status, "HTTP 302"},
        {"a page past the limit", huge, pm::HttpOutcome::tooLarge, "larger than 1 MB"},
        {"a page declared past the limit", hugeDeclared, pm::HttpOutcome::tooLarge, "larger than 1 MB"},
        {"an endless page", endless, pm::HttpOutcome::tooLarge, "larger than"},
        {"a page that never ends, slowly", slow, pm::HttpOutcome::timeout, ""},
        {"no HTTP at all", garbage, pm::HttpOutcome::failed, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.reply(c.reply);
        std::string body;
        const auto started = std::chrono::steady_clock::now();
        pm::HttpResult r = fetch(server.url(), body);
        EXPECT_EQ(r.outcome, c.outcome) << r.reason;
        EXPECT_NE(r.reason.find(c.reason), std::string::npos) << r.reason;
        EXPECT_FALSE(r.reason.empty());
        EXPECT_LE(body.size(), 1u << 20);
        // The time limit holds for the whole fetch (2 s, and room for a loaded machine).
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));
    }

    std::string body;
    pm::HttpResult refused = fetch("http://127.0.0.1:" + std::to_string(metrics_test::freePort()) + "/metrics", body);
    EXPECT_EQ(refused.outcome, pm::HttpOutcome::connect);
    EXPECT_FALSE(refused.reason.empty());
    EXPECT_EQ(fetch("ftp://127.0.0.1/metrics", body).outcome, pm::HttpOutcome::badUrl);
    EXPECT_EQ(fetch("", body).outcome, pm::HttpOutcome::badUrl);
}

TEST(HttpUrlHost, TakesTheHostOutOfAUrl) {
    EXPECT_EQ(pm::httpUrlHost("http://server:9100/metrics"), "server");
    EXPECT_EQ(pm::httpUrlHost("HTTPS://box.example/metrics"), "box.example");
    EXPECT_EQ(pm::httpUrlHost("http://user:pw@server:9100/metrics"), "server");
    EXPECT_EQ(pm::httpUrlHost("http://[::1]:9100/metrics"), "::1");
    EXPECT_EQ(pm::httpUrlHost("http://server"), "server");
    EXPECT_EQ(pm::httpUrlHost("ftp://server/"), "");
    EXPECT_EQ(pm::httpUrlHost(""), "");
}

}  // namespace
