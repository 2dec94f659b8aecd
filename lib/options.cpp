// The shared option parser. Each option word is "-" + letter + an optional argument
// written directly behind the letter ("-S18"); every change is confirmed on standard
// output with a line beginning "* ".
#include <climits>
#include <cstdio>

#include "reduce.h"
#include "settings.h"

namespace {

// Skew values above this are refused (set to 0 with a note).
constexpr int MAX_SKEW = 200000;

// Tracks whose reduction switches the options change; entry 0 (no track) stays.
constexpr int FIRST_TRACK = 1;
constexpr int LAST_TRACK = TRACK_TABLE_SIZE - 1;

// Track and device numbers are kept to a byte.
constexpr unsigned BYTE_MASK = 0xFF;

// Reads a decimal number the way atoi does: leading white space, an optional sign,
// then digits up to the first non-digit; no digits give 0. Unlike atoi it cannot
// overflow: values beyond the int range saturate at INT_MIN / INT_MAX.
int read_number(const char* text) {
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) text++;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    long long value = 0;
    constexpr long long LIMIT = static_cast<long long>(INT_MAX) + 1;
    for (; *text >= '0' && *text <= '9'; text++) {
        value = value * 10 + (*text - '0');
        if (value > LIMIT) value = LIMIT;
    }
    if (negative) return static_cast<int>(-value);  // -LIMIT is INT_MIN
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

// Twice n kept to its low 8 bits, computed without signed overflow.
int halftrack_index(int track) {
    return static_cast<int>((2u * static_cast<unsigned>(track)) & BYTE_MASK);
}

void set_reduce_bit(uint8_t bit) {
    for (int track = FIRST_TRACK; track <= LAST_TRACK; track++) reduce_map[track] |= bit;
}

void clear_reduce_bit(uint8_t bit) {
    for (int track = FIRST_TRACK; track <= LAST_TRACK; track++) {
        reduce_map[track] = static_cast<uint8_t>(reduce_map[track] & ~bit);
    }
}

// -a: one character chooses the alignment forced on every track.
struct AlignmentChoice {
    char letter;
    uint8_t code;
    const char* text;
};
constexpr AlignmentChoice ALIGNMENT_CHOICES[] = {
    {'0', ALIGN_SEC0, "sector 0"},
    {'g', ALIGN_GAP, "gap"},
    {'w', ALIGN_BADGCR, "longest bad GCR run"},
    {'s', ALIGN_SYNC, "longest sync"},
    {'a', ALIGN_AUTO, "autogap"},
    {'n', ALIGN_RAW, "raw (no alignment, use ZUB start)"},
};

void choose_alignment(char letter) {
    printf("* Custom alignment: ");
    for (const AlignmentChoice& choice : ALIGNMENT_CHOICES) {
        if (choice.letter != letter) continue;
        for (uint8_t& entry : align_map) entry = choice.code;
        printf("%s\n", choice.text);
        return;
    }
    printf("Unknown alignment parameter\n");
}

// -b: one character chooses the fill byte. Any other character prints nothing more,
// so the prefix stays without a line end.
struct FillChoice {
    char letter;
    uint8_t value;
    const char* text;
};
constexpr FillChoice FILL_CHOICES[] = {
    {'0', 0x00, "0x00"},
    {'5', 0x55, "0x55"},
    {'f', 0xFF, "0xFF"},
};

void choose_fillbyte(char letter) {
    printf("* Custom fillbyte: ");
    for (const FillChoice& choice : FILL_CHOICES) {
        if (choice.letter != letter) continue;
        fillbyte = choice.value;
        printf("%s\n", choice.text);
        return;
    }
}

void set_skew(int value) {
    if (!ihs) align_disk = 1;
    skew = value;
    if (value > MAX_SKEW || value < 0) {
        printf("Skew must be between 1 and %dus\n", MAX_SKEW);
        skew = 0;
    }
    printf("* Skew set to %dus\n", skew);
}

void set_sync_reduction(int length) {
    reduce_sync = length;
    if (length == 0) {
        clear_reduce_bit(REDUCE_SYNC);
        printf("* Disabled sync reduction\n");
        return;
    }
    printf("* Reduce sync to %d bytes\n", length);
}

void set_bad_gcr_level(const char* argument) {
    if (*argument == '\0') {
        fix_gcr = 0;
        printf("* Disabled bad GCR bit reproduction\n");
        return;
    }
    fix_gcr = read_number(argument);
    printf("* Enabled level %d bad GCR reproduction.\n", fix_gcr);
}

}  // namespace

void parseargs(const char* word) {
    // A word shorter than "-x" has no letter and counts as unknown.
    if (word == nullptr || word[0] == '\0' || word[1] == '\0') usage();
    const char letter = word[1];
    const char* argument = word + 2;
    const bool has_argument = *argument != '\0';

    switch (letter) {
    case 'h':
        track_inc = 1;
        end_track = LAST_HALFTRACK - 1;
        printf("* Using halftracks\n");
        return;
    case 'S':
        if (!has_argument) usage();
        start_track = halftrack_index(read_number(argument));
        printf("* Start track set to %d\n", start_track / 2);
        return;
    case 'E':
        if (!has_argument) usage();
        end_track = halftrack_index(read_number(argument));
        printf("* End track set to %d\n", end_track / 2);
        return;
    // -u and -R are accepted and -R confirmed, but they change nothing: only a second
    // file name makes the scanner compare (ScanRequest::compare).
    case 'u':
        return;
    case 'R':
        printf("* Raw track dump write mode\n");
        return;
    case 'a':
        choose_alignment(*argument);
        return;
    case 'r':
        set_sync_reduction(read_number(argument));
        return;
    case '0':
        set_reduce_bit(REDUCE_BAD_GCR);
        printf("* Reduce bad GCR enabled\n");
        return;
    case 'g':
        set_reduce_bit(REDUCE_GAPS);
        printf("* Reduce gaps enabled\n");
        return;
    case 'D':
        if (!has_argument) usage();
        drive = static_cast<int>(static_cast<unsigned>(read_number(argument)) & BYTE_MASK);
        printf("* Use Device %d\n", drive);
        return;
    case 'G':
        if (!has_argument) usage();
        gap_match_length = read_number(argument);
        printf("* Gap match length set to %d\n", gap_match_length);
        return;
    case 'f':
        set_bad_gcr_level(argument);
        return;
    case 'v':
        verbose = 1;
        printf("* Verbose mode on\n");
        return;
    case 'm':
        auto_capacity_adjust = 0;
        printf("* Disabled automatic capacity adjustment\n");
        return;
    case 'c':
        cap_min_ignore = 1;
        printf("* Minimum capacity ignore on\n");
        return;
    case 's':
        if (!has_argument) usage();
        set_skew(read_number(argument));
        return;
    case 't':
        if (!ihs) align_disk = 1;
        printf("* Attempt soft track alignment\n");
        return;
    case 'i':
        align_disk = 0;
        ihs = 1;
        printf("* 1571 index hole sensor (use only for side 1)\n");
        return;
    case 'b':
        choose_fillbyte(*argument);
        return;
    case '3':
        rpm_real = 1;
        printf("* Simulate 'real' 300RPM track capacity\n");
        return;
    case 'w':
        waitkey = 1;
        printf("* Wait for a keypress upon errors or compare differences\n");
        return;
    default:
        usage();
    }
}

int parse_leading_options(int argc, const char* const* argv) {
    int next = 1;
    while (next < argc && argv[next][0] == '-') parseargs(argv[next++]);
    if (next >= argc) usage();
    return next;
}
