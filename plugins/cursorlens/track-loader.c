// Reads the cursor track out of a mouse-tracking file: the "moveData" samples [timestamp, x, y]
// and the recorded region's "screenWidth" and "screenHeight". The reader is a forgiving scanner
// rather than a JSON parser: it takes what it can from a damaged or hand-edited file, skipping
// entries that lack a number and characters it does not expect between entries.
#include "zoom-instance.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum {
    kInitialTrackCapacity = 1000,
};

static int is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

static const char* skip_blanks(const char* p)
{
    while (is_blank(*p))
        ++p;
    return p;
}

// Decimal integers read as the C library's "%lld" reads them: leading white space and a sign are
// taken, reading stops at the first non-digit (12.7 reads as 12). Returns 0 when no digit is there.
static int read_int64(const char* p, int64_t* value)
{
    char* end = NULL;
    long long parsed = strtoll(p, &end, 10);
    if (end == p)
        return 0;
    *value = parsed;
    return 1;
}

// As read_int64, for "%d"; a value outside int's range is clamped to it.
static int read_int32(const char* p, int32_t* value)
{
    int64_t parsed = 0;
    if (!read_int64(p, &parsed))
        return 0;
    *value = parsed > INT32_MAX ? INT32_MAX : parsed < INT32_MIN ? INT32_MIN : (int32_t)parsed;
    return 1;
}

// Moves past the ',' that ends the current number. The search stops at the entry's closing ']' so
// that an entry with too few numbers never reaches into the next entry.
static const char* next_field(const char* p)
{
    while (*p && *p != ',' && *p != ']')
        ++p;
    return *p == ',' ? p + 1 : p;
}

static const char* past_entry_end(const char* p)
{
    while (*p && *p != ']')
        ++p;
    return *p ? p + 1 : p;
}

typedef struct SampleList {
    TrackSample* samples;
    int32_t count;
    int32_t capacity;
} SampleList;

static int append_sample(SampleList* list, TrackSample sample)
{
    if (list->count == list->capacity) {
        if (list->capacity > INT32_MAX / 2)
            return 0;
        int32_t capacity = list->capacity * 2;
        TrackSample* grown = realloc(list->samples, (size_t)capacity * sizeof *grown);
        if (!grown)
            return 0;
        list->samples = grown;
        list->capacity = capacity;
    }
    list->samples[list->count++] = sample;
    return 1;
}

// Reads one entry starting after its '['. Returns the position after the entry, or NULL when the
// sample could not be stored.
static const char* read_entry(const char* p, SampleList* list)
{
    TrackSample sample = {0, 0, 0};
    int numbers = 0;
    p = skip_blanks(p);
    numbers += read_int64(p, &sample.timestamp);
    p = skip_blanks(next_field(p));
    numbers += read_int32(p, &sample.x);
    p = skip_blanks(next_field(p));
    numbers += read_int32(p, &sample.y);
    if (numbers == 3 && !append_sample(list, sample))
        return NULL;
    return past_entry_end(p);
}

// Scans the list that starts after "moveData"'s '['. Returns 0 when memory ran out.
static int read_samples(const char* p, SampleList* list)
{
    while (*p && *p != ']') {
        if (*p == '[') {
            p = read_entry(p + 1, list);
            if (!p)
                return 0;
        } else {
            ++p;
        }
    }
    return 1;
}

// A size that is missing, zero or negative keeps the default region size.
static void read_screen_dimension(const char* text, const char* key, int32_t* dimension)
{
    const char* found = strstr(text, key);
    if (!found)
        return;
    const char* colon = strchr(found + strlen(key), ':');
    int32_t value = 0;
    if (colon && read_int32(colon + 1, &value) && value > 0)
        *dimension = value;
}

// Reads the whole file into a zero-terminated buffer; NULL when it cannot be opened, its size
// cannot be told or memory runs out.
static char* read_file_text(const char* path)
{
    FILE* file = fopen(path, "rb");
    if (!file)
        return NULL;
    char* text = NULL;
    long size = -1;
    if (fseek(file, 0, SEEK_END) == 0)
        size = ftell(file);
    if (size >= 0 && (unsigned long)size < SIZE_MAX && fseek(file, 0, SEEK_SET) == 0)
        text = malloc((size_t)size + 1);
    if (text)
        text[fread(text, 1, (size_t)size, file)] = '\0';
    fclose(file);
    return text;
}

void free_track(ZoomInstance* instance)
{
    free(instance->track);
    instance->track = NULL;
    instance->track_count = 0;
}

void load_track(ZoomInstance* instance, const char* path)
{
    free_track(instance);
    char* text = read_file_text(path);
    if (!text)
        return;
    const char* key = strstr(text, "\"moveData\"");
    const char* list_start = key ? strchr(key, '[') : NULL;
    SampleList list = {NULL, 0, kInitialTrackCapacity};
    if (list_start)
        list.samples = malloc((size_t)list.capacity * sizeof *list.samples);
    if (!list.samples || !read_samples(list_start + 1, &list) || list.count == 0) {
        free(list.samples);
        free(text);
        return;
    }
    instance->track = list.samples;
    instance->track_count = list.count;
    instance->first_timestamp = list.samples[0].timestamp;
    instance->screen_width = CURSORLENS_DEFAULT_SCREEN_WIDTH;
    instance->screen_height = CURSORLENS_DEFAULT_SCREEN_HEIGHT;
    read_screen_dimension(text, "\"screenWidth\"", &instance->screen_width);
    read_screen_dimension(text, "\"screenHeight\"", &instance->screen_height);
    free(text);
}
