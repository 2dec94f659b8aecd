// The version of both programs; its one home is the project() line of CMakeLists.txt.
#pragma once

#ifndef GCR_VERSION
#error "GCR_VERSION must be defined by the build"
#endif

constexpr const char* TOOLS_VERSION = GCR_VERSION;
