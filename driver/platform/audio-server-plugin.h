// Declarations for the audio server's plug-in interface: the driver's entry table, the host's
// callbacks, property addresses, the value types the properties carry, and the selectors,
// classes, formats and status codes the driver answers with.
#pragma once

#include "core-foundation.h"

#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

// Four-character codes, first character in the top byte.
#define ZS_FOURCC(a, b, c, d) (((UInt32)(a) << 24) | ((UInt32)(b) << 16) | ((UInt32)(c) << 8) | (UInt32)(d))

// COM-style plumbing of the entry table.
typedef SInt32 HRESULT;
typedef UInt32 ULONG;
typedef void* LPVOID;
typedef CFUUIDBytes REFIID;
#define E_NOINTERFACE ((HRESULT)(INT32_MIN + 4)) // 0x80000004

typedef UInt32 AudioObjectID;
typedef UInt32 AudioClassID;
typedef UInt32 AudioObjectPropertySelector;
typedef UInt32 AudioObjectPropertyScope;
typedef UInt32 AudioObjectPropertyElement;

typedef struct {
    AudioObjectPropertySelector mSelector;
    AudioObjectPropertyScope mScope;
    AudioObjectPropertyElement mElement;
} AudioObjectPropertyAddress;

typedef struct {
    Float64 mMinimum;
    Float64 mMaximum;
} AudioValueRange;

typedef struct {
    Float64 mSampleRate;
    UInt32 mFormatID;
    UInt32 mFormatFlags;
    UInt32 mBytesPerPacket;
    UInt32 mFramesPerPacket;
    UInt32 mBytesPerFrame;
    UInt32 mChannelsPerFrame;
    UInt32 mBitsPerChannel;
    UInt32 mReserved;
} AudioStreamBasicDescription;

typedef struct {
    AudioStreamBasicDescription mFormat;
    AudioValueRange mSampleRateRange;
} AudioStreamRangedDescription;

typedef struct {
    UInt32 mChannelLabel;
    UInt32 mChannelFlags;
    Float32 mCoordinates[3];
} AudioChannelDescription;

// Followed in memory by mNumberChannelDescriptions descriptions.
typedef struct {
    UInt32 mChannelLayoutTag;
    UInt32 mChannelBitmap;
    UInt32 mNumberChannelDescriptions;
    AudioChannelDescription mChannelDescriptions[1];
} AudioChannelLayout;

typedef struct {
    Float64 mSampleTime;
    UInt64 mHostTime;
    Float64 mRateScalar;
    UInt64 mWordClockTime;
    UInt32 mFlags;
    UInt32 mReserved;
} AudioTimeStamp;

typedef struct {
    UInt64 mIOCycleCounter;
    UInt32 mNominalIOBufferFrameSize;
    AudioTimeStamp mCurrentTime;
    AudioTimeStamp mInputTime;
    AudioTimeStamp mOutputTime;
    Float64 mMainHostTicksPerFrame;
    Float64 mDeviceHostTicksPerFrame;
} AudioServerPlugInIOCycleInfo;

typedef struct {
    UInt32 mClientID;
    pid_t mProcessID;
    Boolean mIsNativeEndian;
    CFStringRef mBundleID;
} AudioServerPlugInClientInfo;

// The host's callbacks, handed to the driver at initialisation.
typedef struct AudioServerPlugInHostInterface AudioServerPlugInHostInterface;
typedef const AudioServerPlugInHostInterface* AudioServerPlugInHostRef;
struct AudioServerPlugInHostInterface {
    OSStatus (*PropertiesChanged)(AudioServerPlugInHostRef host, AudioObjectID objectID, UInt32 count,
                                  const AudioObjectPropertyAddress* addresses);
    // The caller owns the value it gets (null when nothing is stored).
    OSStatus (*CopyFromStorage)(AudioServerPlugInHostRef host, CFStringRef key, CFPropertyListRef* outData);
    OSStatus (*WriteToStorage)(AudioServerPlugInHostRef host, CFStringRef key, CFPropertyListRef data);
    OSStatus (*DeleteFromStorage)(AudioServerPlugInHostRef host, CFStringRef key);
    OSStatus (*RequestDeviceConfigurationChange)(AudioServerPlugInHostRef host, AudioObjectID deviceID,
                                                 UInt64 changeAction, void* changeInfo);
};

// The driver's entry table. A driver reference points at a pointer to the table.
typedef struct AudioServerPlugInDriverInterface AudioServerPlugInDriverInterface;
typedef AudioServerPlugInDriverInterface** AudioServerPlugInDriverRef;
struct AudioServerPlugInDriverInterface {
    void* _reserved;
    HRESULT (*QueryInterface)(void* driver, REFIID uuid, LPVOID* outInterface);
    ULONG (*AddRef)(void* driver);
    ULONG (*Release)(void* driver);
    OSStatus (*Initialize)(AudioServerPlugInDriverRef driver, AudioServerPlugInHostRef host);
    OSStatus (*CreateDevice)(AudioServerPlugInDriverRef driver, CFDictionaryRef description,
                             const AudioServerPlugInClientInfo* clientInfo, AudioObjectID* outDeviceObjectID);
    OSStatus (*DestroyDevice)(AudioServerPlugInDriverRef driver, AudioObjectID deviceObjectID);
    OSStatus (*AddDeviceClient)(AudioServerPlugInDriverRef driver, AudioObjectID deviceObjectID,
                                const AudioServerPlugInClientInfo* clientInfo);
    OSStatus (*RemoveDeviceClient)(AudioServerPlugInDriverRef driver, AudioObjectID deviceObjectID,
                                   const AudioServerPlugInClientInfo* clientInfo);
    OSStatus (*PerformDeviceConfigurationChange)(AudioServerPlugInDriverRef driver, AudioObjectID deviceObjectID,
                                                 UInt64 changeAction, void* changeInfo);
    OSStatus (*AbortDeviceConfigurationChange)(AudioServerPlugInDriverRef driver, AudioObjectID deviceObjectID,
                                               UInt64 changeAction, void* changeInfo);
    Boolean (*HasProperty)(AudioServerPlugInDriverRef driver, AudioObjectID objectID, pid_t clientProcessID,
                           const AudioObjectPropertyAddress* address);
    OSStatus (*IsPropertySettable)(AudioServerPlugInDriverRef driver, AudioObjectID objectID, pid_t clientProcessID,
                                   const AudioObjectPropertyAddress* address, Boolean* outIsSettable);
    OSStatus (*GetPropertyDataSize)(AudioServerPlugInDriverRef driver, AudioObjectID objectID, pid_t clientProcessID,
                                    const AudioObjectPropertyAddress* address, UInt32 qualifierDataSize,
                                    const void* qualifierData, UInt32* outDataSize);
    OSStatus (*GetPropertyData)(AudioServerPlugInDriverRef driver, AudioObjectID objectID, pid_t clientProcessID,
                                const AudioObjectPropertyAddress* address, UInt32 qualifierDataSize,
                                const void* qualifierData, UInt32 dataSize, UInt32* outDataSize, void* outData);
    OSStatus (*SetPropertyData)(AudioServerPlugInDriverRef driver, AudioObjectID objectID, pid_t clientProcessID,
                                const AudioObjectPropertyAddress* address, UInt32 qualifierDataSize,
                                const void* qualifierData, UInt32 dataSize, const void* data);
    OSStatus (*StartIO)(AudioServerPlugInDriverRef driver, AudioObjectID deviceObjectID, UInt32 clientID);
    OSStatus (*StopIO)(AudioServerPlugInDriverRef driver, AudioObjectID deviceObjectID, UInt32 clientID);
    OSStatus (*GetZeroTimeStamp)(AudioServerPlugInDriverRef driver, AudioObjectID deviceObjectID, UInt32 clientID,
                                 Float64* outSampleTime, UInt64* outHostTime, UInt64* outSeed);
    OSStatus (*WillDoIOOperation)(AudioServerPlugInDriverRef driver, AudioObjectID deviceObjectID, UInt32 clientID,
                                  UInt32 operationID, Boolean* outWillDo, Boolean* outWillDoInPlace);
    OSStatus (*BeginIOOperation)(AudioServerPlugInDriverRef driver, AudioObjectID deviceObjectID, UInt32 clientID,
                                 UInt32 operationID, UInt32 ioBufferFrameSize,
                                 const AudioServerPlugInIOCycleInfo* ioCycleInfo);
    OSStatus (*DoIOOperation)(AudioServerPlugInDriverRef driver, AudioObjectID deviceObjectID, AudioObjectID streamObjectID,
                              UInt32 clientID, UInt32 operationID, UInt32 ioBufferFrameSize,
                              const AudioServerPlugInIOCycleInfo* ioCycleInfo, void* ioMainBuffer,
                              void* ioSecondaryBuffer);
    OSStatus (*EndIOOperation)(AudioServerPlugInDriverRef driver, AudioObjectID deviceObjectID, UInt32 clientID,
                               UInt32 operationID, UInt32 ioBufferFrameSize,
                               const AudioServerPlugInIOCycleInfo* ioCycleInfo);
};

// The plug-in type a factory is asked for, and the interfaces a driver answers to.
#define kAudioServerPlugInTypeUUID                                                                             \
    CFUUIDGetConstantUUIDWithBytes(NULL, 0x44, 0x3A, 0xBA, 0xB8, 0xE7, 0xB3, 0x49, 0x1A, 0xB9, 0x85, 0xBE, 0xB9, \
                                   0x18, 0x70, 0x30, 0xDB)
#define kAudioServerPlugInDriverInterfaceUUID                                                                  \
    CFUUIDGetConstantUUIDWithBytes(NULL, 0xEE, 0xA5, 0x77, 0x3D, 0xCC, 0x43, 0x49, 0xF1, 0x8E, 0x00, 0x8F, 0x96, \
                                   0xE7, 0xD2, 0x3B, 0x17)
#define IUnknownUUID                                                                                           \
    CFUUIDGetConstantUUIDWithBytes(NULL, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, \
                                   0x00, 0x00, 0x00, 0x46)

enum {
    // Status codes
    kAudioHardwareNoError = 0,
    kAudioHardwareBadObjectError = ZS_FOURCC('!', 'o', 'b', 'j'),
    kAudioHardwareUnknownPropertyError = ZS_FOURCC('w', 'h', 'o', '?'),
    kAudioHardwareBadPropertySizeError = ZS_FOURCC('!', 's', 'i', 'z'),
    kAudioHardwareIllegalOperationError = ZS_FOURCC('n', 'o', 'p', 'e'),
    kAudioDeviceUnsupportedFormatError = ZS_FOURCC('!', 'd', 'a', 't'),
    kAudioHardwareUnspecifiedError = ZS_FOURCC('w', 'h', 'a', 't'),
    kAudioHardwareUnsupportedOperationError = ZS_FOURCC('u', 'n', 'o', 'p'),
};

enum {
    kAudioObjectUnknown = 0,
    kAudioObjectPropertyElementMain = 0,

    // Scopes
    kAudioObjectPropertyScopeGlobal = ZS_FOURCC('g', 'l', 'o', 'b'),
    kAudioObjectPropertyScopeInput = ZS_FOURCC('i', 'n', 'p', 't'),
    kAudioObjectPropertyScopeOutput = ZS_FOURCC('o', 'u', 't', 'p'),

    // Classes
    kAudioObjectClassID = ZS_FOURCC('a', 'o', 'b', 'j'),
    kAudioPlugInClassID = ZS_FOURCC('a', 'p', 'l', 'g'),
    kAudioBoxClassID = ZS_FOURCC('a', 'b', 'o', 'x'),
    kAudioDeviceClassID = ZS_FOURCC('a', 'd', 'e', 'v'),
    kAudioStreamClassID = ZS_FOURCC('a', 's', 't', 'r'),
    kAudioLevelControlClassID = ZS_FOURCC('l', 'e', 'v', 'l'),
    kAudioVolumeControlClassID = ZS_FOURCC('v', 'l', 'm', 'e'),
    kAudioBooleanControlClassID = ZS_FOURCC('t', 'o', 'g', 'l'),
    kAudioMuteControlClassID = ZS_FOURCC('m', 'u', 't', 'e'),
    kAudioStereoPanControlClassID = ZS_FOURCC('s', 'p', 'a', 'n'),
    kAudioSelectorControlClassID = ZS_FOURCC('s', 'l', 'c', 't'),
    kAudioClockSourceControlClassID = ZS_FOURCC('c', 'l', 'c', 'k'),

    // Properties of every object
    kAudioObjectPropertyBaseClass = ZS_FOURCC('b', 'c', 'l', 's'),
    kAudioObjectPropertyClass = ZS_FOURCC('c', 'l', 'a', 's'),
    kAudioObjectPropertyOwner = ZS_FOURCC('s', 't', 'd', 'v'),
    kAudioObjectPropertyName = ZS_FOURCC('l', 'n', 'a', 'm'),
    kAudioObjectPropertyModelName = ZS_FOURCC('l', 'm', 'o', 'd'),
    kAudioObjectPropertyManufacturer = ZS_FOURCC('l', 'm', 'a', 'k'),
    kAudioObjectPropertyOwnedObjects = ZS_FOURCC('o', 'w', 'n', 'd'),
    kAudioObjectPropertyIdentify = ZS_FOURCC('i', 'd', 'e', 'n'),
    kAudioObjectPropertySerialNumber = ZS_FOURCC('s', 'n', 'u', 'm'),
    kAudioObjectPropertyFirmwareVersion = ZS_FOURCC('f', 'w', 'v', 'n'),
    kAudioObjectPropertyControlList = ZS_FOURCC('c', 't', 'r', 'l'),

    // Plug-in
    kAudioPlugInPropertyBoxList = ZS_FOURCC('b', 'o', 'x', '#'),
    kAudioPlugInPropertyDeviceList = ZS_FOURCC('d', 'e', 'v', '#'),
    kAudioPlugInPropertyTranslateUIDToBox = ZS_FOURCC('u', 'i', 'd', 'b'),
    kAudioPlugInPropertyTranslateUIDToDevice = ZS_FOURCC('u', 'i', 'd', 'd'),
    kAudioPlugInPropertyResourceBundle = ZS_FOURCC('r', 's', 'r', 'c'),

    // Box
    kAudioBoxPropertyBoxUID = ZS_FOURCC('b', 'u', 'i', 'd'),
    kAudioBoxPropertyTransportType = ZS_FOURCC('t', 'r', 'a', 'n'),
    kAudioBoxPropertyHasAudio = ZS_FOURCC('b', 'h', 'a', 'u'),
    kAudioBoxPropertyHasVideo = ZS_FOURCC('b', 'h', 'v', 'i'),
    kAudioBoxPropertyHasMIDI = ZS_FOURCC('b', 'h', 'm', 'i'),
    kAudioBoxPropertyIsProtected = ZS_FOURCC('b', 'p', 'r', 'o'),
    kAudioBoxPropertyAcquired = ZS_FOURCC('b', 'x', 'o', 'n'),
    kAudioBoxPropertyAcquisitionFailed = ZS_FOURCC('b', 'x', 'o', 'f'),
    kAudioBoxPropertyDeviceList = ZS_FOURCC('b', 'd', 'v', '#'),

    // Device
    kAudioDevicePropertyDeviceUID = ZS_FOURCC('u', 'i', 'd', ' '),
    kAudioDevicePropertyModelUID = ZS_FOURCC('m', 'u', 'i', 'd'),
    kAudioDevicePropertyTransportType = ZS_FOURCC('t', 'r', 'a', 'n'),
    kAudioDevicePropertyRelatedDevices = ZS_FOURCC('a', 'k', 'i', 'n'),
    kAudioDevicePropertyClockDomain = ZS_FOURCC('c', 'l', 'k', 'd'),
    kAudioDevicePropertyDeviceIsAlive = ZS_FOURCC('l', 'i', 'v', 'n'),
    kAudioDevicePropertyDeviceIsRunning = ZS_FOURCC('g', 'o', 'i', 'n'),
    kAudioDevicePropertyDeviceCanBeDefaultDevice = ZS_FOURCC('d', 'f', 'l', 't'),
    kAudioDevicePropertyDeviceCanBeDefaultSystemDevice = ZS_FOURCC('s', 'f', 'l', 't'),
    kAudioDevicePropertyLatency = ZS_FOURCC('l', 't', 'n', 'c'),
    kAudioDevicePropertySafetyOffset = ZS_FOURCC('s', 'a', 'f', 't'),
    kAudioDevicePropertyStreams = ZS_FOURCC('s', 't', 'm', '#'),
    kAudioDevicePropertyNominalSampleRate = ZS_FOURCC('n', 's', 'r', 't'),
    kAudioDevicePropertyAvailableNominalSampleRates = ZS_FOURCC('n', 's', 'r', '#'),
    kAudioDevicePropertyIcon = ZS_FOURCC('i', 'c', 'o', 'n'),
    kAudioDevicePropertyIsHidden = ZS_FOURCC('h', 'i', 'd', 'n'),
    kAudioDevicePropertyPreferredChannelsForStereo = ZS_FOURCC('d', 'c', 'h', '2'),
    kAudioDevicePropertyPreferredChannelLayout = ZS_FOURCC('s', 'r', 'n', 'd'),
    kAudioDevicePropertyZeroTimeStampPeriod = ZS_FOURCC('r', 'i', 'n', 'g'),

    // Stream
    kAudioStreamPropertyIsActive = ZS_FOURCC('s', 'a', 'c', 't'),
    kAudioStreamPropertyDirection = ZS_FOURCC('s', 'd', 'i', 'r'),
    kAudioStreamPropertyTerminalType = ZS_FOURCC('t', 'e', 'r', 'm'),
    kAudioStreamPropertyStartingChannel = ZS_FOURCC('s', 'c', 'h', 'n'),
    kAudioStreamPropertyLatency = ZS_FOURCC('l', 't', 'n', 'c'),
    kAudioStreamPropertyVirtualFormat = ZS_FOURCC('s', 'f', 'm', 't'),
    kAudioStreamPropertyPhysicalFormat = ZS_FOURCC('p', 'f', 't', ' '),
    kAudioStreamPropertyAvailableVirtualFormats = ZS_FOURCC('s', 'f', 'm', 'a'),
    kAudioStreamPropertyAvailablePhysicalFormats = ZS_FOURCC('p', 'f', 't', 'a'),

    // Controls
    kAudioControlPropertyElement = ZS_FOURCC('c', 'e', 'l', 'm'),
    kAudioControlPropertyScope = ZS_FOURCC('c', 's', 'c', 'p'),
    kAudioLevelControlPropertyScalarValue = ZS_FOURCC('l', 'c', 's', 'v'),
    kAudioLevelControlPropertyDecibelValue = ZS_FOURCC('l', 'c', 'd', 'v'),
    kAudioLevelControlPropertyDecibelRange = ZS_FOURCC('l', 'c', 'd', 'r'),
    kAudioLevelControlPropertyConvertScalarToDecibels = ZS_FOURCC('l', 'c', 's', 'd'),
    kAudioLevelControlPropertyConvertDecibelsToScalar = ZS_FOURCC('l', 'c', 'd', 's'),
    kAudioBooleanControlPropertyValue = ZS_FOURCC('b', 'c', 'v', 'l'),
    kAudioStereoPanControlPropertyValue = ZS_FOURCC('s', 'p', 'c', 'v'),
    kAudioSelectorControlPropertyCurrentItem = ZS_FOURCC('s', 'c', 'c', 'i'),
    kAudioSelectorControlPropertyAvailableItems = ZS_FOURCC('s', 'c', 'a', 'i'),
    kAudioSelectorControlPropertyItemName = ZS_FOURCC('s', 'c', 'i', 'n'),

    // Values
    kAudioDeviceTransportTypeVirtual = ZS_FOURCC('v', 'i', 'r', 't'),
    kAudioStreamTerminalTypeMicrophone = ZS_FOURCC('m', 'i', 'c', 'r'),
    kAudioStreamTerminalTypeSpeaker = ZS_FOURCC('s', 'p', 'k', 'r'),
    kAudioFormatLinearPCM = ZS_FOURCC('l', 'p', 'c', 'm'),
    kAudioFormatFlagIsFloat = 1u << 0,
    kAudioFormatFlagIsPacked = 1u << 3,
    kAudioFormatFlagsNativeFloatPacked = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked,
    kAudioChannelLayoutTag_UseChannelDescriptions = 0,
    kAudioChannelLabel_Left = 1,
    kAudioChannelLabel_Right = 2,

    // IO operations
    kAudioServerPlugInIOOperationReadInput = ZS_FOURCC('r', 'e', 'a', 'd'),
    kAudioServerPlugInIOOperationWriteMix = ZS_FOURCC('r', 'i', 't', 'e'),
};

#ifdef __cplusplus
}
#endif
