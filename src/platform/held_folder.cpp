/*
 * Builds the LinkMet exception, quoting the link in its message.
 */
#include "platform/held_folder.hpp"

namespace varnick::platform {

LinkMet::LinkMet(const fs::path& link) : std::runtime_error("'" + display(link) + "' is a link"), link_(link) {}

}  // namespace varnick::platform
