#include "platform/stop_request.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

namespace varnick::platform {
namespace {

// In a child process, as signals act on the whole process: the first signal only asks
// for a stop, the second ends the process with 128 + its number.
TEST(StopRequest, TheFirstSignalAsksTheSecondEndsAtOnce) {
    struct Case {
        int signal_number;
        StopReason reason;
        int exit_code;
    };
    for (const Case& c : {Case{SIGINT, StopReason::interrupt, 130}, Case{SIGTERM, StopReason::terminate, 143},
                          Case{SIGHUP, StopReason::hangup, 129}}) {
        const pid_t child = fork();
        if (child == 0) {
            install_stop_handlers();
            if (stop_requested() != StopReason::none) _exit(1);
            raise(c.signal_number);
            if (stop_requested() != c.reason) _exit(2);
            raise(SIGINT);  // a second request of any kind; the first one's reason stays
            _exit(3);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << strsignal(c.signal_number);
        EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT) << strsignal(c.signal_number);
        EXPECT_EQ(stop_exit_code(c.reason), c.exit_code);
    }
    EXPECT_EQ(stop_exit_code(StopReason::none), 0);
    // Ctrl-Break (Windows) ends as Ctrl-C does, and is named as itself.
    EXPECT_EQ(stop_exit_code(StopReason::key_break), 130);
    EXPECT_STREQ(stop_name(StopReason::key_break), "Ctrl-Break");
}

TEST(StopRequest, AskingByHandKeepsTheFirstReasonUntilCleared) {
    clear_stop_request();
    request_stop(StopReason::hangup);
    request_stop(StopReason::interrupt);
    EXPECT_EQ(stop_requested(), StopReason::hangup);
    EXPECT_STREQ(stop_name(StopReason::hangup), "a closed terminal (SIGHUP)");
    clear_stop_request();
    EXPECT_EQ(stop_requested(), StopReason::none);
}

}  // namespace
}  // namespace varnick::platform
