#pragma once
// varnick-batch run in this process: its exit code and what it wrote to each stream.

#include <sstream>
#include <string>
#include <vector>

#include "cli/batch_cli.hpp"

namespace varnick::test {

struct Outcome {
    int code;
    std::string out, err;
};

inline Outcome run_cli(const std::vector<std::string>& args, bool terminal = false) {
    std::ostringstream out, err;
    const int code = cli::run(args, out, err, terminal);
    return {code, out.str(), err.str()};
}

}  // namespace varnick::test
