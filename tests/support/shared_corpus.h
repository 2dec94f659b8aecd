// The shared sample images: real disk files kept beside the repository (../shared/corpus),
// which a checkout may lack. Only test programs include this header: they get
// SHARED_CORPUS_DIR from the build.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fixtures {

// Path of the sample image `name`.
inline std::string shared_corpus(const std::string& name) {
    return std::string(SHARED_CORPUS_DIR) + "/" + name;
}

}  // namespace fixtures

// Ends the calling test as skipped when the file at `path` is not there.
#define SKIP_UNLESS_PRESENT(path) \
    if (!std::filesystem::exists(path)) GTEST_SKIP() << (path) << " is not there"
