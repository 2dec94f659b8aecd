/*
 * Builds bit-level test inputs: bit strings parsed from text, tracks whose bit circle is turned by
 * any number of bits, and G64 files made of such turned tracks, all packing bits most significant
 * first.
 */
#include "bit_support.h"

namespace fixtures {

namespace {

unsigned bit_of(const Bytes& bytes, size_t i) { return (bytes[i / 8] >> (7 - i % 8)) & 1u; }

void set_bit(Bytes& bytes, size_t i) { bytes[i / 8] |= static_cast<uint8_t>(0x80u >> (i % 8)); }

}  // namespace

BitString bits(const std::string& pattern) {
    BitString out;
    for (char c : pattern) {
        if (c != '0' && c != '1') continue;
        // A new byte is opened whenever the count reaches a byte boundary, so the last byte is
        // zero-padded.
        if (out.count % 8 == 0) out.bytes.push_back(0);
        if (c == '1') set_bit(out.bytes, out.count);
        out.count++;
    }
    return out;
}

Bytes rotate_bits(const Bytes& track, size_t offset) {
    Bytes out(track.size(), 0);
    size_t count = 8 * track.size();
    // An empty track would make the modulo below divide by zero.
    if (count == 0) return out;
    for (size_t i = 0; i < count; i++) {
        if (bit_of(track, (i + offset) % count) != 0) set_bit(out, i);
    }
    return out;
}

Bytes disk_to_turned_g64(const TestDisk& disk, const std::function<size_t(int)>& offset_of) {
    std::vector<G64Entry> entries(84);
    for (int track = 1; track <= disk.tracks; track++) {
        G64Entry& entry = entries[2 * track - 2];
        entry.present = true;
        entry.data = rotate_bits(track_gcr(disk, track), offset_of(track));
        entry.speed = speed_map[track];
    }
    return g64_file(entries);
}

}  // namespace fixtures
