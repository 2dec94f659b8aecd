// Layout of one input of the ZU2 harness (fuzz_zu2.cpp). A ZU2 loads only when it
// holds the pass the disk ID is read from, 2.3 MB into the file (ZU2_ID_PASS_OFFSET),
// so that pass comes first and the file is completed around it:
//   the 256-byte header, then one pass of 8192 bytes (the ID pass), then the stored
//   tracks from track 1 on.
// The file is the header and the stored tracks. When they end before the ID pass, zeros
// fill the file up to it and the input's ID pass goes in its place; a file that reaches
// it holds the input's own bytes there. An input without a whole ID pass is the file
// as it is. So an input of a few tracks makes a file that loads, and the inputs need
// not carry the 2.3 MB.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "disk.h"
#include "harness.h"
#include "raw_image.h"
#include "zu2.h"

namespace fuzz {

constexpr std::size_t ZU2_INPUT_ID_PASS_AT = RAW_HEADER_SIZE;
constexpr std::size_t ZU2_INPUT_TRACKS_AT = ZU2_INPUT_ID_PASS_AT + RAW_TRACK_SIZE;
constexpr std::size_t ZU2_ID_PASS_END = ZU2_ID_PASS_OFFSET + RAW_TRACK_SIZE;
// Inputs are explored with this many stored tracks (fuzz/run.sh sets -max_len to
// ZU2_INPUT_TRACKS_AT + ZU2_INPUT_TRACKS * ZU2_TRACK_SIZE); every track is read by the
// same code, the table's density byte choosing its passes.
constexpr std::size_t ZU2_INPUT_TRACKS = 4;

// The ZU2 file an input stands for, as its pieces in order; the file reads as zeros
// between them (written as a file with a hole, nothing of the 2.3 MB is built).
inline std::vector<FilePiece> zu2_file_of_input(const uint8_t* data, std::size_t size) {
    if (size < ZU2_INPUT_TRACKS_AT) return {{0, data, size}};
    const std::size_t tracks = size - ZU2_INPUT_TRACKS_AT;
    std::vector<FilePiece> pieces = {{0, data, ZU2_INPUT_ID_PASS_AT},
                                     {ZU2_INPUT_ID_PASS_AT, data + ZU2_INPUT_TRACKS_AT, tracks}};
    if (ZU2_INPUT_ID_PASS_AT + tracks < ZU2_ID_PASS_END)
        pieces.push_back({ZU2_ID_PASS_OFFSET, data + ZU2_INPUT_ID_PASS_AT, RAW_TRACK_SIZE});
    return pieces;
}

// The input that stands for a ZU2 `file` (cut to its header and `tracks` stored tracks)
// with `id_pass` (RAW_TRACK_SIZE bytes) as its ID pass: used to build seeds.
inline std::vector<uint8_t> zu2_input_of_file(const std::vector<uint8_t>& file,
                                              const std::vector<uint8_t>& id_pass,
                                              std::size_t tracks) {
    std::vector<uint8_t> input(file.begin(),
                               file.begin() + std::min(file.size(), ZU2_INPUT_ID_PASS_AT));
    input.insert(input.end(), id_pass.begin(), id_pass.end());
    const std::size_t end = std::min(
        file.size(), ZU2_INPUT_ID_PASS_AT + tracks * static_cast<std::size_t>(ZU2_TRACK_SIZE));
    if (end > ZU2_INPUT_ID_PASS_AT)
        input.insert(input.end(), file.begin() + ZU2_INPUT_ID_PASS_AT, file.begin() + end);
    return input;
}

}  // namespace fuzz
