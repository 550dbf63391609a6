// The real varnick-batch under a pseudo-terminal, as a kit maker runs it: what the
// terminal shows.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "kit_factory.hpp"
#include "run/template_places.hpp"
#include "test_support.hpp"

namespace varnick {
namespace {

namespace fs = std::filesystem;

struct Shown {
    int status = -1;
    std::string text;  ///< everything the terminal received
};

// Runs varnick-batch with `args` in `folder`, its standard streams a pseudo-terminal.
Shown on_a_terminal(const fs::path& folder, const std::vector<std::string>& args) {
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
        if (::chdir(folder.c_str()) != 0) _exit(126);
        std::vector<char*> argv{const_cast<char*>(VARNICK_BATCH_EXE)};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(VARNICK_BATCH_EXE, argv.data());
        _exit(127);
    }
    Shown shown;
    if (child < 0) return shown;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(terminal, buffer, sizeof buffer);
        if (n <= 0) break;  // EIO once the program has ended and closed its side
        shown.text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(terminal);
    ::waitpid(child, &shown.status, 0);
    return shown;
}

// The progress line is drawn for every file and cleared at the end, and the summary
// follows it.
TEST(OnATerminal, TheProgressLineIsDrawnForEveryFileAndCleared) {
    test::TempDir dir;
    factory::write_png(dir / kTemplateName, factory::make_template());
    for (unsigned i = 0; i < 3; ++i) {
        factory::write_png(dir.path() / "uni" / ("kit" + std::to_string(i) + ".png"), factory::make_kit(i));
    }
    const Shown shown = on_a_terminal(dir.path(), {"uni"});
    ASSERT_TRUE(WIFEXITED(shown.status)) << shown.text;
    EXPECT_EQ(WEXITSTATUS(shown.status), 0) << shown.text;
    for (const char* line : {"\r\033[KConverting 1 of 3: ", "\r\033[KConverting 3 of 3: ", "\r\033[K"}) {
        EXPECT_NE(shown.text.find(line), std::string::npos) << line << " in: " << shown.text;
    }
    EXPECT_NE(shown.text.find("All of your kits were converted"), std::string::npos) << shown.text;
}

}  // namespace
}  // namespace varnick
