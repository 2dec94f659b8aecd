// Fuzz harness: gcrmend's whole job with fuzzed options, answers and image (layout in
// repair_input.h): repair_image loads the image as gcrmend does, repairs with the
// answers on standard input and writes the repaired G64.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "disk.h"
#include "harness.h"
#include "repair_input.h"
#include "repair_job.h"
#include "settings.h"

namespace {

// The prompts read standard input; each run gets exactly its own answers there.
void answer_from(const std::string& answers) {
    std::string path = fuzz::scratch_path("answers.txt");
    fuzz::write_file(path, reinterpret_cast<const uint8_t*>(answers.data()), answers.size());
    if (std::freopen(path.c_str(), "rb", stdin) == nullptr) {
        std::perror("cannot reopen stdin");
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzz::prepare_like_main();
    fuzz::reset_program_state(fuzz::Tool::repair);
    fuzz::RepairInput input = fuzz::split_repair_input(data, size);
    for (const std::string& word : input.options) parseargs(word.c_str());
    answer_from(input.answers);

    std::string name = fuzz::scratch_path(std::string("image.") + input.extension);
    fuzz::write_file(name, input.image, input.image_size);
    repair_image(name, fuzz::fresh_disks().first);
    fuzz::finish_like_main();
    return 0;
}
