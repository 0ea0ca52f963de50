// ZentravoSpeaker: the audio-server plug-in that publishes the loopback device "Zentravo Speaker"
// and its hidden twin. Whatever a client plays to a device's output stream comes back on the
// devices' input stream, through one ring buffer shared by both devices.
//
// One plug-in, one box, two devices, two streams and six controls, all with fixed object IDs.
// Process-wide state lives in globals. Locks, always taken in this order when nested:
//   gPlugIn_StateMutex  plug-in, box, device, stream and control state, the IO counts, the ring's
//                       allocation
//   gDevice_IOMutex     the zero-time-stamp clock
//   gRing_Mutex         the ring's contents and the output bookkeeping (held for one block copy)

#include "platform/audio-server-plugin.h"
#include "platform/dispatch.h"
#include "platform/host-clock.h"
#include "platform/system-log.h"
#include "platform/vector-ops.h"

#include <math.h>
#include <pthread.h>
#include <stdatomic.h>
#include <string.h>

#define ZS_EXPORT __attribute__((visibility("default")))

// ---------------------------------------------------------------------------------------------
// Object model

typedef enum {
    PlugIn = 1,
    Box = 2,
    Device = 3,
    InputStream = 4,
    InputVolume = 5,
    InputMute = 6,
    OutputStream = 7,
    OutputVolume = 8,
    OutputMute = 9,
    PitchAdjust = 10,
    ClockSource = 11,
    Device2 = 12,
} LoopbackObjectID;

typedef enum {
    ApplySampleRate = 1,
    EnablePitchAdjust = 2,
    DisablePitchAdjust = 3,
} LoopbackConfigChangeAction;

enum { kObjectKind_Stream = 0, kObjectKind_Control = 1 };

typedef struct {
    AudioObjectID id;
    UInt32 kind;
    AudioObjectPropertyScope scope;
} ObjectListEntry;

static const ObjectListEntry kDevice_ObjectList[] = {
    {InputStream, kObjectKind_Stream, kAudioObjectPropertyScopeInput},
    {InputVolume, kObjectKind_Control, kAudioObjectPropertyScopeInput},
    {InputMute, kObjectKind_Control, kAudioObjectPropertyScopeInput},
    {OutputStream, kObjectKind_Stream, kAudioObjectPropertyScopeOutput},
    {OutputVolume, kObjectKind_Control, kAudioObjectPropertyScopeOutput},
    {OutputMute, kObjectKind_Control, kAudioObjectPropertyScopeOutput},
    {PitchAdjust, kObjectKind_Control, kAudioObjectPropertyScopeOutput},
    {ClockSource, kObjectKind_Control, kAudioObjectPropertyScopeGlobal},
};
// Device 2 has neither the pitch-adjust nor the clock-source control.
static const UInt32 kDevice2_ObjectListSize = 6;

static const Float64 kDevice_SampleRates[] = {8000,   16000,  24000,  44100,  48000,  88200, 96000,
                                              176400, 192000, 352800, 384000, 705600, 768000};
#define kDevice_SampleRateCount (sizeof kDevice_SampleRates / sizeof kDevice_SampleRates[0])

enum {
    kDevice_ChannelCount = 2,
    kDevice_BytesPerFrame = kDevice_ChannelCount * sizeof(Float32),
    kDevice_ZeroTimeStampPeriod = 16384, // frames
    kRing_Frames = 65536,
    kRing_Samples = kRing_Frames * kDevice_ChannelCount,
};

static const Float32 kVolume_MinDecibels = -64.0f;
static const Float32 kVolume_MaxDecibels = 0.0f;
// The gain at or below which the volume reads as silence: 10^(-64/20) as Float32.
static const Float32 kVolume_MinGain = 6.309573444801933e-4f;

#define kBox_DefaultName CFSTR("ZentravoSpeaker Box")
#define kBox_AcquiredStorageKey CFSTR("box acquired")
#define kBox_ModelName CFSTR("ZentravoSpeaker")
#define kPlugIn_Manufacturer CFSTR("Apple Inc.")
#define kManufacturer CFSTR("Vostrelian Audio Inc.")
#define kBox_SerialNumber CFSTR("ee8789b9-b72c-49c1-bf5a-6b91053f367e")
#define kBox_FirmwareVersion CFSTR("0.5.1")
#define kDevice_Name CFSTR("Zentravo Speaker")
#define kDevice2_NameFormat CFSTR("Zentravo Speaker %ich 2")
#define kDevice_UIDFormat CFSTR("Zentravo Speaker%ich_UID")
#define kDevice2_UIDFormat CFSTR("Zentravo Speaker%ich_2_UID")
#define kDevice_ModelUIDFormat CFSTR("Zentravo Speaker%ich_ModelUID")
#define kDevice_IconBundleID CFSTR("audio.vostrelian.ZentravoSpeaker2ch")
#define kDevice_IconName CFSTR("ZentravoSpeaker.icns")
#define kClockSource_FixedName CFSTR("Internal Fixed")
#define kClockSource_AdjustableName CFSTR("Internal Adjustable")

// ---------------------------------------------------------------------------------------------
// Global state

static pthread_mutex_t gPlugIn_StateMutex = PTHREAD_MUTEX_INITIALIZER;
static pthread_mutex_t gDevice_IOMutex = PTHREAD_MUTEX_INITIALIZER;
static pthread_mutex_t gRing_Mutex = PTHREAD_MUTEX_INITIALIZER;

static UInt32 gPlugIn_RefCount = 0;
static AudioServerPlugInHostRef gPlugIn_Host = NULL;
static CFStringRef gBox_Name = NULL;
static bool gBox_Acquired = true;
static Float64 gDevice_SampleRate = 48000.0;
static Float64 gDevice_RequestedSampleRate = 0.0;
// Written under the state mutex, read by the clock under the IO mutex.
static _Atomic Float64 gDevice_HostTicksPerFrame = 0.0;
static _Atomic Float64 gDevice_AdjustedTicksPerFrame = 0.0;
static Float32 gPitch_Adjust = 0.5f;
static bool gPitch_Adjust_Enabled = false;
static bool gStream_Input_IsActive = true;
static bool gStream_Output_IsActive = true;
// Written under the state mutex, read lock-free by the IO path and the clock.
static _Atomic Float32 gVolume_Master_Value = 1.0f;
static atomic_bool gMute_Master_Value = false;
static _Atomic UInt32 gClockSource_Value = 0;
static UInt64 gDevice_IOIsRunning = 0;
static UInt64 gDevice2_IOIsRunning = 0;

// Allocated and freed under the state mutex and the ring mutex; used under the ring mutex.
static Float32* gRingBuffer = NULL;
// Output bookkeeping shared by both devices, under the ring mutex. isBufferClear is set after
// every write and cleared once a read has wiped the ring.
static Float64 lastOutputSampleTime = 0.0;
static bool isBufferClear = false;

// Zero-time-stamp clock, under the IO mutex.
static UInt64 gDevice_NumberTimeStamps = 0;
static UInt64 gDevice_AnchorHostTime = 0;
static Float64 gDevice_PreviousTicks = 0.0;

// ---------------------------------------------------------------------------------------------
// Entry table

static HRESULT ZentravoSpeaker_QueryInterface(void* driver, REFIID uuid, LPVOID* outInterface);
static ULONG ZentravoSpeaker_AddRef(void* driver);
static ULONG ZentravoSpeaker_Release(void* driver);
static OSStatus ZentravoSpeaker_Initialize(AudioServerPlugInDriverRef driver, AudioServerPlugInHostRef host);
static OSStatus ZentravoSpeaker_CreateDevice(AudioServerPlugInDriverRef driver, CFDictionaryRef description,
                                             const AudioServerPlugInClientInfo* clientInfo,
                                             AudioObjectID* outDeviceObjectID);
static OSStatus ZentravoSpeaker_DestroyDevice(AudioServerPlugInDriverRef driver, AudioObjectID deviceObjectID);
static OSStatus ZentravoSpeaker_AddDeviceClient(AudioServerPlugInDriverRef driver, AudioObjectID deviceObjectID,
                                                const AudioServerPlugInClientInfo* clientInfo);
static OSStatus ZentravoSpeaker_RemoveDeviceClient(AudioServerPlugInDriverRef driver, AudioObjectID deviceObjectID,
                                                   const AudioServerPlugInClientInfo* clientInfo);
static OSStatus ZentravoSpeaker_PerformDeviceConfigurationChange(AudioServerPlugInDriverRef driver,
                                                                 AudioObjectID deviceObjectID, UInt64 changeAction,
                                                                 void* changeInfo);
static OSStatus ZentravoSpeaker_AbortDeviceConfigurationChange(AudioServerPlugInDriverRef driver,
                                                               AudioObjectID deviceObjectID, UInt64 changeAction,
                                                               void* changeInfo);
static Boolean ZentravoSpeaker_HasProperty(AudioServerPlugInDriverRef driver, AudioObjectID objectID,
                                           pid_t clientProcessID, const AudioObjectPropertyAddress* address);
static OSStatus ZentravoSpeaker_IsPropertySettable(AudioServerPlugInDriverRef driver, AudioObjectID objectID,
                                                   pid_t clientProcessID, const AudioObjectPropertyAddress* address,
                                                   Boolean* outIsSettable);
static OSStatus ZentravoSpeaker_GetPropertyDataSize(AudioServerPlugInDriverRef driver, AudioObjectID objectID,
                                                    pid_t clientProcessID, const AudioObjectPropertyAddress* address,
                                                    UInt32 qualifierDataSize, const void* qualifierData,
                                                    UInt32* outDataSize);
static OSStatus ZentravoSpeaker_GetPropertyData(AudioServerPlugInDriverRef driver, AudioObjectID objectID,
                                                pid_t clientProcessID, const AudioObjectPropertyAddress* address,
                                                UInt32 qualifierDataSize, const void* qualifierData, UInt32 dataSize,
                                                UInt32* outDataSize, void* outData);
static OSStatus ZentravoSpeaker_SetPropertyData(AudioServerPlugInDriverRef driver, AudioObjectID objectID,
                                                pid_t clientProcessID, const AudioObjectPropertyAddress* address,
                                                UInt32 qualifierDataSize, const void* qualifierData, UInt32 dataSize,
                                                const void* data);
static OSStatus ZentravoSpeaker_StartIO(AudioServerPlugInDriverRef driver, AudioObjectID deviceObjectID,
                                        UInt32 clientID);
static OSStatus ZentravoSpeaker_StopIO(AudioServerPlugInDriverRef driver, AudioObjectID deviceObjectID,
                                       UInt32 clientID);
static OSStatus ZentravoSpeaker_GetZeroTimeStamp(AudioServerPlugInDriverRef driver, AudioObjectID deviceObjectID,
                                                 UInt32 clientID, Float64* outSampleTime, UInt64* outHostTime,
                                                 UInt64* outSeed);
static OSStatus ZentravoSpeaker_WillDoIOOperation(AudioServerPlugInDriverRef driver, AudioObjectID deviceObjectID,
                                                  UInt32 clientID, UInt32 operationID, Boolean* outWillDo,
                                                  Boolean* outWillDoInPlace);
static OSStatus ZentravoSpeaker_BeginIOOperation(AudioServerPlugInDriverRef driver, AudioObjectID deviceObjectID,
                                                 UInt32 clientID, UInt32 operationID, UInt32 ioBufferFrameSize,
                                                 const AudioServerPlugInIOCycleInfo* ioCycleInfo);
static OSStatus ZentravoSpeaker_DoIOOperation(AudioServerPlugInDriverRef driver, AudioObjectID deviceObjectID,
                                              AudioObjectID streamObjectID, UInt32 clientID, UInt32 operationID,
                                              UInt32 ioBufferFrameSize, const AudioServerPlugInIOCycleInfo* ioCycleInfo,
                                              void* ioMainBuffer, void* ioSecondaryBuffer);
static OSStatus ZentravoSpeaker_EndIOOperation(AudioServerPlugInDriverRef driver, AudioObjectID deviceObjectID,
                                               UInt32 clientID, UInt32 operationID, UInt32 ioBufferFrameSize,
                                               const AudioServerPlugInIOCycleInfo* ioCycleInfo);

static AudioServerPlugInDriverInterface gAudioServerPlugInDriverInterface = {
    NULL,
    ZentravoSpeaker_QueryInterface,
    ZentravoSpeaker_AddRef,
    ZentravoSpeaker_Release,
    ZentravoSpeaker_Initialize,
    ZentravoSpeaker_CreateDevice,
    ZentravoSpeaker_DestroyDevice,
    ZentravoSpeaker_AddDeviceClient,
    ZentravoSpeaker_RemoveDeviceClient,
    ZentravoSpeaker_PerformDeviceConfigurationChange,
    ZentravoSpeaker_AbortDeviceConfigurationChange,
    ZentravoSpeaker_HasProperty,
    ZentravoSpeaker_IsPropertySettable,
    ZentravoSpeaker_GetPropertyDataSize,
    ZentravoSpeaker_GetPropertyData,
    ZentravoSpeaker_SetPropertyData,
    ZentravoSpeaker_StartIO,
    ZentravoSpeaker_StopIO,
    ZentravoSpeaker_GetZeroTimeStamp,
    ZentravoSpeaker_WillDoIOOperation,
    ZentravoSpeaker_BeginIOOperation,
    ZentravoSpeaker_DoIOOperation,
    ZentravoSpeaker_EndIOOperation,
};
static AudioServerPlugInDriverInterface* gAudioServerPlugInDriverInterfacePtr = &gAudioServerPlugInDriverInterface;
#define gAudioServerPlugInDriverRef (&gAudioServerPlugInDriverInterfacePtr)

static bool is_our_driver(const void* driver)
{
    return driver == (const void*)gAudioServerPlugInDriverRef;
}

static bool is_device(AudioObjectID objectID)
{
    return objectID == Device || objectID == Device2;
}

// ---------------------------------------------------------------------------------------------
// Helpers

// Host ticks per frame from the time base and the current rate; the adjusted value follows the
// pitch: a factor from 1.01 (pitch 0) to 0.99 (pitch 1). Called with the state mutex held.
static void update_adjusted_ticks_per_frame(void)
{
    const Float64 host = atomic_load(&gDevice_HostTicksPerFrame);
    atomic_store(&gDevice_AdjustedTicksPerFrame, host + ((Float64)gPitch_Adjust - 0.5) * (2.0 * host / -100.0));
}

static void update_ticks_per_frame(void)
{
    mach_timebase_info_data_t timebase;
    mach_timebase_info(&timebase);
    atomic_store(&gDevice_HostTicksPerFrame,
                 ((Float64)timebase.denom / (Float64)timebase.numer) * 1000000000.0 / gDevice_SampleRate);
    update_adjusted_ticks_per_frame();
}

static bool is_supported_sample_rate(Float64 rate)
{
    for (size_t i = 0; i < kDevice_SampleRateCount; ++i) {
        if (rate == kDevice_SampleRates[i])
            return true;
    }
    return false;
}

static AudioStreamBasicDescription stream_format(Float64 sampleRate)
{
    const AudioStreamBasicDescription format = {
        .mSampleRate = sampleRate,
        .mFormatID = kAudioFormatLinearPCM,
        .mFormatFlags = kAudioFormatFlagsNativeFloatPacked,
        .mBytesPerPacket = kDevice_BytesPerFrame,
        .mFramesPerPacket = 1,
        .mBytesPerFrame = kDevice_BytesPerFrame,
        .mChannelsPerFrame = kDevice_ChannelCount,
        .mBitsPerChannel = 32,
        .mReserved = 0,
    };
    return format;
}

static bool scope_matches(AudioObjectPropertyScope requested, AudioObjectPropertyScope row)
{
    return requested == kAudioObjectPropertyScopeGlobal || requested == row;
}

typedef enum { ListAll, ListStreams, ListControls } DeviceListKind;

// Collects the device's owned objects of a kind in table order. `out` may be null to count only.
// The pitch-adjust control is left out of control lists while it is not published.
static UInt32 device_list(AudioObjectID device, AudioObjectPropertyScope scope, DeviceListKind kind,
                          bool withPitchAdjust, AudioObjectID* out)
{
    const UInt32 rows = device == Device    ? sizeof kDevice_ObjectList / sizeof kDevice_ObjectList[0]
                        : device == Device2 ? kDevice2_ObjectListSize
                                            : 0;
    UInt32 count = 0;
    for (UInt32 i = 0; i < rows; ++i) {
        const ObjectListEntry* row = &kDevice_ObjectList[i];
        if (!scope_matches(scope, row->scope))
            continue;
        if (kind == ListStreams && row->kind != kObjectKind_Stream)
            continue;
        if (kind == ListControls && (row->kind != kObjectKind_Control || (row->id == PitchAdjust && !withPitchAdjust)))
            continue;
        if (out)
            out[count] = row->id;
        ++count;
    }
    return count;
}

static UInt32 device_object_list_size(AudioObjectPropertyScope scope, AudioObjectID device)
{
    return device_list(device, scope, ListAll, true, NULL);
}

static UInt32 device_stream_list_size(AudioObjectPropertyScope scope, AudioObjectID device)
{
    return device_list(device, scope, ListStreams, true, NULL);
}

static UInt32 device_control_list_size(AudioObjectPropertyScope scope, AudioObjectID device, bool withPitchAdjust)
{
    return device_list(device, scope, ListControls, withPitchAdjust, NULL);
}

static bool pitch_adjust_published(void)
{
    pthread_mutex_lock(&gPlugIn_StateMutex);
    const bool published = gPitch_Adjust_Enabled;
    pthread_mutex_unlock(&gPlugIn_StateMutex);
    return published;
}

static bool box_acquired(void)
{
    pthread_mutex_lock(&gPlugIn_StateMutex);
    const bool acquired = gBox_Acquired;
    pthread_mutex_unlock(&gPlugIn_StateMutex);
    return acquired;
}

// Volume: gain <-> scalar and decibels (Float32 arithmetic).
static Float32 clamp_float(Float32 value, Float32 low, Float32 high)
{
    return fmaxf(low, fminf(value, high));
}

static Float32 volume_gain_to_scalar(Float32 gain)
{
    return gain <= kVolume_MinGain ? 0.0f : (20.0f * log10f(gain) - kVolume_MinDecibels) / -kVolume_MinDecibels;
}

static Float32 volume_gain_to_decibels(Float32 gain)
{
    return gain <= kVolume_MinGain ? kVolume_MinDecibels : 20.0f * log10f(gain);
}

static Float32 volume_decibels_to_gain(Float32 decibels)
{
    if (decibels <= kVolume_MinDecibels)
        return 0.0f;
    if (decibels > kVolume_MaxDecibels)
        return 1.0f;
    return clamp_float(powf(10.0f, decibels / 20.0f), 0.0f, 1.0f);
}

static Float32 volume_scalar_to_gain(Float32 scalar)
{
    return volume_decibels_to_gain(-kVolume_MinDecibels * scalar + kVolume_MinDecibels);
}

// Values in host buffers may sit at any address: copy, never dereference.
static UInt32 read_u32(const void* data)
{
    UInt32 value;
    memcpy(&value, data, sizeof value);
    return value;
}

static Float32 read_f32(const void* data)
{
    Float32 value;
    memcpy(&value, data, sizeof value);
    return value;
}

static Float64 read_f64(const void* data)
{
    Float64 value;
    memcpy(&value, data, sizeof value);
    return value;
}

// A value of fixed size: needs the whole size.
static OSStatus put_value(void* out, UInt32 dataSize, UInt32* outDataSize, const void* value, UInt32 size)
{
    if (dataSize < size)
        return kAudioHardwareBadPropertySizeError;
    memcpy(out, value, size);
    *outDataSize = size;
    return kAudioHardwareNoError;
}

static OSStatus put_u32(void* out, UInt32 dataSize, UInt32* outDataSize, UInt32 value)
{
    return put_value(out, dataSize, outDataSize, &value, sizeof value);
}

static OSStatus put_f32(void* out, UInt32 dataSize, UInt32* outDataSize, Float32 value)
{
    return put_value(out, dataSize, outDataSize, &value, sizeof value);
}

static OSStatus put_f64(void* out, UInt32 dataSize, UInt32* outDataSize, Float64 value)
{
    return put_value(out, dataSize, outDataSize, &value, sizeof value);
}

// Hands an object to the caller, who owns it; on failure the reference is given back here.
static OSStatus put_object(void* out, UInt32 dataSize, UInt32* outDataSize, CFTypeRef object)
{
    if (!object)
        return kAudioHardwareUnspecifiedError;
    const OSStatus status = put_value(out, dataSize, outDataSize, &object, sizeof object);
    if (status != kAudioHardwareNoError)
        CFRelease(object);
    return status;
}

// A list: cut to the whole items that fit, never an error.
static OSStatus put_list(void* out, UInt32 dataSize, UInt32* outDataSize, const void* items, UInt32 count,
                         UInt32 itemSize)
{
    const UInt32 fit = dataSize / itemSize < count ? dataSize / itemSize : count;
    if (fit > 0)
        memcpy(out, items, (size_t)fit * itemSize);
    *outDataSize = fit * itemSize;
    return kAudioHardwareNoError;
}

static CFStringRef formatted_name(CFStringRef format)
{
    return CFStringCreateWithFormat(NULL, NULL, format, kDevice_ChannelCount);
}

static bool string_equals(CFStringRef a, CFStringRef b)
{
    return a && b && CFStringCompare(a, b, 0) == kCFCompareEqualTo;
}

// The device whose UID the qualifier names; 0 when none (or when the qualifier is no string).
static AudioObjectID device_for_uid(CFTypeRef qualifier, bool boxOnly)
{
    if (CFGetTypeID(qualifier) != CFStringGetTypeID())
        return kAudioObjectUnknown;
    AudioObjectID found = kAudioObjectUnknown;
    CFStringRef uid = formatted_name(kDevice_UIDFormat);
    CFStringRef uid2 = boxOnly ? NULL : formatted_name(kDevice2_UIDFormat);
    if (string_equals(qualifier, uid))
        found = boxOnly ? Box : Device;
    else if (string_equals(qualifier, uid2))
        found = Device2;
    if (uid)
        CFRelease(uid);
    if (uid2)
        CFRelease(uid2);
    return found;
}

// ---------------------------------------------------------------------------------------------
// Host calls and queued tasks

static void notify(AudioObjectID objectID, UInt32 count, const AudioObjectPropertyAddress* addresses)
{
    AudioServerPlugInHostRef host = gPlugIn_Host;
    if (host)
        host->PropertiesChanged(host, objectID, count, addresses);
}

static void notify_one(AudioObjectID objectID, AudioObjectPropertySelector selector)
{
    const AudioObjectPropertyAddress address = {selector, kAudioObjectPropertyScopeGlobal,
                                                kAudioObjectPropertyElementMain};
    notify(objectID, 1, &address);
}

static void notify_plugin_device_list(void* context)
{
    (void)context;
    notify_one(PlugIn, kAudioPlugInPropertyDeviceList);
}

static void notify_box_identify(void* context)
{
    (void)context;
    notify_one(Box, kAudioObjectPropertyIdentify);
}

static void request_configuration_change(void* context)
{
    AudioServerPlugInHostRef host = gPlugIn_Host;
    if (host)
        host->RequestDeviceConfigurationChange(host, Device, (UInt64)(uintptr_t)context, NULL);
}

static void queue_configuration_change(LoopbackConfigChangeAction action)
{
    dispatch_async_f(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), (void*)(uintptr_t)action,
                     request_configuration_change);
}

// ---------------------------------------------------------------------------------------------
// Factory, reference counting, initialisation

ZS_EXPORT void* ZentravoSpeaker_Create(CFAllocatorRef allocator, CFUUIDRef requestedTypeUUID);

void* ZentravoSpeaker_Create(CFAllocatorRef allocator, CFUUIDRef requestedTypeUUID)
{
    (void)allocator;
    if (requestedTypeUUID && CFEqual(requestedTypeUUID, kAudioServerPlugInTypeUUID))
        return gAudioServerPlugInDriverRef;
    return NULL;
}

static UInt32 add_reference(void)
{
    pthread_mutex_lock(&gPlugIn_StateMutex);
    if (gPlugIn_RefCount < UINT32_MAX)
        ++gPlugIn_RefCount;
    const UInt32 count = gPlugIn_RefCount;
    pthread_mutex_unlock(&gPlugIn_StateMutex);
    return count;
}

static HRESULT ZentravoSpeaker_QueryInterface(void* driver, REFIID uuid, LPVOID* outInterface)
{
    if (!is_our_driver(driver))
        return kAudioHardwareBadObjectError;
    if (!outInterface)
        return kAudioHardwareIllegalOperationError;
    CFUUIDRef requested = CFUUIDCreateFromUUIDBytes(NULL, uuid);
    if (!requested)
        return kAudioHardwareIllegalOperationError;
    HRESULT result = E_NOINTERFACE;
    if (CFEqual(requested, IUnknownUUID) || CFEqual(requested, kAudioServerPlugInDriverInterfaceUUID)) {
        add_reference();
        *outInterface = gAudioServerPlugInDriverRef;
        result = 0;
    }
    CFRelease(requested);
    return result;
}

static ULONG ZentravoSpeaker_AddRef(void* driver)
{
    return is_our_driver(driver) ? add_reference() : 0;
}

static ULONG ZentravoSpeaker_Release(void* driver)
{
    if (!is_our_driver(driver))
        return 0;
    pthread_mutex_lock(&gPlugIn_StateMutex);
    if (gPlugIn_RefCount > 0)
        --gPlugIn_RefCount;
    const UInt32 count = gPlugIn_RefCount;
    pthread_mutex_unlock(&gPlugIn_StateMutex);
    return count;
}

static OSStatus ZentravoSpeaker_Initialize(AudioServerPlugInDriverRef driver, AudioServerPlugInHostRef host)
{
    if (!is_our_driver(driver))
        return kAudioHardwareBadObjectError;
    if (!host)
        return kAudioHardwareIllegalOperationError;
    gPlugIn_Host = host;

    CFPropertyListRef stored = NULL;
    host->CopyFromStorage(host, kBox_AcquiredStorageKey, &stored);

    pthread_mutex_lock(&gPlugIn_StateMutex);
    if (stored && CFGetTypeID(stored) == CFBooleanGetTypeID()) {
        gBox_Acquired = CFBooleanGetValue((CFBooleanRef)stored);
    } else if (stored && CFGetTypeID(stored) == CFNumberGetTypeID()) {
        SInt32 value = 0;
        CFNumberGetValue((CFNumberRef)stored, kCFNumberSInt32Type, &value);
        gBox_Acquired = value != 0;
    }
    if (!gBox_Name)
        gBox_Name = kBox_DefaultName;
    update_ticks_per_frame();
    pthread_mutex_unlock(&gPlugIn_StateMutex);

    if (stored)
        CFRelease(stored);
    return kAudioHardwareNoError;
}

static OSStatus ZentravoSpeaker_CreateDevice(AudioServerPlugInDriverRef driver, CFDictionaryRef description,
                                             const AudioServerPlugInClientInfo* clientInfo,
                                             AudioObjectID* outDeviceObjectID)
{
    (void)driver;
    (void)description;
    (void)clientInfo;
    (void)outDeviceObjectID;
    return kAudioHardwareUnsupportedOperationError;
}

static OSStatus ZentravoSpeaker_DestroyDevice(AudioServerPlugInDriverRef driver, AudioObjectID deviceObjectID)
{
    (void)driver;
    (void)deviceObjectID;
    return kAudioHardwareUnsupportedOperationError;
}

static OSStatus check_device_call(AudioServerPlugInDriverRef driver, AudioObjectID deviceObjectID)
{
    return is_our_driver(driver) && is_device(deviceObjectID) ? kAudioHardwareNoError : kAudioHardwareBadObjectError;
}

static OSStatus ZentravoSpeaker_AddDeviceClient(AudioServerPlugInDriverRef driver, AudioObjectID deviceObjectID,
                                                const AudioServerPlugInClientInfo* clientInfo)
{
    (void)clientInfo;
    return check_device_call(driver, deviceObjectID);
}

static OSStatus ZentravoSpeaker_RemoveDeviceClient(AudioServerPlugInDriverRef driver, AudioObjectID deviceObjectID,
                                                   const AudioServerPlugInClientInfo* clientInfo)
{
    (void)clientInfo;
    return check_device_call(driver, deviceObjectID);
}

static OSStatus ZentravoSpeaker_PerformDeviceConfigurationChange(AudioServerPlugInDriverRef driver,
                                                                 AudioObjectID deviceObjectID, UInt64 changeAction,
                                                                 void* changeInfo)
{
    (void)changeInfo;
    const OSStatus status = check_device_call(driver, deviceObjectID);
    if (status != kAudioHardwareNoError)
        return status;

    switch (changeAction) {
    case ApplySampleRate: {
        pthread_mutex_lock(&gPlugIn_StateMutex);
        const Float64 requested = gDevice_RequestedSampleRate;
        pthread_mutex_unlock(&gPlugIn_StateMutex);
        if (!is_supported_sample_rate(requested))
            return kAudioHardwareBadObjectError;
        pthread_mutex_lock(&gPlugIn_StateMutex);
        gDevice_SampleRate = requested;
        update_ticks_per_frame();
        pthread_mutex_unlock(&gPlugIn_StateMutex);
        break;
    }
    case EnablePitchAdjust:
    case DisablePitchAdjust:
        pthread_mutex_lock(&gPlugIn_StateMutex);
        gPitch_Adjust_Enabled = changeAction == EnablePitchAdjust;
        pthread_mutex_unlock(&gPlugIn_StateMutex);
        break;
    default:
        break;
    }
    return kAudioHardwareNoError;
}

static OSStatus ZentravoSpeaker_AbortDeviceConfigurationChange(AudioServerPlugInDriverRef driver,
                                                               AudioObjectID deviceObjectID, UInt64 changeAction,
                                                               void* changeInfo)
{
    (void)changeAction;
    (void)changeInfo;
    return check_device_call(driver, deviceObjectID);
}

// ---------------------------------------------------------------------------------------------
// Property tables

#define kSize_List UINT32_MAX

typedef struct {
    AudioObjectPropertySelector selector;
    UInt32 size; // bytes, or kSize_List when the value's items decide
    bool settable;
    bool ioScopesOnly; // exists only in the input and output scopes
} PropertyInfo;

static const PropertyInfo kPlugIn_Properties[] = {
    {kAudioObjectPropertyBaseClass, 4, false, false},
    {kAudioObjectPropertyClass, 4, false, false},
    {kAudioObjectPropertyOwner, 4, false, false},
    {kAudioObjectPropertyManufacturer, 8, false, false},
    {kAudioObjectPropertyOwnedObjects, kSize_List, false, false},
    {kAudioPlugInPropertyBoxList, kSize_List, false, false},
    {kAudioPlugInPropertyDeviceList, kSize_List, false, false},
    {kAudioPlugInPropertyTranslateUIDToBox, 4, false, false},
    {kAudioPlugInPropertyTranslateUIDToDevice, 4, false, false},
    {kAudioPlugInPropertyResourceBundle, 8, false, false},
    {0, 0, false, false},
};

static const PropertyInfo kBox_Properties[] = {
    {kAudioObjectPropertyBaseClass, 4, false, false},
    {kAudioObjectPropertyClass, 4, false, false},
    {kAudioObjectPropertyOwner, 4, false, false},
    {kAudioObjectPropertyName, 8, true, false},
    {kAudioObjectPropertyModelName, 8, false, false},
    {kAudioObjectPropertyManufacturer, 8, false, false},
    {kAudioObjectPropertyOwnedObjects, kSize_List, false, false},
    {kAudioObjectPropertyIdentify, 4, true, false},
    {kAudioObjectPropertySerialNumber, 8, false, false},
    {kAudioObjectPropertyFirmwareVersion, 8, false, false},
    {kAudioBoxPropertyBoxUID, 8, false, false},
    {kAudioBoxPropertyTransportType, 4, false, false},
    {kAudioBoxPropertyHasAudio, 4, false, false},
    {kAudioBoxPropertyHasVideo, 4, false, false},
    {kAudioBoxPropertyHasMIDI, 4, false, false},
    {kAudioBoxPropertyIsProtected, 4, false, false},
    {kAudioBoxPropertyAcquired, 4, true, false},
    {kAudioBoxPropertyAcquisitionFailed, 4, false, false},
    {kAudioBoxPropertyDeviceList, kSize_List, false, false},
    {0, 0, false, false},
};

static const PropertyInfo kDevice_Properties[] = {
    {kAudioObjectPropertyBaseClass, 4, false, false},
    {kAudioObjectPropertyClass, 4, false, false},
    {kAudioObjectPropertyOwner, 4, false, false},
    {kAudioObjectPropertyName, 8, false, false},
    {kAudioObjectPropertyManufacturer, 8, false, false},
    {kAudioDevicePropertyDeviceUID, 8, false, false},
    {kAudioDevicePropertyModelUID, 8, false, false},
    {kAudioDevicePropertyTransportType, 4, false, false},
    {kAudioDevicePropertyRelatedDevices, kSize_List, false, false},
    {kAudioDevicePropertyClockDomain, 4, false, false},
    {kAudioDevicePropertyDeviceIsAlive, 4, false, false},
    {kAudioDevicePropertyDeviceIsRunning, 4, false, false},
    {kAudioDevicePropertyDeviceCanBeDefaultDevice, 4, false, true},
    {kAudioDevicePropertyDeviceCanBeDefaultSystemDevice, 4, false, true},
    {kAudioDevicePropertyLatency, 4, false, true},
    {kAudioDevicePropertySafetyOffset, 4, false, true},
    {kAudioDevicePropertyStreams, kSize_List, false, false},
    {kAudioObjectPropertyOwnedObjects, kSize_List, false, false},
    {kAudioObjectPropertyControlList, kSize_List, false, false},
    {kAudioDevicePropertyNominalSampleRate, 8, true, false},
    {kAudioDevicePropertyAvailableNominalSampleRates, kSize_List, false, false},
    {kAudioDevicePropertyIcon, 8, false, false},
    {kAudioDevicePropertyIsHidden, 4, false, false},
    {kAudioDevicePropertyPreferredChannelsForStereo, 8, false, true},
    {kAudioDevicePropertyPreferredChannelLayout, 52, false, true},
    {kAudioDevicePropertyZeroTimeStampPeriod, 4, false, false},
    {0, 0, false, false},
};

static const PropertyInfo kStream_Properties[] = {
    {kAudioObjectPropertyBaseClass, 4, false, false},
    {kAudioObjectPropertyClass, 4, false, false},
    {kAudioObjectPropertyOwner, 4, false, false},
    {kAudioObjectPropertyOwnedObjects, kSize_List, false, false},
    {kAudioStreamPropertyIsActive, 4, true, false},
    {kAudioStreamPropertyDirection, 4, false, false},
    {kAudioStreamPropertyTerminalType, 4, false, false},
    {kAudioStreamPropertyStartingChannel, 4, false, false},
    {kAudioStreamPropertyLatency, 4, false, false},
    {kAudioStreamPropertyVirtualFormat, sizeof(AudioStreamBasicDescription), true, false},
    {kAudioStreamPropertyPhysicalFormat, sizeof(AudioStreamBasicDescription), true, false},
    {kAudioStreamPropertyAvailableVirtualFormats, kSize_List, false, false},
    {kAudioStreamPropertyAvailablePhysicalFormats, kSize_List, false, false},
    {0, 0, false, false},
};

static const PropertyInfo kControl_Properties[] = {
    {kAudioObjectPropertyBaseClass, 4, false, false},
    {kAudioObjectPropertyClass, 4, false, false},
    {kAudioObjectPropertyOwner, 4, false, false},
    {kAudioObjectPropertyOwnedObjects, kSize_List, false, false},
    {kAudioControlPropertyElement, 4, false, false},
    {kAudioControlPropertyScope, 4, false, false},
    {0, 0, false, false},
};

static const PropertyInfo kVolume_Properties[] = {
    {kAudioLevelControlPropertyScalarValue, 4, true, false},
    {kAudioLevelControlPropertyDecibelValue, 4, true, false},
    {kAudioLevelControlPropertyDecibelRange, sizeof(AudioValueRange), false, false},
    {kAudioLevelControlPropertyConvertScalarToDecibels, 4, false, false},
    {kAudioLevelControlPropertyConvertDecibelsToScalar, 4, false, false},
    {0, 0, false, false},
};

static const PropertyInfo kMute_Properties[] = {
    {kAudioBooleanControlPropertyValue, 4, true, false},
    {0, 0, false, false},
};

static const PropertyInfo kPitchAdjust_Properties[] = {
    {kAudioStereoPanControlPropertyValue, 4, true, false},
    {0, 0, false, false},
};

static const PropertyInfo kClockSource_Properties[] = {
    {kAudioSelectorControlPropertyCurrentItem, 4, true, false},
    {kAudioSelectorControlPropertyAvailableItems, 8, false, false},
    {kAudioSelectorControlPropertyItemName, 8, false, false},
    {0, 0, false, false},
};

static const PropertyInfo* find_in(const PropertyInfo* table, AudioObjectPropertySelector selector)
{
    for (; table->selector != 0; ++table) {
        if (table->selector == selector)
            return table;
    }
    return NULL;
}

// The object's own table (controls: besides the common control table).
static const PropertyInfo* object_properties(AudioObjectID objectID)
{
    switch (objectID) {
    case PlugIn:
        return kPlugIn_Properties;
    case Box:
        return kBox_Properties;
    case Device:
    case Device2:
        return kDevice_Properties;
    case InputStream:
    case OutputStream:
        return kStream_Properties;
    case InputVolume:
    case OutputVolume:
        return kVolume_Properties;
    case InputMute:
    case OutputMute:
        return kMute_Properties;
    case PitchAdjust:
        return kPitchAdjust_Properties;
    case ClockSource:
        return kClockSource_Properties;
    default:
        return NULL;
    }
}

static bool is_control(AudioObjectID objectID)
{
    return objectID >= InputVolume && objectID <= ClockSource && objectID != OutputStream;
}

// Finds the property; '!obj' for an object that does not exist, 'who?' for a missing selector.
static OSStatus find_property(AudioObjectID objectID, AudioObjectPropertySelector selector,
                              const PropertyInfo** outInfo)
{
    const PropertyInfo* table = object_properties(objectID);
    if (!table)
        return kAudioHardwareBadObjectError;
    const PropertyInfo* info = find_in(table, selector);
    if (!info && is_control(objectID))
        info = find_in(kControl_Properties, selector);
    if (!info)
        return kAudioHardwareUnknownPropertyError;
    *outInfo = info;
    return kAudioHardwareNoError;
}

// ---------------------------------------------------------------------------------------------
// Property queries

static Boolean ZentravoSpeaker_HasProperty(AudioServerPlugInDriverRef driver, AudioObjectID objectID,
                                           pid_t clientProcessID, const AudioObjectPropertyAddress* address)
{
    (void)clientProcessID;
    const PropertyInfo* info = NULL;
    if (!is_our_driver(driver) || !address || find_property(objectID, address->mSelector, &info) != kAudioHardwareNoError)
        return false;
    if (info->ioScopesOnly)
        return address->mScope == kAudioObjectPropertyScopeInput || address->mScope == kAudioObjectPropertyScopeOutput;
    return true;
}

static OSStatus ZentravoSpeaker_IsPropertySettable(AudioServerPlugInDriverRef driver, AudioObjectID objectID,
                                                   pid_t clientProcessID, const AudioObjectPropertyAddress* address,
                                                   Boolean* outIsSettable)
{
    (void)clientProcessID;
    if (!is_our_driver(driver))
        return kAudioHardwareBadObjectError;
    if (!address || !outIsSettable)
        return kAudioHardwareIllegalOperationError;
    const PropertyInfo* info = NULL;
    const OSStatus status = find_property(objectID, address->mSelector, &info);
    if (status == kAudioHardwareNoError)
        *outIsSettable = info->settable;
    return status;
}

// Number of items of a list property now.
static UInt32 list_item_count(AudioObjectID objectID, const AudioObjectPropertyAddress* address)
{
    switch (address->mSelector) {
    case kAudioObjectPropertyOwnedObjects:
        if (objectID == PlugIn)
            return box_acquired() ? 2 : 1;
        return is_device(objectID) ? device_object_list_size(address->mScope, objectID) : 0;
    case kAudioPlugInPropertyBoxList:
    case kAudioDevicePropertyRelatedDevices:
        return 1;
    case kAudioPlugInPropertyDeviceList:
    case kAudioBoxPropertyDeviceList:
        return box_acquired() ? 2 : 0;
    case kAudioDevicePropertyStreams:
        return device_stream_list_size(address->mScope, objectID);
    case kAudioObjectPropertyControlList:
        return device_control_list_size(address->mScope, objectID, pitch_adjust_published());
    default:
        return kDevice_SampleRateCount;
    }
}

static UInt32 list_item_size(AudioObjectPropertySelector selector)
{
    switch (selector) {
    case kAudioDevicePropertyAvailableNominalSampleRates:
        return sizeof(AudioValueRange);
    case kAudioStreamPropertyAvailableVirtualFormats:
    case kAudioStreamPropertyAvailablePhysicalFormats:
        return sizeof(AudioStreamRangedDescription);
    default:
        return sizeof(AudioObjectID);
    }
}

static OSStatus ZentravoSpeaker_GetPropertyDataSize(AudioServerPlugInDriverRef driver, AudioObjectID objectID,
                                                    pid_t clientProcessID, const AudioObjectPropertyAddress* address,
                                                    UInt32 qualifierDataSize, const void* qualifierData,
                                                    UInt32* outDataSize)
{
    (void)clientProcessID;
    (void)qualifierDataSize;
    (void)qualifierData;
    if (!is_our_driver(driver))
        return kAudioHardwareBadObjectError;
    if (!address || !outDataSize)
        return kAudioHardwareIllegalOperationError;
    const PropertyInfo* info = NULL;
    const OSStatus status = find_property(objectID, address->mSelector, &info);
    if (status != kAudioHardwareNoError)
        return status;
    *outDataSize = info->size != kSize_List
                       ? info->size
                       : list_item_count(objectID, address) * list_item_size(address->mSelector);
    return kAudioHardwareNoError;
}

static OSStatus get_plugin_property(const AudioObjectPropertyAddress* address, UInt32 qualifierDataSize,
                                    const void* qualifierData, UInt32 dataSize, UInt32* outDataSize, void* outData)
{
    switch (address->mSelector) {
    case kAudioObjectPropertyBaseClass:
        return put_u32(outData, dataSize, outDataSize, kAudioObjectClassID);
    case kAudioObjectPropertyClass:
        return put_u32(outData, dataSize, outDataSize, kAudioPlugInClassID);
    case kAudioObjectPropertyOwner:
        return put_u32(outData, dataSize, outDataSize, kAudioObjectUnknown);
    case kAudioObjectPropertyManufacturer:
        return put_object(outData, dataSize, outDataSize, kPlugIn_Manufacturer);
    case kAudioObjectPropertyOwnedObjects: {
        const AudioObjectID owned[] = {Box, Device};
        return put_list(outData, dataSize, outDataSize, owned, box_acquired() ? 2 : 1, sizeof owned[0]);
    }
    case kAudioPlugInPropertyBoxList: {
        const AudioObjectID boxes[] = {Box};
        return put_list(outData, dataSize, outDataSize, boxes, 1, sizeof boxes[0]);
    }
    case kAudioPlugInPropertyDeviceList: {
        const AudioObjectID devices[] = {Device, Device2};
        return put_list(outData, dataSize, outDataSize, devices, box_acquired() ? 2 : 0, sizeof devices[0]);
    }
    case kAudioPlugInPropertyTranslateUIDToBox:
    case kAudioPlugInPropertyTranslateUIDToDevice: {
        if (!qualifierData || qualifierDataSize != sizeof(CFStringRef) || dataSize < sizeof(AudioObjectID))
            return kAudioHardwareBadPropertySizeError;
        CFTypeRef uid;
        memcpy(&uid, qualifierData, sizeof uid);
        const bool toBox = address->mSelector == kAudioPlugInPropertyTranslateUIDToBox;
        return put_u32(outData, dataSize, outDataSize, uid ? device_for_uid(uid, toBox) : kAudioObjectUnknown);
    }
    case kAudioPlugInPropertyResourceBundle:
        return put_object(outData, dataSize, outDataSize, CFSTR(""));
    default:
        return kAudioHardwareUnknownPropertyError;
    }
}

static OSStatus get_box_property(const AudioObjectPropertyAddress* address, UInt32 dataSize, UInt32* outDataSize,
                                 void* outData)
{
    switch (address->mSelector) {
    case kAudioObjectPropertyBaseClass:
        return put_u32(outData, dataSize, outDataSize, kAudioObjectClassID);
    case kAudioObjectPropertyClass:
        return put_u32(outData, dataSize, outDataSize, kAudioBoxClassID);
    case kAudioObjectPropertyOwner:
        return put_u32(outData, dataSize, outDataSize, PlugIn);
    case kAudioObjectPropertyName: {
        if (dataSize < sizeof(CFStringRef))
            return kAudioHardwareBadPropertySizeError;
        pthread_mutex_lock(&gPlugIn_StateMutex);
        CFStringRef name = gBox_Name ? CFRetain(gBox_Name) : NULL;
        pthread_mutex_unlock(&gPlugIn_StateMutex);
        return put_object(outData, dataSize, outDataSize, name);
    }
    case kAudioObjectPropertyModelName:
        return put_object(outData, dataSize, outDataSize, kBox_ModelName);
    case kAudioObjectPropertyManufacturer:
        return put_object(outData, dataSize, outDataSize, kManufacturer);
    case kAudioObjectPropertyOwnedObjects:
        return put_list(outData, dataSize, outDataSize, NULL, 0, sizeof(AudioObjectID));
    case kAudioObjectPropertyIdentify:
    case kAudioBoxPropertyHasVideo:
    case kAudioBoxPropertyHasMIDI:
    case kAudioBoxPropertyIsProtected:
    case kAudioBoxPropertyAcquisitionFailed:
        return put_u32(outData, dataSize, outDataSize, 0);
    case kAudioObjectPropertySerialNumber:
        return put_object(outData, dataSize, outDataSize, kBox_SerialNumber);
    case kAudioObjectPropertyFirmwareVersion:
        return put_object(outData, dataSize, outDataSize, kBox_FirmwareVersion);
    case kAudioBoxPropertyBoxUID:
        return put_object(outData, dataSize, outDataSize, formatted_name(kDevice_UIDFormat));
    case kAudioBoxPropertyTransportType:
        return put_u32(outData, dataSize, outDataSize, kAudioDeviceTransportTypeVirtual);
    case kAudioBoxPropertyHasAudio:
        return put_u32(outData, dataSize, outDataSize, 1);
    case kAudioBoxPropertyAcquired:
        return put_u32(outData, dataSize, outDataSize, box_acquired() ? 1 : 0);
    case kAudioBoxPropertyDeviceList: {
        const AudioObjectID devices[] = {Device, Device2};
        if (!box_acquired())
            return put_list(outData, dataSize, outDataSize, devices, 0, sizeof devices[0]);
        if (dataSize < sizeof devices[0]) {
            *outDataSize = 0;
            return kAudioHardwareBadPropertySizeError;
        }
        return put_list(outData, dataSize, outDataSize, devices, 2, sizeof devices[0]);
    }
    default:
        return kAudioHardwareUnknownPropertyError;
    }
}

static OSStatus get_device_property(AudioObjectID device, const AudioObjectPropertyAddress* address,
                                    UInt32 dataSize, UInt32* outDataSize, void* outData)
{
    switch (address->mSelector) {
    case kAudioObjectPropertyBaseClass:
        return put_u32(outData, dataSize, outDataSize, kAudioObjectClassID);
    case kAudioObjectPropertyClass:
        return put_u32(outData, dataSize, outDataSize, kAudioDeviceClassID);
    case kAudioObjectPropertyOwner:
        return put_u32(outData, dataSize, outDataSize, PlugIn);
    case kAudioObjectPropertyName:
        if (dataSize < sizeof(CFStringRef))
            return kAudioHardwareBadPropertySizeError;
        return put_object(outData, dataSize, outDataSize,
                          device == Device ? kDevice_Name : formatted_name(kDevice2_NameFormat));
    case kAudioObjectPropertyManufacturer:
        return put_object(outData, dataSize, outDataSize, kManufacturer);
    case kAudioDevicePropertyDeviceUID:
        if (dataSize < sizeof(CFStringRef))
            return kAudioHardwareBadPropertySizeError;
        return put_object(outData, dataSize, outDataSize,
                          formatted_name(device == Device ? kDevice_UIDFormat : kDevice2_UIDFormat));
    case kAudioDevicePropertyModelUID:
        if (dataSize < sizeof(CFStringRef))
            return kAudioHardwareBadPropertySizeError;
        return put_object(outData, dataSize, outDataSize, formatted_name(kDevice_ModelUIDFormat));
    case kAudioDevicePropertyTransportType:
        return put_u32(outData, dataSize, outDataSize, kAudioDeviceTransportTypeVirtual);
    case kAudioDevicePropertyRelatedDevices:
        return put_list(outData, dataSize, outDataSize, &device, 1, sizeof device);
    case kAudioDevicePropertyClockDomain:
    case kAudioDevicePropertyLatency:
    case kAudioDevicePropertySafetyOffset:
        return put_u32(outData, dataSize, outDataSize, 0);
    case kAudioDevicePropertyDeviceIsAlive:
    case kAudioDevicePropertyDeviceCanBeDefaultDevice:
    case kAudioDevicePropertyDeviceCanBeDefaultSystemDevice:
        return put_u32(outData, dataSize, outDataSize, 1);
    case kAudioDevicePropertyDeviceIsRunning: {
        pthread_mutex_lock(&gPlugIn_StateMutex);
        const bool running = (device == Device ? gDevice_IOIsRunning : gDevice2_IOIsRunning) != 0;
        pthread_mutex_unlock(&gPlugIn_StateMutex);
        return put_u32(outData, dataSize, outDataSize, running ? 1 : 0);
    }
    case kAudioDevicePropertyStreams:
    case kAudioObjectPropertyOwnedObjects:
    case kAudioObjectPropertyControlList: {
        AudioObjectID items[sizeof kDevice_ObjectList / sizeof kDevice_ObjectList[0]];
        const DeviceListKind kind = address->mSelector == kAudioDevicePropertyStreams     ? ListStreams
                                    : address->mSelector == kAudioObjectPropertyControlList ? ListControls
                                                                                            : ListAll;
        const UInt32 count = device_list(device, address->mScope, kind, pitch_adjust_published(), items);
        return put_list(outData, dataSize, outDataSize, items, count, sizeof items[0]);
    }
    case kAudioDevicePropertyNominalSampleRate: {
        pthread_mutex_lock(&gPlugIn_StateMutex);
        const Float64 rate = gDevice_SampleRate;
        pthread_mutex_unlock(&gPlugIn_StateMutex);
        return put_f64(outData, dataSize, outDataSize, rate);
    }
    case kAudioDevicePropertyAvailableNominalSampleRates: {
        AudioValueRange ranges[kDevice_SampleRateCount];
        for (size_t i = 0; i < kDevice_SampleRateCount; ++i)
            ranges[i] = (AudioValueRange){kDevice_SampleRates[i], kDevice_SampleRates[i]};
        return put_list(outData, dataSize, outDataSize, ranges, kDevice_SampleRateCount, sizeof ranges[0]);
    }
    case kAudioDevicePropertyIcon: {
        if (dataSize < sizeof(CFURLRef))
            return kAudioHardwareBadPropertySizeError;
        CFBundleRef bundle = CFBundleGetBundleWithIdentifier(kDevice_IconBundleID);
        if (!bundle)
            return kAudioHardwareUnspecifiedError;
        return put_object(outData, dataSize, outDataSize, CFBundleCopyResourceURL(bundle, kDevice_IconName, NULL, NULL));
    }
    case kAudioDevicePropertyIsHidden:
        return put_u32(outData, dataSize, outDataSize, device == Device2 ? 1 : 0);
    case kAudioDevicePropertyPreferredChannelsForStereo: {
        const UInt32 channels[2] = {1, 2};
        return put_value(outData, dataSize, outDataSize, channels, sizeof channels);
    }
    case kAudioDevicePropertyPreferredChannelLayout: {
        enum { kLayoutSize = offsetof(AudioChannelLayout, mChannelDescriptions) + 2 * sizeof(AudioChannelDescription) };
        if (dataSize < kLayoutSize)
            return kAudioHardwareBadPropertySizeError;
        const UInt32 header[3] = {kAudioChannelLayoutTag_UseChannelDescriptions, 0, 2};
        const AudioChannelDescription descriptions[2] = {
            {kAudioChannelLabel_Left, 0, {0, 0, 0}},
            {kAudioChannelLabel_Right, 0, {0, 0, 0}},
        };
        memcpy(outData, header, sizeof header);
        memcpy((char*)outData + offsetof(AudioChannelLayout, mChannelDescriptions), descriptions, sizeof descriptions);
        *outDataSize = kLayoutSize;
        return kAudioHardwareNoError;
    }
    case kAudioDevicePropertyZeroTimeStampPeriod:
        return put_u32(outData, dataSize, outDataSize, kDevice_ZeroTimeStampPeriod);
    default:
        return kAudioHardwareUnknownPropertyError;
    }
}

static OSStatus get_stream_property(AudioObjectID stream, const AudioObjectPropertyAddress* address,
                                    UInt32 dataSize, UInt32* outDataSize, void* outData)
{
    const bool input = stream == InputStream;
    switch (address->mSelector) {
    case kAudioObjectPropertyBaseClass:
        return put_u32(outData, dataSize, outDataSize, kAudioObjectClassID);
    case kAudioObjectPropertyClass:
        return put_u32(outData, dataSize, outDataSize, kAudioStreamClassID);
    case kAudioObjectPropertyOwner:
        return put_u32(outData, dataSize, outDataSize, Device);
    case kAudioObjectPropertyOwnedObjects:
        return put_list(outData, dataSize, outDataSize, NULL, 0, sizeof(AudioObjectID));
    case kAudioStreamPropertyIsActive: {
        pthread_mutex_lock(&gPlugIn_StateMutex);
        const bool active = input ? gStream_Input_IsActive : gStream_Output_IsActive;
        pthread_mutex_unlock(&gPlugIn_StateMutex);
        return put_u32(outData, dataSize, outDataSize, active ? 1 : 0);
    }
    case kAudioStreamPropertyDirection:
        return put_u32(outData, dataSize, outDataSize, input ? 1 : 0);
    case kAudioStreamPropertyTerminalType:
        return put_u32(outData, dataSize, outDataSize,
                       input ? kAudioStreamTerminalTypeMicrophone : kAudioStreamTerminalTypeSpeaker);
    case kAudioStreamPropertyStartingChannel:
        return put_u32(outData, dataSize, outDataSize, 1);
    case kAudioStreamPropertyLatency:
        return put_u32(outData, dataSize, outDataSize, 0);
    case kAudioStreamPropertyVirtualFormat:
    case kAudioStreamPropertyPhysicalFormat: {
        pthread_mutex_lock(&gPlugIn_StateMutex);
        const AudioStreamBasicDescription format = stream_format(gDevice_SampleRate);
        pthread_mutex_unlock(&gPlugIn_StateMutex);
        return put_value(outData, dataSize, outDataSize, &format, sizeof format);
    }
    case kAudioStreamPropertyAvailableVirtualFormats:
    case kAudioStreamPropertyAvailablePhysicalFormats: {
        AudioStreamRangedDescription formats[kDevice_SampleRateCount];
        for (size_t i = 0; i < kDevice_SampleRateCount; ++i) {
            formats[i].mFormat = stream_format(kDevice_SampleRates[i]);
            formats[i].mSampleRateRange = (AudioValueRange){kDevice_SampleRates[i], kDevice_SampleRates[i]};
        }
        return put_list(outData, dataSize, outDataSize, formats, kDevice_SampleRateCount, sizeof formats[0]);
    }
    default:
        return kAudioHardwareUnknownPropertyError;
    }
}

static OSStatus get_control_property(AudioObjectID control, const AudioObjectPropertyAddress* address,
                                     UInt32 qualifierDataSize, const void* qualifierData, UInt32 dataSize,
                                     UInt32* outDataSize, void* outData)
{
    switch (address->mSelector) {
    case kAudioObjectPropertyBaseClass:
        return put_u32(outData, dataSize, outDataSize,
                       control == InputVolume || control == OutputVolume ? kAudioLevelControlClassID
                       : control == InputMute || control == OutputMute   ? kAudioBooleanControlClassID
                       : control == PitchAdjust                          ? kAudioStereoPanControlClassID
                                                                         : kAudioSelectorControlClassID);
    case kAudioObjectPropertyClass:
        return put_u32(outData, dataSize, outDataSize,
                       control == InputVolume || control == OutputVolume ? kAudioVolumeControlClassID
                       : control == InputMute || control == OutputMute   ? kAudioMuteControlClassID
                       : control == PitchAdjust                          ? kAudioStereoPanControlClassID
                                                                         : kAudioClockSourceControlClassID);
    case kAudioObjectPropertyOwner:
        return put_u32(outData, dataSize, outDataSize, Device);
    case kAudioObjectPropertyOwnedObjects:
        return put_list(outData, dataSize, outDataSize, NULL, 0, sizeof(AudioObjectID));
    case kAudioControlPropertyElement:
        return put_u32(outData, dataSize, outDataSize, kAudioObjectPropertyElementMain);
    case kAudioControlPropertyScope:
        return put_u32(outData, dataSize, outDataSize,
                       control == InputVolume || control == InputMute ? kAudioObjectPropertyScopeInput
                       : control == ClockSource                      ? kAudioObjectPropertyScopeGlobal
                                                                     : kAudioObjectPropertyScopeOutput);
    case kAudioLevelControlPropertyScalarValue:
    case kAudioLevelControlPropertyDecibelValue: {
        pthread_mutex_lock(&gPlugIn_StateMutex);
        const Float32 gain = atomic_load(&gVolume_Master_Value);
        pthread_mutex_unlock(&gPlugIn_StateMutex);
        return put_f32(outData, dataSize, outDataSize,
                       address->mSelector == kAudioLevelControlPropertyScalarValue ? volume_gain_to_scalar(gain)
                                                                                   : volume_gain_to_decibels(gain));
    }
    case kAudioLevelControlPropertyDecibelRange: {
        const AudioValueRange range = {kVolume_MinDecibels, kVolume_MaxDecibels};
        return put_value(outData, dataSize, outDataSize, &range, sizeof range);
    }
    case kAudioLevelControlPropertyConvertScalarToDecibels: {
        if (dataSize < sizeof(Float32))
            return kAudioHardwareBadPropertySizeError;
        const Float32 scalar = clamp_float(read_f32(outData), 0.0f, 1.0f);
        return put_f32(outData, dataSize, outDataSize, -kVolume_MinDecibels * scalar * scalar + kVolume_MinDecibels);
    }
    case kAudioLevelControlPropertyConvertDecibelsToScalar: {
        if (dataSize < sizeof(Float32))
            return kAudioHardwareBadPropertySizeError;
        const Float32 decibels = clamp_float(read_f32(outData), kVolume_MinDecibels, kVolume_MaxDecibels);
        return put_f32(outData, dataSize, outDataSize,
                       sqrtf((decibels - kVolume_MinDecibels) / -kVolume_MinDecibels));
    }
    case kAudioBooleanControlPropertyValue: {
        pthread_mutex_lock(&gPlugIn_StateMutex);
        const bool muted = atomic_load(&gMute_Master_Value);
        pthread_mutex_unlock(&gPlugIn_StateMutex);
        return put_u32(outData, dataSize, outDataSize, muted ? 1 : 0);
    }
    case kAudioStereoPanControlPropertyValue: {
        pthread_mutex_lock(&gPlugIn_StateMutex);
        const Float32 pitch = gPitch_Adjust;
        pthread_mutex_unlock(&gPlugIn_StateMutex);
        return put_f32(outData, dataSize, outDataSize, pitch);
    }
    case kAudioSelectorControlPropertyCurrentItem: {
        pthread_mutex_lock(&gPlugIn_StateMutex);
        const UInt32 item = atomic_load(&gClockSource_Value);
        pthread_mutex_unlock(&gPlugIn_StateMutex);
        return put_u32(outData, dataSize, outDataSize, item);
    }
    case kAudioSelectorControlPropertyAvailableItems: {
        const UInt32 items[2] = {0, 1};
        return put_value(outData, dataSize, outDataSize, items, sizeof items);
    }
    case kAudioSelectorControlPropertyItemName: {
        if (qualifierDataSize != sizeof(UInt32) || dataSize < sizeof(CFStringRef))
            return kAudioHardwareBadPropertySizeError;
        if (!qualifierData)
            return kAudioHardwareIllegalOperationError;
        const UInt32 item = read_u32(qualifierData);
        if (item > 1)
            return kAudioHardwareIllegalOperationError;
        return put_object(outData, dataSize, outDataSize, item == 0 ? kClockSource_FixedName : kClockSource_AdjustableName);
    }
    default:
        return kAudioHardwareUnknownPropertyError;
    }
}

static OSStatus ZentravoSpeaker_GetPropertyData(AudioServerPlugInDriverRef driver, AudioObjectID objectID,
                                                pid_t clientProcessID, const AudioObjectPropertyAddress* address,
                                                UInt32 qualifierDataSize, const void* qualifierData, UInt32 dataSize,
                                                UInt32* outDataSize, void* outData)
{
    (void)clientProcessID;
    if (!is_our_driver(driver))
        return kAudioHardwareBadObjectError;
    if (!address || !outDataSize || !outData)
        return kAudioHardwareIllegalOperationError;
    const PropertyInfo* info = NULL;
    const OSStatus status = find_property(objectID, address->mSelector, &info);
    if (status != kAudioHardwareNoError)
        return status;

    switch (objectID) {
    case PlugIn:
        return get_plugin_property(address, qualifierDataSize, qualifierData, dataSize, outDataSize, outData);
    case Box:
        return get_box_property(address, dataSize, outDataSize, outData);
    case Device:
    case Device2:
        return get_device_property(objectID, address, dataSize, outDataSize, outData);
    case InputStream:
    case OutputStream:
        return get_stream_property(objectID, address, dataSize, outDataSize, outData);
    default:
        return get_control_property(objectID, address, qualifierDataSize, qualifierData, dataSize, outDataSize,
                                    outData);
    }
}

// ---------------------------------------------------------------------------------------------
// Property changes

static OSStatus set_box_property(const AudioObjectPropertyAddress* address, UInt32 dataSize, const void* data)
{
    switch (address->mSelector) {
    case kAudioObjectPropertyName: {
        if (!data)
            return kAudioHardwareIllegalOperationError;
        if (dataSize != sizeof(CFStringRef))
            return kAudioHardwareBadPropertySizeError;
        CFTypeRef name;
        memcpy(&name, data, sizeof name);
        // Only a string can be a name: anything else is refused, never kept.
        if (!name || CFGetTypeID(name) != CFStringGetTypeID())
            return kAudioHardwareIllegalOperationError;
        pthread_mutex_lock(&gPlugIn_StateMutex);
        CFRetain(name);
        if (gBox_Name)
            CFRelease(gBox_Name);
        gBox_Name = name;
        pthread_mutex_unlock(&gPlugIn_StateMutex);
        notify_one(Box, kAudioObjectPropertyName);
        return kAudioHardwareNoError;
    }
    case kAudioBoxPropertyAcquired: {
        if (dataSize != sizeof(UInt32))
            return kAudioHardwareBadPropertySizeError;
        if (!data)
            return kAudioHardwareIllegalOperationError;
        const bool acquired = read_u32(data) != 0;
        pthread_mutex_lock(&gPlugIn_StateMutex);
        const bool changed = acquired != gBox_Acquired;
        if (changed) {
            gBox_Acquired = acquired;
            AudioServerPlugInHostRef host = gPlugIn_Host;
            if (host)
                host->WriteToStorage(host, kBox_AcquiredStorageKey, acquired ? kCFBooleanTrue : kCFBooleanFalse);
            dispatch_async_f(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), NULL,
                             notify_plugin_device_list);
        }
        pthread_mutex_unlock(&gPlugIn_StateMutex);
        if (changed) {
            const AudioObjectPropertyAddress changes[2] = {
                {kAudioBoxPropertyAcquired, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain},
                {kAudioBoxPropertyDeviceList, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain},
            };
            notify(Box, 2, changes);
        }
        return kAudioHardwareNoError;
    }
    case kAudioObjectPropertyIdentify: {
        SystemLog(LOG_NOTICE, "The identify property has been set on the Box implemented by the ZentravoSpeaker driver.");
        if (dataSize != sizeof(UInt32))
            return kAudioHardwareBadPropertySizeError;
        dispatch_after_f(dispatch_time(DISPATCH_TIME_NOW, 2 * (int64_t)NSEC_PER_SEC),
                         dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), NULL, notify_box_identify);
        return kAudioHardwareNoError;
    }
    default:
        return kAudioHardwareUnknownPropertyError;
    }
}

// Stores a requested rate and asks the host for the change when it differs from the current one.
static OSStatus request_sample_rate(Float64 rate)
{
    if (!is_supported_sample_rate(rate))
        return kAudioHardwareIllegalOperationError;
    pthread_mutex_lock(&gPlugIn_StateMutex);
    gDevice_RequestedSampleRate = rate;
    const Float64 current = gDevice_SampleRate;
    pthread_mutex_unlock(&gPlugIn_StateMutex);
    if (rate != current)
        queue_configuration_change(ApplySampleRate);
    return kAudioHardwareNoError;
}

static OSStatus set_stream_property(AudioObjectID stream, const AudioObjectPropertyAddress* address,
                                    const void* data)
{
    switch (address->mSelector) {
    case kAudioStreamPropertyIsActive: {
        const bool active = read_u32(data) != 0;
        pthread_mutex_lock(&gPlugIn_StateMutex);
        bool* flag = stream == InputStream ? &gStream_Input_IsActive : &gStream_Output_IsActive;
        const bool changed = *flag != active;
        *flag = active;
        pthread_mutex_unlock(&gPlugIn_StateMutex);
        if (changed)
            notify_one(stream, kAudioStreamPropertyIsActive);
        return kAudioHardwareNoError;
    }
    case kAudioStreamPropertyVirtualFormat:
    case kAudioStreamPropertyPhysicalFormat: {
        AudioStreamBasicDescription format;
        memcpy(&format, data, sizeof format);
        const AudioStreamBasicDescription fixed = stream_format(format.mSampleRate);
        if (format.mFormatID != fixed.mFormatID || format.mFormatFlags != fixed.mFormatFlags
            || format.mBytesPerPacket != fixed.mBytesPerPacket || format.mFramesPerPacket != fixed.mFramesPerPacket
            || format.mBytesPerFrame != fixed.mBytesPerFrame || format.mChannelsPerFrame != fixed.mChannelsPerFrame
            || format.mBitsPerChannel != fixed.mBitsPerChannel)
            return kAudioDeviceUnsupportedFormatError;
        return request_sample_rate(format.mSampleRate);
    }
    default:
        return kAudioHardwareUnknownPropertyError;
    }
}

static OSStatus set_control_property(AudioObjectID control, const AudioObjectPropertyAddress* address,
                                     const void* data)
{
    switch (address->mSelector) {
    case kAudioLevelControlPropertyScalarValue:
    case kAudioLevelControlPropertyDecibelValue: {
        const Float32 value = read_f32(data);
        const Float32 gain = address->mSelector == kAudioLevelControlPropertyScalarValue
                                 ? volume_scalar_to_gain(value)
                                 : volume_decibels_to_gain(value);
        pthread_mutex_lock(&gPlugIn_StateMutex);
        const bool changed = gain != atomic_load(&gVolume_Master_Value);
        if (changed)
            atomic_store(&gVolume_Master_Value, gain);
        pthread_mutex_unlock(&gPlugIn_StateMutex);
        if (changed) {
            const AudioObjectPropertyAddress changes[2] = {
                {kAudioLevelControlPropertyScalarValue, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain},
                {kAudioLevelControlPropertyDecibelValue, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain},
            };
            notify(control, 2, changes);
        }
        return kAudioHardwareNoError;
    }
    case kAudioBooleanControlPropertyValue: {
        const bool muted = read_u32(data) != 0;
        pthread_mutex_lock(&gPlugIn_StateMutex);
        const bool changed = muted != atomic_load(&gMute_Master_Value);
        if (changed)
            atomic_store(&gMute_Master_Value, muted);
        pthread_mutex_unlock(&gPlugIn_StateMutex);
        if (changed)
            notify_one(control, kAudioBooleanControlPropertyValue);
        return kAudioHardwareNoError;
    }
    case kAudioStereoPanControlPropertyValue: {
        const Float32 pitch = clamp_float(read_f32(data), 0.0f, 1.0f);
        pthread_mutex_lock(&gPlugIn_StateMutex);
        const bool changed = pitch != gPitch_Adjust;
        if (changed) {
            gPitch_Adjust = pitch;
            update_adjusted_ticks_per_frame();
        }
        pthread_mutex_unlock(&gPlugIn_StateMutex);
        if (changed)
            notify_one(PitchAdjust, kAudioStereoPanControlPropertyValue);
        return kAudioHardwareNoError;
    }
    case kAudioSelectorControlPropertyCurrentItem: {
        const UInt32 given = read_u32(data);
        const UInt32 item = given == 0 ? 0 : 1;
        pthread_mutex_lock(&gPlugIn_StateMutex);
        const bool changed = item != atomic_load(&gClockSource_Value);
        if (changed) {
            atomic_store(&gClockSource_Value, item);
            queue_configuration_change(given == 0 ? DisablePitchAdjust : EnablePitchAdjust);
        }
        pthread_mutex_unlock(&gPlugIn_StateMutex);
        if (changed)
            notify_one(ClockSource, kAudioSelectorControlPropertyCurrentItem);
        return kAudioHardwareNoError;
    }
    default:
        return kAudioHardwareUnknownPropertyError;
    }
}

static OSStatus ZentravoSpeaker_SetPropertyData(AudioServerPlugInDriverRef driver, AudioObjectID objectID,
                                                pid_t clientProcessID, const AudioObjectPropertyAddress* address,
                                                UInt32 qualifierDataSize, const void* qualifierData, UInt32 dataSize,
                                                const void* data)
{
    (void)clientProcessID;
    (void)qualifierDataSize;
    (void)qualifierData;
    if (!is_our_driver(driver) || !object_properties(objectID))
        return kAudioHardwareBadObjectError;
    if (!address)
        return kAudioHardwareIllegalOperationError;
    const PropertyInfo* info = NULL;
    if (objectID == PlugIn || find_property(objectID, address->mSelector, &info) != kAudioHardwareNoError
        || !info->settable)
        return kAudioHardwareUnknownPropertyError;
    if (objectID == Box)
        return set_box_property(address, dataSize, data);
    if (dataSize != info->size)
        return kAudioHardwareBadPropertySizeError;
    if (!data)
        return kAudioHardwareIllegalOperationError;

    if (is_device(objectID))
        return request_sample_rate(read_f64(data));
    if (objectID == InputStream || objectID == OutputStream)
        return set_stream_property(objectID, address, data);
    return set_control_property(objectID, address, data);
}

// ---------------------------------------------------------------------------------------------
// IO

static OSStatus ZentravoSpeaker_StartIO(AudioServerPlugInDriverRef driver, AudioObjectID deviceObjectID,
                                        UInt32 clientID)
{
    (void)clientID;
    const OSStatus status = check_device_call(driver, deviceObjectID);
    if (status != kAudioHardwareNoError)
        return status;

    pthread_mutex_lock(&gPlugIn_StateMutex);
    UInt64* count = deviceObjectID == Device ? &gDevice_IOIsRunning : &gDevice2_IOIsRunning;
    if (*count == UINT64_MAX) {
        pthread_mutex_unlock(&gPlugIn_StateMutex);
        return kAudioHardwareIllegalOperationError;
    }
    if (!gRingBuffer) {
        Float32* ring = CFAllocatorAllocate(kCFAllocatorDefault, kRing_Samples * sizeof(Float32), 0);
        if (!ring) {
            pthread_mutex_unlock(&gPlugIn_StateMutex);
            return kAudioHardwareUnspecifiedError;
        }
        vDSP_vclr(ring, 1, kRing_Samples);

        pthread_mutex_lock(&gDevice_IOMutex);
        gDevice_NumberTimeStamps = 0;
        gDevice_AnchorHostTime = mach_absolute_time();
        gDevice_PreviousTicks = 0.0;
        pthread_mutex_unlock(&gDevice_IOMutex);

        pthread_mutex_lock(&gRing_Mutex);
        gRingBuffer = ring;
        pthread_mutex_unlock(&gRing_Mutex);
    }
    ++*count;
    pthread_mutex_unlock(&gPlugIn_StateMutex);
    return kAudioHardwareNoError;
}

static OSStatus ZentravoSpeaker_StopIO(AudioServerPlugInDriverRef driver, AudioObjectID deviceObjectID,
                                       UInt32 clientID)
{
    (void)clientID;
    const OSStatus status = check_device_call(driver, deviceObjectID);
    if (status != kAudioHardwareNoError)
        return status;

    pthread_mutex_lock(&gPlugIn_StateMutex);
    UInt64* count = deviceObjectID == Device ? &gDevice_IOIsRunning : &gDevice2_IOIsRunning;
    if (*count == 0) {
        pthread_mutex_unlock(&gPlugIn_StateMutex);
        return kAudioHardwareIllegalOperationError;
    }
    --*count;
    if (gDevice_IOIsRunning == 0 && gDevice2_IOIsRunning == 0 && gRingBuffer) {
        pthread_mutex_lock(&gRing_Mutex);
        Float32* ring = gRingBuffer;
        gRingBuffer = NULL;
        pthread_mutex_unlock(&gRing_Mutex);
        CFAllocatorDeallocate(kCFAllocatorDefault, ring);
    }
    pthread_mutex_unlock(&gPlugIn_StateMutex);
    return kAudioHardwareNoError;
}

static OSStatus ZentravoSpeaker_GetZeroTimeStamp(AudioServerPlugInDriverRef driver, AudioObjectID deviceObjectID,
                                                 UInt32 clientID, Float64* outSampleTime, UInt64* outHostTime,
                                                 UInt64* outSeed)
{
    (void)clientID;
    const OSStatus status = check_device_call(driver, deviceObjectID);
    if (status != kAudioHardwareNoError)
        return status;
    if (!outSampleTime || !outHostTime || !outSeed)
        return kAudioHardwareIllegalOperationError;

    pthread_mutex_lock(&gDevice_IOMutex);
    const UInt64 now = mach_absolute_time();
    const Float64 ticksPerFrame = atomic_load(&gClockSource_Value) != 0 ? atomic_load(&gDevice_AdjustedTicksPerFrame)
                                                                         : atomic_load(&gDevice_HostTicksPerFrame);
    const Float64 next = ticksPerFrame * kDevice_ZeroTimeStampPeriod + gDevice_PreviousTicks;
    if (gDevice_AnchorHostTime + (UInt64)next <= now) {
        ++gDevice_NumberTimeStamps;
        gDevice_PreviousTicks = next;
    }
    *outSampleTime = (Float64)gDevice_NumberTimeStamps * kDevice_ZeroTimeStampPeriod;
    *outHostTime = (UInt64)((Float64)gDevice_AnchorHostTime + gDevice_PreviousTicks);
    *outSeed = 1;
    pthread_mutex_unlock(&gDevice_IOMutex);
    return kAudioHardwareNoError;
}

static OSStatus ZentravoSpeaker_WillDoIOOperation(AudioServerPlugInDriverRef driver, AudioObjectID deviceObjectID,
                                                  UInt32 clientID, UInt32 operationID, Boolean* outWillDo,
                                                  Boolean* outWillDoInPlace)
{
    (void)clientID;
    const OSStatus status = check_device_call(driver, deviceObjectID);
    if (status != kAudioHardwareNoError)
        return status;
    if (outWillDo)
        *outWillDo = operationID == kAudioServerPlugInIOOperationReadInput
                     || operationID == kAudioServerPlugInIOOperationWriteMix;
    if (outWillDoInPlace)
        *outWillDoInPlace = true;
    return kAudioHardwareNoError;
}

static OSStatus ZentravoSpeaker_BeginIOOperation(AudioServerPlugInDriverRef driver, AudioObjectID deviceObjectID,
                                                 UInt32 clientID, UInt32 operationID, UInt32 ioBufferFrameSize,
                                                 const AudioServerPlugInIOCycleInfo* ioCycleInfo)
{
    (void)clientID;
    (void)operationID;
    (void)ioBufferFrameSize;
    (void)ioCycleInfo;
    return check_device_call(driver, deviceObjectID);
}

static OSStatus ZentravoSpeaker_EndIOOperation(AudioServerPlugInDriverRef driver, AudioObjectID deviceObjectID,
                                               UInt32 clientID, UInt32 operationID, UInt32 ioBufferFrameSize,
                                               const AudioServerPlugInIOCycleInfo* ioCycleInfo)
{
    (void)clientID;
    (void)operationID;
    (void)ioBufferFrameSize;
    (void)ioCycleInfo;
    return check_device_call(driver, deviceObjectID);
}

// The ring frame of a sample time: its whole frames modulo the ring, counted down from 0 for
// times before 0. False for a time that is not a number.
static bool ring_frame_index(Float64 sampleTime, UInt32* outIndex)
{
    if (!isfinite(sampleTime))
        return false;
    if (sampleTime >= 0 && sampleTime < 9007199254740992.0) { // 2^53: every whole frame exact
        *outIndex = (UInt32)((UInt64)sampleTime % kRing_Frames);
        return true;
    }
    Float64 index = fmod(floor(sampleTime), kRing_Frames);
    if (index < 0)
        index += kRing_Frames;
    *outIndex = (UInt32)index;
    return true;
}

// Called with the ring mutex held. Copies `frames` frames between the buffer and the ring at
// `offset`, wrapping at the ring's end (frames never exceeds the ring).
static void ring_read(const Float32* ring, UInt32 offset, UInt32 frames, Float32* buffer)
{
    const UInt32 first = frames < kRing_Frames - offset ? frames : kRing_Frames - offset;
    memcpy(buffer, ring + (size_t)offset * kDevice_ChannelCount, (size_t)first * kDevice_BytesPerFrame);
    memcpy(buffer + (size_t)first * kDevice_ChannelCount, ring, (size_t)(frames - first) * kDevice_BytesPerFrame);
}

static void ring_write(Float32* ring, UInt32 offset, UInt32 frames, const Float32* buffer)
{
    const UInt32 first = frames < kRing_Frames - offset ? frames : kRing_Frames - offset;
    memcpy(ring + (size_t)offset * kDevice_ChannelCount, buffer, (size_t)first * kDevice_BytesPerFrame);
    memcpy(ring, buffer + (size_t)first * kDevice_ChannelCount, (size_t)(frames - first) * kDevice_BytesPerFrame);
}

static OSStatus read_input(UInt32 frames, const AudioServerPlugInIOCycleInfo* cycle, Float32* buffer)
{
    const Float64 inputTime = cycle->mInputTime.mSampleTime;
    UInt32 offset = 0;
    OSStatus status = kAudioHardwareNoError;

    pthread_mutex_lock(&gRing_Mutex);
    Float32* ring = gRingBuffer;
    if (!ring || !ring_frame_index(inputTime, &offset)) {
        vDSP_vclr(buffer, 1, (vDSP_Length)frames * kDevice_ChannelCount);
        status = kAudioHardwareIllegalOperationError;
    } else if (atomic_load_explicit(&gMute_Master_Value, memory_order_relaxed)
               || inputTime > lastOutputSampleTime - frames) {
        vDSP_vclr(buffer, 1, (vDSP_Length)frames * kDevice_ChannelCount);
        if (isBufferClear) {
            vDSP_vclr(ring, 1, kRing_Samples);
            isBufferClear = false;
        }
    } else {
        ring_read(ring, offset, frames, buffer);
    }
    pthread_mutex_unlock(&gRing_Mutex);

    if (status == kAudioHardwareNoError) {
        const Float32 gain = atomic_load_explicit(&gVolume_Master_Value, memory_order_relaxed);
        vDSP_vsmul(buffer, 1, &gain, buffer, 1, (vDSP_Length)frames * kDevice_ChannelCount);
    }
    return status;
}

static OSStatus write_mix(UInt32 frames, const AudioServerPlugInIOCycleInfo* cycle, const Float32* buffer)
{
    const Float64 outputTime = cycle->mOutputTime.mSampleTime;
    if (cycle->mCurrentTime.mSampleTime > outputTime + frames)
        return kAudioHardwareUnspecifiedError;
    UInt32 offset = 0;
    OSStatus status = kAudioHardwareNoError;

    pthread_mutex_lock(&gRing_Mutex);
    Float32* ring = gRingBuffer;
    if (!ring || !ring_frame_index(outputTime, &offset)) {
        status = kAudioHardwareIllegalOperationError;
    } else {
        ring_write(ring, offset, frames, buffer);
        lastOutputSampleTime = outputTime + frames;
        isBufferClear = true;
    }
    pthread_mutex_unlock(&gRing_Mutex);
    return status;
}

static OSStatus ZentravoSpeaker_DoIOOperation(AudioServerPlugInDriverRef driver, AudioObjectID deviceObjectID,
                                              AudioObjectID streamObjectID, UInt32 clientID, UInt32 operationID,
                                              UInt32 ioBufferFrameSize, const AudioServerPlugInIOCycleInfo* ioCycleInfo,
                                              void* ioMainBuffer, void* ioSecondaryBuffer)
{
    (void)clientID;
    (void)ioSecondaryBuffer;
    const OSStatus status = check_device_call(driver, deviceObjectID);
    if (status != kAudioHardwareNoError)
        return status;
    if (streamObjectID != InputStream && streamObjectID != OutputStream)
        return kAudioHardwareBadObjectError;
    const bool read = operationID == kAudioServerPlugInIOOperationReadInput;
    if (!read && operationID != kAudioServerPlugInIOOperationWriteMix)
        return kAudioHardwareNoError;
    if (!ioCycleInfo || !ioMainBuffer)
        return kAudioHardwareIllegalOperationError;
    // A cycle longer than the ring cannot be looped back: refuse it (and give silence).
    if (ioBufferFrameSize > kRing_Frames) {
        if (read)
            vDSP_vclr(ioMainBuffer, 1, (vDSP_Length)ioBufferFrameSize * kDevice_ChannelCount);
        return kAudioHardwareIllegalOperationError;
    }
    return read ? read_input(ioBufferFrameSize, ioCycleInfo, ioMainBuffer)
                : write_mix(ioBufferFrameSize, ioCycleInfo, ioMainBuffer);
}
