#pragma once
// <windows.h> as every Windows file of ours includes it: without its min and max macros,
// which would stand in for std::min and std::max.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
