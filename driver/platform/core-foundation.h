// Core object services the driver and its host share: reference-counted strings, URLs, numbers,
// booleans, UUIDs and bundles, and the default allocator. A small library of our own with the
// calling conventions the audio-server plug-in interface is written against.
//
// Ownership follows the usual rule: a function with Create or Copy in its name hands the caller
// one reference, which the caller gives back with CFRelease; Get functions hand out nothing.
// Constant strings (CFSTR) and the two booleans are never freed; retaining or releasing them
// does nothing.
#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint8_t Boolean;
typedef uint8_t UInt8;
typedef uint16_t UInt16;
typedef uint32_t UInt32;
typedef int32_t SInt32;
typedef uint64_t UInt64;
typedef int64_t SInt64;
typedef float Float32;
typedef double Float64;
typedef SInt32 OSStatus;
typedef long CFIndex;
typedef unsigned long CFTypeID;
typedef unsigned long CFOptionFlags;

typedef const void* CFTypeRef;
typedef const struct ZSObject* CFStringRef;
typedef const struct ZSObject* CFURLRef;
typedef const struct ZSObject* CFNumberRef;
typedef const struct ZSObject* CFBooleanRef;
typedef const struct ZSObject* CFUUIDRef;
typedef const struct ZSObject* CFBundleRef;
typedef const struct ZSObject* CFDictionaryRef;
typedef const struct ZSObject* CFAllocatorRef;
typedef CFTypeRef CFPropertyListRef;

// Every object starts with this header. Constant objects carry the constant flag.
struct ZSObject {
    CFTypeID type;
    UInt32 flags;
    const char* text; // strings and URLs: NUL-terminated UTF-8 (a URL holds its file path)
};

enum { kZSObjectConstant = 1u };

enum {
    kZSTypeString = 1,
    kZSTypeURL,
    kZSTypeNumber,
    kZSTypeBoolean,
    kZSTypeUUID,
    kZSTypeBundle,
    kZSTypeAllocator,
};

// A constant string with static storage; it lives as long as the program.
#define CFSTR(literal)                                                                                   \
    __extension__({                                                                                      \
        static const struct ZSObject zsConstantString = {kZSTypeString, kZSObjectConstant, "" literal}; \
        (CFStringRef)&zsConstantString;                                                                  \
    })

CFTypeRef CFRetain(CFTypeRef object);
void CFRelease(CFTypeRef object);
CFTypeID CFGetTypeID(CFTypeRef object);
// Strings, URLs, numbers, booleans and UUIDs compare by value; other objects by identity.
Boolean CFEqual(CFTypeRef a, CFTypeRef b);

// Allocation through an allocator (null means the default one, backed by the C heap).
extern const CFAllocatorRef kCFAllocatorDefault;
void* CFAllocatorAllocate(CFAllocatorRef allocator, CFIndex size, CFOptionFlags hint);
void CFAllocatorDeallocate(CFAllocatorRef allocator, void* pointer);

// Strings (UTF-8 is the only encoding).
typedef UInt32 CFStringEncoding;
enum { kCFStringEncodingUTF8 = 0x08000100 };
typedef CFIndex CFComparisonResult;
enum { kCFCompareLessThan = -1, kCFCompareEqualTo = 0, kCFCompareGreaterThan = 1 };
CFTypeID CFStringGetTypeID(void);
CFStringRef CFStringCreateWithCString(CFAllocatorRef allocator, const char* text, CFStringEncoding encoding);
// The format takes printf conversions of C values (no object conversions).
CFStringRef CFStringCreateWithFormat(CFAllocatorRef allocator, CFDictionaryRef options, CFStringRef format, ...);
// Byte-wise, case-sensitive comparison; options are not supported and must be 0.
CFComparisonResult CFStringCompare(CFStringRef a, CFStringRef b, CFOptionFlags options);
// Copies the text with its terminator; false when it does not fit.
Boolean CFStringGetCString(CFStringRef string, char* buffer, CFIndex bufferSize, CFStringEncoding encoding);

// File URLs.
typedef CFIndex CFURLPathStyle;
enum { kCFURLPOSIXPathStyle = 0 };
CFTypeID CFURLGetTypeID(void);
CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef allocator, CFStringRef path, CFURLPathStyle style,
                                       Boolean isDirectory);
CFStringRef CFURLCopyFileSystemPath(CFURLRef url, CFURLPathStyle style);

// Numbers (32-bit integers, the only kind the driver and its hosts exchange).
typedef CFIndex CFNumberType;
enum { kCFNumberSInt32Type = 3 };
CFTypeID CFNumberGetTypeID(void);
CFNumberRef CFNumberCreate(CFAllocatorRef allocator, CFNumberType type, const void* value);
// False for another type.
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type, void* value);

// Booleans.
extern const CFBooleanRef kCFBooleanTrue;
extern const CFBooleanRef kCFBooleanFalse;
CFTypeID CFBooleanGetTypeID(void);
Boolean CFBooleanGetValue(CFBooleanRef boolean);

// UUIDs.
typedef struct {
    UInt8 byte0, byte1, byte2, byte3, byte4, byte5, byte6, byte7;
    UInt8 byte8, byte9, byte10, byte11, byte12, byte13, byte14, byte15;
} CFUUIDBytes;
// A UUID object created for the caller.
CFUUIDRef CFUUIDCreateFromUUIDBytes(CFAllocatorRef allocator, CFUUIDBytes bytes);
// The one constant object for these bytes (made on first use, never freed).
CFUUIDRef CFUUIDGetConstantUUIDWithBytes(CFAllocatorRef allocator, UInt8 byte0, UInt8 byte1, UInt8 byte2,
                                         UInt8 byte3, UInt8 byte4, UInt8 byte5, UInt8 byte6, UInt8 byte7,
                                         UInt8 byte8, UInt8 byte9, UInt8 byte10, UInt8 byte11, UInt8 byte12,
                                         UInt8 byte13, UInt8 byte14, UInt8 byte15);
CFUUIDBytes CFUUIDGetUUIDBytes(CFUUIDRef uuid);

// Bundles: the host registers the bundles it loaded (ZSPlatform_RegisterBundle); look-up by
// identifier finds them. Resources live in <bundle>/Contents/Resources.
CFBundleRef CFBundleGetBundleWithIdentifier(CFStringRef identifier);
// The URL of an existing resource file, or null. Type and subdirectory may be null.
CFURLRef CFBundleCopyResourceURL(CFBundleRef bundle, CFStringRef name, CFStringRef type, CFStringRef subdirectory);

#ifdef __cplusplus
}
#endif
