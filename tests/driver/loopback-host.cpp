#include "loopback-host.h"

#include <cstring>
#include <dlfcn.h>
#include <utility>

namespace {

std::string keyText(CFStringRef key)
{
    char text[256] = {};
    CFStringGetCString(key, text, sizeof text, kCFStringEncodingUTF8);
    return text;
}

AudioObjectPropertyAddress globalAddress(AudioObjectPropertySelector selector,
                                         AudioObjectPropertyScope scope = kAudioObjectPropertyScopeGlobal)
{
    return {selector, scope, kAudioObjectPropertyElementMain};
}

} // namespace

LoopbackHost::LoopbackHost()
    : m_shim{{propertiesChanged, copyFromStorage, writeToStorage, deleteFromStorage, requestConfigurationChange},
             this}
{
}

LoopbackHost::~LoopbackHost()
{
    for (auto& entry : m_storage)
        CFRelease(entry.second);
    if (m_driver)
        calls().Release(m_driver);
    if (m_library)
        dlclose(m_library);
}

bool LoopbackHost::load(const std::string& path, std::string* error)
{
    m_library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_library) {
        *error = dlerror();
        return false;
    }
    m_factory = reinterpret_cast<void* (*)(CFAllocatorRef, CFUUIDRef)>(dlsym(m_library, "ZentravoSpeaker_Create"));
    if (!m_factory) {
        *error = "no factory ZentravoSpeaker_Create";
        return false;
    }
    auto* unknown = static_cast<AudioServerPlugInDriverInterface**>(create(kAudioServerPlugInTypeUUID));
    if (!unknown) {
        *error = "the factory refused the plug-in type";
        return false;
    }
    void* driver = nullptr;
    const HRESULT result =
        (*unknown)->QueryInterface(unknown, CFUUIDGetUUIDBytes(kAudioServerPlugInDriverInterfaceUUID), &driver);
    if (result != 0 || !driver) {
        *error = "the driver interface was refused";
        return false;
    }
    m_driver = static_cast<AudioServerPlugInDriverRef>(driver);
    return true;
}

void* LoopbackHost::create(CFUUIDRef type) const
{
    return m_factory(kCFAllocatorDefault, type);
}

OSStatus LoopbackHost::initialize()
{
    return calls().Initialize(m_driver, &m_shim.calls);
}

void LoopbackHost::store(const std::string& key, CFPropertyListRef value)
{
    std::lock_guard lock(m_mutex);
    auto found = m_storage.find(key);
    if (found != m_storage.end()) {
        CFRelease(found->second);
        m_storage.erase(found);
    }
    if (value)
        m_storage[key] = CFRetain(value);
}

CFPropertyListRef LoopbackHost::stored(const std::string& key) const
{
    std::lock_guard lock(m_mutex);
    auto found = m_storage.find(key);
    return found == m_storage.end() ? nullptr : found->second;
}

int LoopbackHost::storageWrites() const
{
    std::lock_guard lock(m_mutex);
    return m_storageWrites;
}

std::vector<LoopbackHost::Notification> LoopbackHost::takeNotifications()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_notifications, {});
}

std::vector<LoopbackHost::ConfigurationRequest> LoopbackHost::takeConfigurationRequests()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_requests, {});
}

LoopbackHost* LoopbackHost::from(AudioServerPlugInHostRef host)
{
    return reinterpret_cast<const Shim*>(host)->self;
}

OSStatus LoopbackHost::propertiesChanged(AudioServerPlugInHostRef host, AudioObjectID objectID, UInt32 count,
                                         const AudioObjectPropertyAddress* addresses)
{
    Notification notification{objectID, {}};
    for (UInt32 i = 0; i < count; ++i)
        notification.selectors.push_back(addresses[i].mSelector);
    LoopbackHost* self = from(host);
    std::lock_guard lock(self->m_mutex);
    self->m_notifications.push_back(notification);
    return kAudioHardwareNoError;
}

OSStatus LoopbackHost::copyFromStorage(AudioServerPlugInHostRef host, CFStringRef key, CFPropertyListRef* outData)
{
    CFPropertyListRef value = from(host)->stored(keyText(key));
    *outData = value ? CFRetain(value) : nullptr;
    return kAudioHardwareNoError;
}

OSStatus LoopbackHost::writeToStorage(AudioServerPlugInHostRef host, CFStringRef key, CFPropertyListRef data)
{
    LoopbackHost* self = from(host);
    self->store(keyText(key), data);
    std::lock_guard lock(self->m_mutex);
    ++self->m_storageWrites;
    return kAudioHardwareNoError;
}

OSStatus LoopbackHost::deleteFromStorage(AudioServerPlugInHostRef host, CFStringRef key)
{
    from(host)->store(keyText(key), nullptr);
    return kAudioHardwareNoError;
}

OSStatus LoopbackHost::requestConfigurationChange(AudioServerPlugInHostRef host, AudioObjectID deviceID,
                                                  UInt64 action, void* info)
{
    LoopbackHost* self = from(host);
    {
        std::lock_guard lock(self->m_mutex);
        self->m_requests.push_back({deviceID, action});
    }
    if (self->m_performRequests)
        self->calls().PerformDeviceConfigurationChange(self->m_driver, deviceID, action, info);
    return kAudioHardwareNoError;
}

OSStatus LoopbackHost::getData(AudioObjectID object, AudioObjectPropertySelector selector, void* data, UInt32 size,
                               UInt32* outSize, AudioObjectPropertyScope scope, UInt32 qualifierSize,
                               const void* qualifier) const
{
    const AudioObjectPropertyAddress address = globalAddress(selector, scope);
    return calls().GetPropertyData(m_driver, object, 0, &address, qualifierSize, qualifier, size, outSize, data);
}

OSStatus LoopbackHost::getSize(AudioObjectID object, AudioObjectPropertySelector selector, UInt32* outSize,
                               AudioObjectPropertyScope scope) const
{
    const AudioObjectPropertyAddress address = globalAddress(selector, scope);
    return calls().GetPropertyDataSize(m_driver, object, 0, &address, 0, nullptr, outSize);
}

OSStatus LoopbackHost::setData(AudioObjectID object, AudioObjectPropertySelector selector, const void* data,
                               UInt32 size) const
{
    const AudioObjectPropertyAddress address = globalAddress(selector);
    return calls().SetPropertyData(m_driver, object, 0, &address, 0, nullptr, size, data);
}

OSStatus LoopbackHost::getList(AudioObjectID object, AudioObjectPropertySelector selector, std::vector<UInt32>* items,
                               AudioObjectPropertyScope scope) const
{
    UInt32 size = 0;
    OSStatus status = getSize(object, selector, &size, scope);
    if (status != kAudioHardwareNoError)
        return status;
    items->assign(size / sizeof(UInt32) + 1, 0); // never a null buffer, even for an empty list
    UInt32 written = 0;
    status = getData(object, selector, items->data(), size, &written, scope);
    items->resize(written / sizeof(UInt32));
    return status;
}

OSStatus LoopbackHost::getText(AudioObjectID object, AudioObjectPropertySelector selector, std::string* text,
                               UInt32 qualifierSize, const void* qualifier) const
{
    CFTypeRef value = nullptr;
    UInt32 written = 0;
    const OSStatus status =
        getData(object, selector, &value, sizeof value, &written, kAudioObjectPropertyScopeGlobal, qualifierSize,
                qualifier);
    if (status != kAudioHardwareNoError)
        return status;
    CFStringRef string = CFGetTypeID(value) == CFURLGetTypeID()
                             ? CFURLCopyFileSystemPath(static_cast<CFURLRef>(value), kCFURLPOSIXPathStyle)
                             : static_cast<CFStringRef>(CFRetain(value));
    char buffer[1024] = {};
    CFStringGetCString(string, buffer, sizeof buffer, kCFStringEncodingUTF8);
    *text = buffer;
    CFRelease(string);
    CFRelease(value);
    return status;
}

UInt32 LoopbackHost::getU32(AudioObjectID object, AudioObjectPropertySelector selector) const
{
    UInt32 value = 0xFFFFFFFF;
    UInt32 written = 0;
    getData(object, selector, &value, sizeof value, &written);
    return value;
}

Float32 LoopbackHost::getF32(AudioObjectID object, AudioObjectPropertySelector selector) const
{
    Float32 value = -1000.0f;
    UInt32 written = 0;
    getData(object, selector, &value, sizeof value, &written);
    return value;
}

Float64 LoopbackHost::getF64(AudioObjectID object, AudioObjectPropertySelector selector) const
{
    Float64 value = -1.0;
    UInt32 written = 0;
    getData(object, selector, &value, sizeof value, &written);
    return value;
}

OSStatus LoopbackHost::writeMix(AudioObjectID device, Float64 outputTime, UInt32 frames, Float32* buffer,
                                Float64 currentTime) const
{
    AudioServerPlugInIOCycleInfo cycle{};
    cycle.mCurrentTime.mSampleTime = currentTime;
    cycle.mOutputTime.mSampleTime = outputTime;
    cycle.mNominalIOBufferFrameSize = frames;
    return calls().DoIOOperation(m_driver, device, 7, 0, kAudioServerPlugInIOOperationWriteMix, frames, &cycle, buffer,
                                 nullptr);
}

OSStatus LoopbackHost::readInput(AudioObjectID device, Float64 inputTime, UInt32 frames, Float32* buffer) const
{
    AudioServerPlugInIOCycleInfo cycle{};
    cycle.mCurrentTime.mSampleTime = inputTime;
    cycle.mInputTime.mSampleTime = inputTime;
    cycle.mNominalIOBufferFrameSize = frames;
    return calls().DoIOOperation(m_driver, device, 4, 0, kAudioServerPlugInIOOperationReadInput, frames, &cycle, buffer,
                                 nullptr);
}
