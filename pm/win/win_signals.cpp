// Ending the window thread's message loop from outside it: the display went away, or the
// process was asked to end (a termination signal, taken by a thread of its own).
#include <pthread.h>
#include <signal.h>

#include <thread>

#include "pm/win/win_internal.h"

namespace pm {

void inputDisplayLost() {
    if (Queue* q = windowThreadQueue()) {
        QMSG m;
        m.msg = WM_QUIT;
        postTo(q, m);
    }
}

void quitOnTerminationSignals() {
    // The signals are blocked here, before any other thread exists, so every thread inherits
    // the mask and only the waiting thread below ever takes them.
    static sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([] {
        pthread_setname_np(pthread_self(), "signals");
        for (;;) {
            int sig = 0;
            if (sigwait(&set, &sig) != 0) continue;
            if (Queue* q = windowThreadQueue()) {
                QMSG m;
                m.msg = WM_QUIT;
                postTo(q, m);
            }
        }
    }).detach();
}

}  // namespace pm
