/*
 * Builds the candidate template paths afresh on each call and probes them in order for a regular
 * file.
 */
#include "run/template_places.hpp"

#include "platform/files.hpp"
#include "platform/native_path.hpp"

namespace varnick {

std::vector<fs::path> template_places() {
    std::vector<fs::path> places{kTemplateName};
    const fs::path program = platform::program_folder();
    if (!program.empty()) {
#ifndef _WIN32
        // A program folder of /usr/bin gives /usr/share/varnick here.
        places.push_back(platform::join(program.parent_path() / "share" / "varnick", kTemplateName));
#endif
        places.push_back(program / kTemplateName);
    }
    return places;
}

fs::path find_template() {
    const std::vector<fs::path> places = template_places();
    for (const fs::path& place : places) {
        if (platform::is_regular_file(place)) return place;
    }
    // The working folder's entry is unconditional, so front() is valid, but the path may not
    // exist.
    return places.front();
}

}  // namespace varnick
