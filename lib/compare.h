// Comparison of two tracks as GCR and sector by sector.
#pragma once

#include <cstdint>
#include <string>

// Walks both tracks side by side tolerating sync-length, presync and bad-GCR
// differences. Returns 1 when they match: the walk reached the ends of both tracks,
// apart from sync bytes, bad GCR, one last byte and a gap of one repeated value left on
// either, so that a track never matches a short stub; and the walk met more equal
// good-GCR bytes than bad-GCR steps, so that data never matches noise. `text` (cleared
// first) lists the non-zero counters "(sync:%d)(presync:%d)(badgcr:%d)(size:%d)".
int compare_tracks(const uint8_t* track1, const uint8_t* track2, int length1, int length2,
                   std::string& text);

// Decodes every sector of track halftrack/2 on both tracks (each with its own disk ID)
// and returns how many match; `text` (cleared first) holds a line for each sector that
// differs or matches with an error. With `verbose`, prints a dump of each differing
// sector and reads one character from standard input.
int compare_sectors(const uint8_t* track1, const uint8_t* track2, int length1, int length2,
                    const uint8_t* id1, const uint8_t* id2, int halftrack, std::string& text);
