#include "core-foundation.h"
#include "platform-control.h"

#include <limits.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

// Objects made for a caller: the header, a reference count, and the value.
typedef struct {
    struct ZSObject base;
    atomic_long refs;
    union {
        SInt32 number;
        CFUUIDBytes uuid;
    } value;
    char text[];
} HeapObject;

static atomic_long gLiveObjects;
static atomic_int gFailAllocations;

static const struct ZSObject gTrue = {kZSTypeBoolean, kZSObjectConstant, "true"};
static const struct ZSObject gFalse = {kZSTypeBoolean, kZSObjectConstant, "false"};
const CFBooleanRef kCFBooleanTrue = &gTrue;
const CFBooleanRef kCFBooleanFalse = &gFalse;
const CFAllocatorRef kCFAllocatorDefault = NULL;

static HeapObject* object_new(CFTypeID type, size_t textLength)
{
    HeapObject* object = calloc(1, sizeof(HeapObject) + textLength + 1);
    if (!object)
        return NULL;
    object->base.type = type;
    object->base.text = object->text;
    atomic_init(&object->refs, 1);
    atomic_fetch_add(&gLiveObjects, 1);
    return object;
}

static const struct ZSObject* as_object(const HeapObject* object)
{
    return object ? &object->base : NULL;
}

static HeapObject* heap_object(CFTypeRef object)
{
    return (HeapObject*)(uintptr_t)object;
}

static bool is_constant(CFTypeRef object)
{
    return (((const struct ZSObject*)object)->flags & kZSObjectConstant) != 0;
}

CFTypeRef CFRetain(CFTypeRef object)
{
    if (!object)
        abort();
    if (!is_constant(object))
        atomic_fetch_add(&heap_object(object)->refs, 1);
    return object;
}

void CFRelease(CFTypeRef object)
{
    if (!object)
        abort();
    if (is_constant(object))
        return;
    HeapObject* heap = heap_object(object);
    long before = atomic_fetch_sub(&heap->refs, 1);
    if (before <= 0)
        abort();
    if (before == 1) {
        atomic_fetch_sub(&gLiveObjects, 1);
        free(heap);
    }
}

CFTypeID CFGetTypeID(CFTypeRef object)
{
    return object ? ((const struct ZSObject*)object)->type : 0;
}

Boolean CFEqual(CFTypeRef a, CFTypeRef b)
{
    if (a == b)
        return true;
    if (!a || !b || CFGetTypeID(a) != CFGetTypeID(b))
        return false;
    switch (CFGetTypeID(a)) {
    case kZSTypeString:
    case kZSTypeURL:
        return strcmp(((const struct ZSObject*)a)->text, ((const struct ZSObject*)b)->text) == 0;
    case kZSTypeNumber:
        return heap_object(a)->value.number == heap_object(b)->value.number;
    case kZSTypeUUID:
        return memcmp(&heap_object(a)->value.uuid, &heap_object(b)->value.uuid, sizeof(CFUUIDBytes)) == 0;
    default:
        return false;
    }
}

void* CFAllocatorAllocate(CFAllocatorRef allocator, CFIndex size, CFOptionFlags hint)
{
    (void)allocator;
    (void)hint;
    int failures = atomic_load(&gFailAllocations);
    while (failures > 0) {
        if (atomic_compare_exchange_weak(&gFailAllocations, &failures, failures - 1))
            return NULL;
    }
    return size > 0 ? malloc((size_t)size) : NULL;
}

void CFAllocatorDeallocate(CFAllocatorRef allocator, void* pointer)
{
    (void)allocator;
    free(pointer);
}

// Strings

CFTypeID CFStringGetTypeID(void)
{
    return kZSTypeString;
}

static CFTypeRef text_object_new(CFTypeID type, const char* text)
{
    size_t length = strlen(text);
    HeapObject* object = object_new(type, length);
    if (!object)
        return NULL;
    memcpy(object->text, text, length + 1);
    return as_object(object);
}

CFStringRef CFStringCreateWithCString(CFAllocatorRef allocator, const char* text, CFStringEncoding encoding)
{
    (void)allocator;
    if (!text || encoding != kCFStringEncodingUTF8)
        return NULL;
    return text_object_new(kZSTypeString, text);
}

CFStringRef CFStringCreateWithFormat(CFAllocatorRef allocator, CFDictionaryRef options, CFStringRef format, ...)
{
    (void)allocator;
    (void)options;
    if (CFGetTypeID(format) != kZSTypeString)
        return NULL;
    va_list args;
    va_start(args, format);
    va_list sizing;
    va_copy(sizing, args);
    int length = vsnprintf(NULL, 0, format->text, sizing);
    va_end(sizing);
    HeapObject* object = length >= 0 ? object_new(kZSTypeString, (size_t)length) : NULL;
    if (object)
        vsnprintf(object->text, (size_t)length + 1, format->text, args);
    va_end(args);
    return as_object(object);
}

CFComparisonResult CFStringCompare(CFStringRef a, CFStringRef b, CFOptionFlags options)
{
    if (CFGetTypeID(a) != kZSTypeString || CFGetTypeID(b) != kZSTypeString || options != 0)
        abort();
    int order = strcmp(a->text, b->text);
    return order < 0 ? kCFCompareLessThan : order > 0 ? kCFCompareGreaterThan : kCFCompareEqualTo;
}

Boolean CFStringGetCString(CFStringRef string, char* buffer, CFIndex bufferSize, CFStringEncoding encoding)
{
    if (CFGetTypeID(string) != kZSTypeString || !buffer || encoding != kCFStringEncodingUTF8)
        return false;
    size_t length = strlen(string->text);
    if (bufferSize <= 0 || length >= (size_t)bufferSize)
        return false;
    memcpy(buffer, string->text, length + 1);
    return true;
}

// URLs

CFTypeID CFURLGetTypeID(void)
{
    return kZSTypeURL;
}

CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef allocator, CFStringRef path, CFURLPathStyle style,
                                       Boolean isDirectory)
{
    (void)allocator;
    (void)isDirectory;
    if (CFGetTypeID(path) != kZSTypeString || style != kCFURLPOSIXPathStyle)
        return NULL;
    return text_object_new(kZSTypeURL, path->text);
}

CFStringRef CFURLCopyFileSystemPath(CFURLRef url, CFURLPathStyle style)
{
    if (CFGetTypeID(url) != kZSTypeURL || style != kCFURLPOSIXPathStyle)
        return NULL;
    return text_object_new(kZSTypeString, url->text);
}

// Numbers

CFTypeID CFNumberGetTypeID(void)
{
    return kZSTypeNumber;
}

CFNumberRef CFNumberCreate(CFAllocatorRef allocator, CFNumberType type, const void* value)
{
    (void)allocator;
    if (!value || type != kCFNumberSInt32Type)
        return NULL;
    HeapObject* object = object_new(kZSTypeNumber, 0);
    if (object)
        memcpy(&object->value.number, value, sizeof object->value.number);
    return as_object(object);
}

Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type, void* value)
{
    if (CFGetTypeID(number) != kZSTypeNumber || !value || type != kCFNumberSInt32Type)
        return false;
    memcpy(value, &heap_object(number)->value.number, sizeof(SInt32));
    return true;
}

// Booleans

CFTypeID CFBooleanGetTypeID(void)
{
    return kZSTypeBoolean;
}

Boolean CFBooleanGetValue(CFBooleanRef boolean)
{
    return boolean == kCFBooleanTrue;
}

// UUIDs

enum { kMaxConstantUUIDs = 32 };
static pthread_mutex_t gConstantUUIDMutex = PTHREAD_MUTEX_INITIALIZER;
static HeapObject* gConstantUUIDs[kMaxConstantUUIDs];

CFUUIDRef CFUUIDCreateFromUUIDBytes(CFAllocatorRef allocator, CFUUIDBytes bytes)
{
    (void)allocator;
    HeapObject* object = object_new(kZSTypeUUID, 0);
    if (object)
        object->value.uuid = bytes;
    return as_object(object);
}

CFUUIDRef CFUUIDGetConstantUUIDWithBytes(CFAllocatorRef allocator, UInt8 byte0, UInt8 byte1, UInt8 byte2,
                                         UInt8 byte3, UInt8 byte4, UInt8 byte5, UInt8 byte6, UInt8 byte7,
                                         UInt8 byte8, UInt8 byte9, UInt8 byte10, UInt8 byte11, UInt8 byte12,
                                         UInt8 byte13, UInt8 byte14, UInt8 byte15)
{
    (void)allocator;
    const CFUUIDBytes bytes = {byte0, byte1, byte2, byte3, byte4, byte5, byte6, byte7,
                               byte8, byte9, byte10, byte11, byte12, byte13, byte14, byte15};
    HeapObject* found = NULL;
    pthread_mutex_lock(&gConstantUUIDMutex);
    for (int i = 0; i < kMaxConstantUUIDs && !found; ++i) {
        if (!gConstantUUIDs[i]) {
            found = calloc(1, sizeof(HeapObject) + 1);
            if (found) {
                found->base.type = kZSTypeUUID;
                found->base.flags = kZSObjectConstant;
                found->base.text = found->text;
                found->value.uuid = bytes;
                gConstantUUIDs[i] = found;
            }
            break;
        }
        if (memcmp(&gConstantUUIDs[i]->value.uuid, &bytes, sizeof bytes) == 0)
            found = gConstantUUIDs[i];
    }
    pthread_mutex_unlock(&gConstantUUIDMutex);
    return as_object(found);
}

CFUUIDBytes CFUUIDGetUUIDBytes(CFUUIDRef uuid)
{
    CFUUIDBytes none = {0};
    return CFGetTypeID(uuid) == kZSTypeUUID ? heap_object(uuid)->value.uuid : none;
}

// Bundles

enum { kMaxBundles = 8 };
typedef struct {
    struct ZSObject base;
    char identifier[256];
    char directory[PATH_MAX];
} Bundle;
static pthread_mutex_t gBundleMutex = PTHREAD_MUTEX_INITIALIZER;
static Bundle gBundles[kMaxBundles];
static int gBundleCount;

void ZSPlatform_RegisterBundle(const char* identifier, const char* directory)
{
    pthread_mutex_lock(&gBundleMutex);
    if (gBundleCount < kMaxBundles && strlen(identifier) < sizeof gBundles[0].identifier
        && strlen(directory) < sizeof gBundles[0].directory) {
        Bundle* bundle = &gBundles[gBundleCount++];
        bundle->base.type = kZSTypeBundle;
        bundle->base.flags = kZSObjectConstant;
        bundle->base.text = bundle->directory;
        strcpy(bundle->identifier, identifier);
        strcpy(bundle->directory, directory);
    }
    pthread_mutex_unlock(&gBundleMutex);
}

void ZSPlatform_UnregisterBundles(void)
{
    pthread_mutex_lock(&gBundleMutex);
    gBundleCount = 0;
    pthread_mutex_unlock(&gBundleMutex);
}

CFBundleRef CFBundleGetBundleWithIdentifier(CFStringRef identifier)
{
    if (CFGetTypeID(identifier) != kZSTypeString)
        return NULL;
    CFBundleRef found = NULL;
    pthread_mutex_lock(&gBundleMutex);
    for (int i = 0; i < gBundleCount && !found; ++i) {
        if (strcmp(gBundles[i].identifier, identifier->text) == 0)
            found = &gBundles[i].base;
    }
    pthread_mutex_unlock(&gBundleMutex);
    return found;
}

CFURLRef CFBundleCopyResourceURL(CFBundleRef bundle, CFStringRef name, CFStringRef type, CFStringRef subdirectory)
{
    if (CFGetTypeID(bundle) != kZSTypeBundle || CFGetTypeID(name) != kZSTypeString)
        return NULL;
    char path[PATH_MAX];
    int length = snprintf(path, sizeof path, "%s/Contents/Resources/%s%s%s%s%s", bundle->text,
                          subdirectory ? subdirectory->text : "", subdirectory ? "/" : "", name->text,
                          type ? "." : "", type ? type->text : "");
    struct stat info;
    if (length < 0 || (size_t)length >= sizeof path || stat(path, &info) != 0 || !S_ISREG(info.st_mode))
        return NULL;
    return text_object_new(kZSTypeURL, path);
}

// Counters

void ZSPlatform_FailNextAllocations(int count)
{
    atomic_store(&gFailAllocations, count);
}

long ZSPlatform_LiveObjectCount(void)
{
    return atomic_load(&gLiveObjects);
}
