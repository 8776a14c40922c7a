/*
 * Turns a sampler's return code into an ok or failed report for its meter, wording the failure by
 * where the reading came from.
 */
#include "samplers/reading_report.h"

#include <string>

#include "core/settings.h"
#include "pm/dos/dos.h"
#include "pm/tcpip/http_get.h"
#include "samplers/remote_source.h"

void reportSamplerReading(Meter meter, APIRET rc, const char* figure) {
    if (rc == NO_ERROR) {
        reportReadingOk(meter);
        return;
    }
    // The figure's name goes only into the remote wording, so a local caller can pass an empty
    // one.
    if (!remoteSourceActive()) {
        reportReadingFailed(meter, "this computer's figures cannot be read");
        return;
    }
    std::string host = pm::httpUrlHost(Settings.cSourceUrl.str().c_str());
    if (host.empty()) host = "the source";
    std::string why;
    if (rc == ERROR_READ_FAULT) {
        why = "the metrics page of " + host + " has no usable " + figure;
    } else {
        const RemoteStatus st = remoteSourceStatus();
        why = st.failing ? host + ": " + st.reason : "not read from " + host + " yet";
    }
    reportReadingFailed(meter, why.c_str());
}
