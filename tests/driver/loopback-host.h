#pragma once

// Plays the audio server for the loopback driver: loads the shared object with dlopen, calls its
// factory, queries the driver interface and initialises it with a host that offers storage and
// records property notifications and configuration-change requests. Used by the driver's tests
// and its benchmark.

#include "platform/audio-server-plugin.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

class LoopbackHost
{
public:
    struct Notification {
        AudioObjectID object;
        std::vector<AudioObjectPropertySelector> selectors;
    };
    struct ConfigurationRequest {
        AudioObjectID device;
        UInt64 action;
    };

    LoopbackHost();
    ~LoopbackHost(); // gives back stored values and unloads the driver
    LoopbackHost(const LoopbackHost&) = delete;
    LoopbackHost& operator=(const LoopbackHost&) = delete;

    // dlopen, factory and QueryInterface; false with `error` set when a step fails.
    bool load(const std::string& path, std::string* error);
    // The factory itself, for tests of its answers.
    void* create(CFUUIDRef type) const;
    AudioServerPlugInDriverRef driver() const { return m_driver; }
    AudioServerPlugInDriverInterface& calls() const { return **m_driver; }
    OSStatus initialize();

    // Storage the driver reads and writes. Takes its own reference to `value` (null removes).
    void store(const std::string& key, CFPropertyListRef value);
    CFPropertyListRef stored(const std::string& key) const; // not retained for the caller
    int storageWrites() const;

    // When on (the default), a configuration-change request is answered at once with
    // PerformDeviceConfigurationChange, as the server does.
    void setPerformRequests(bool on) { m_performRequests = on; }
    std::vector<Notification> takeNotifications();
    std::vector<ConfigurationRequest> takeConfigurationRequests();

    // Property helpers (global scope unless given).
    OSStatus getData(AudioObjectID object, AudioObjectPropertySelector selector, void* data, UInt32 size,
                     UInt32* outSize, AudioObjectPropertyScope scope = kAudioObjectPropertyScopeGlobal,
                     UInt32 qualifierSize = 0, const void* qualifier = nullptr) const;
    OSStatus getSize(AudioObjectID object, AudioObjectPropertySelector selector, UInt32* outSize,
                     AudioObjectPropertyScope scope = kAudioObjectPropertyScopeGlobal) const;
    OSStatus setData(AudioObjectID object, AudioObjectPropertySelector selector, const void* data, UInt32 size) const;
    // Reads a whole list of UInt32 items (size first, then the data).
    OSStatus getList(AudioObjectID object, AudioObjectPropertySelector selector, std::vector<UInt32>* items,
                     AudioObjectPropertyScope scope = kAudioObjectPropertyScopeGlobal) const;
    // Reads a string or URL property as text and releases it.
    OSStatus getText(AudioObjectID object, AudioObjectPropertySelector selector, std::string* text,
                     UInt32 qualifierSize = 0, const void* qualifier = nullptr) const;
    UInt32 getU32(AudioObjectID object, AudioObjectPropertySelector selector) const;
    Float32 getF32(AudioObjectID object, AudioObjectPropertySelector selector) const;
    Float64 getF64(AudioObjectID object, AudioObjectPropertySelector selector) const;

    // One IO operation on the device's stream as the server's IO thread does it.
    OSStatus writeMix(AudioObjectID device, Float64 outputTime, UInt32 frames, Float32* buffer,
                      Float64 currentTime) const;
    OSStatus writeMix(AudioObjectID device, Float64 outputTime, UInt32 frames, Float32* buffer) const
    {
        return writeMix(device, outputTime, frames, buffer, outputTime);
    }
    OSStatus readInput(AudioObjectID device, Float64 inputTime, UInt32 frames, Float32* buffer) const;

private:
    struct Shim {
        AudioServerPlugInHostInterface calls;
        LoopbackHost* self;
    };
    static LoopbackHost* from(AudioServerPlugInHostRef host);
    static OSStatus propertiesChanged(AudioServerPlugInHostRef host, AudioObjectID objectID, UInt32 count,
                                      const AudioObjectPropertyAddress* addresses);
    static OSStatus copyFromStorage(AudioServerPlugInHostRef host, CFStringRef key, CFPropertyListRef* outData);
    static OSStatus writeToStorage(AudioServerPlugInHostRef host, CFStringRef key, CFPropertyListRef data);
    static OSStatus deleteFromStorage(AudioServerPlugInHostRef host, CFStringRef key);
    static OSStatus requestConfigurationChange(AudioServerPlugInHostRef host, AudioObjectID deviceID, UInt64 action,
                                               void* info);

    Shim m_shim;
    void* m_library = nullptr;
    void* (*m_factory)(CFAllocatorRef, CFUUIDRef) = nullptr;
    AudioServerPlugInDriverRef m_driver = nullptr;
    bool m_performRequests = true;

    mutable std::mutex m_mutex;
    std::map<std::string, CFPropertyListRef> m_storage;
    int m_storageWrites = 0;
    std::vector<Notification> m_notifications;
    std::vector<ConfigurationRequest> m_requests;
};
