#pragma once
// What each system's handlers share with stop_request.cpp.

#include "platform/stop_request.hpp"

namespace varnick::platform {

/// Records `reason` unless a stop was asked for already; true when this is the first.
/// Async-signal-safe.
bool note_stop_request(StopReason reason) noexcept;

}  // namespace varnick::platform
