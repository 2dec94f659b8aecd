// Per-track verification: formatted test, sync flags, sector errors, empty sectors,
// and the bad-GCR check that can rewrite runs of illegal GCR.
#pragma once

#include <cstdint>
#include <string>

// 1 when some 16 consecutive positions of the 8192-byte slot (a ring) hold no bad
// GCR, else 0.
int check_formatted(const uint8_t* slot);

// Returns `density` with FLAG_NO_SYNC added when none of the bytes 0..length-2 has
// its seven low bits set, or FLAG_KILLER when at least length-3 of them have.
uint8_t check_sync_flags(const uint8_t* data, uint8_t density, int length);

// Decodes every sector of track halftrack/2; returns how many are not ERR_OK and
// writes "[E%dS%d]" for each into `text` (cleared first).
int check_errors(const uint8_t* data, int length, int halftrack, const uint8_t* id,
                 std::string& text);

// True when a decoded 260-byte sector record holds the data of a freshly formatted
// sector: data bytes 1..255 all 0x01 (byte 0 is not looked at).
bool is_empty_sector(const uint8_t* record);

// Counts the sectors that decode ERR_OK with data bytes 1..255 all 0x01; when any,
// writes "EMPTY:%d (%s)" into `text` (cleared first). Returns the count.
int check_empty(const uint8_t* data, int length, int halftrack, const uint8_t* id,
                std::string& text);

// Counts the bad GCR bytes of the track (a ring of `length` bytes) and rewrites runs
// of them in place as the level `fix_gcr` asks. Returns the count.
int check_bad_gcr(uint8_t* data, int length);

// Trim the bad byte at `position`: keep the bits before its first run of three 0 bits
// (first) or only the bits below its last such run (last). The byte must be bad.
void fix_first_gcr(uint8_t* data, int length, int position);
void fix_last_gcr(uint8_t* data, int length, int position);
