// The loopback driver, loaded as the audio server loads it (dlopen, factory, driver interface,
// initialisation with a host) and driven through its entry table. The driver and this program are
// built with AddressSanitizer and UndefinedBehaviorSanitizer. Every test loads a fresh copy of the
// driver (its state lives in globals) on a fake host clock and a manually run work queue, and ends
// with no string, URL or UUID left alive that the test did not keep.

#include "loopback-host.h"
#include "platform/dispatch.h"
#include "platform/host-clock.h"
#include "platform/platform-control.h"
#include "platform/system-log.h"

#include <QProcess>
#include <QTest>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr UInt64 kStartHostTime = 1000000;
constexpr UInt32 kPeriod = 16384;
constexpr UInt32 kRingFrames = 65536;
constexpr AudioObjectID kPlugIn = 1, kBox = 2, kDevice = 3, kInputStream = 4, kInputVolume = 5, kInputMute = 6,
                        kOutputStream = 7, kOutputVolume = 8, kOutputMute = 9, kPitchAdjust = 10, kClockSource = 11,
                        kDevice2 = 12;
constexpr UInt32 kListError = 0xDEADBEEF;
constexpr UInt64 kApplySampleRate = 1, kEnablePitchAdjust = 2, kDisablePitchAdjust = 3;

using Samples = std::vector<Float32>;
using Ids = std::vector<UInt32>;

Samples stereoSine(UInt64 firstFrame, UInt32 frames, double frequency = 1000.0, double rate = 48000.0)
{
    Samples samples(frames * 2);
    for (UInt32 i = 0; i < frames; ++i) {
        const auto value = static_cast<Float32>(std::sin(2.0 * M_PI * frequency * double(firstFrame + i) / rate));
        samples[2 * i] = value;
        samples[2 * i + 1] = -value;
    }
    return samples;
}

Samples constantBlock(UInt32 frames, Float32 value)
{
    return Samples(frames * 2, value);
}

bool allEqual(const Samples& samples, Float32 value)
{
    for (Float32 sample : samples) {
        if (sample != value)
            return false;
    }
    return true;
}

QString fourCC(UInt32 code)
{
    const char text[] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code), 0};
    return QString::fromLatin1(text);
}

CFStringRef makeString(const char* text)
{
    return CFStringCreateWithCString(kCFAllocatorDefault, text, kCFStringEncodingUTF8);
}

AudioStreamBasicDescription fixedFormat(Float64 rate)
{
    return {rate, kAudioFormatLinearPCM, kAudioFormatFlagsNativeFloatPacked, 8, 1, 8, 2, 32, 0};
}

} // namespace

class TestDriver : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // Entry, object model, configuration changes
    void exports_onlyTheFactory();
    void factory_answersOnlyThePlugInType();
    void queryInterface_data();
    void queryInterface();
    void referenceCount_neverGoesBelowZero();
    void entries_refuseForeignDriverAndObjects();
    void initialize_readsBoxAcquiredFromStorage_data();
    void initialize_readsBoxAcquiredFromStorage();
    void devices_cannotBeCreatedOrDestroyed_clientsAreAccepted();
    void applySampleRate_withoutValidRequest_failsAndKeepsRate();
    void pitchAdjustPublishing_followsConfigurationChanges();

    // Properties
    void listProperties_data();
    void listProperties();
    void textProperties_data();
    void textProperties();
    void device_hasNameAndUIDsTheApplicationMatches();
    void hasProperty_ioScopedSelectorsOnlyInInputAndOutput();
    void isPropertySettable_data();
    void isPropertySettable();
    void getPropertyData_reportsErrors();
    void lists_areCutToTheBuffer();
    void boxNotAcquired_publishesNoDevice();
    void translateUID_data();
    void translateUID();
    void streamFormats_areTwoChannelFloat();
    void sampleRates_listTheThirteenRates();
    void channelLayout_isStereo();
    void icon_comesFromTheRegisteredBundle();

    // Controls and property changes
    void volume_data();
    void volume();
    void volumeConversions_data();
    void volumeConversions();
    void volume_sharedByBothControls_onlyAddressedOneNotified();
    void boxName_setAndReadBack();
    void boxName_wrongTypeOrSize_isRefused_data();
    void boxName_wrongTypeOrSize_isRefused();
    void boxAcquired_writesStorageAndNotifiesOnce();
    void identify_logsAndNotifiesTwoSecondsLater();
    void sampleRate_travelsRequestChangeAndProperty();
    void sampleRate_refusedOrUnchanged_queuesNothing();
    void clockSource_requestsPitchAdjustPublishing();
    void clockSource_itemNames();
    void muteAndStreamActive_notifyOnlyOnChange();
    void setPropertyData_errors_data();
    void setPropertyData_errors();
    void queue_workerThreadRunsTasksWhenDue();

    // IO and clock
    void loopback_sineThroughRingWrap();
    void loopback_volumeScalesAndMuteSilences();
    void read_afterWriteAcrossRingEnd();
    void read_beyondWrittenOutput_isSilentAndWipesRingOnce();
    void write_tooLate_isDropped();
    void write_atNegativeSampleTime_loopsBack();
    void io_atNonFiniteSampleTime_isRefused();
    void io_cycleLongerThanRing_isRefused();
    void io_cycleOfWholeRing_wraps();
    void startStop_ringLivesWhileEitherDeviceRuns();
    void startIO_failedRingAllocation_answersErrors();
    void stopIO_concurrentStops_neverWrapTheCount();
    void io_concurrentWritesFromBothDevices_neverInterleave();
    void io_whileControlsAndClockChange_readsWholeBlocks();
    void willDoIOOperation_readAndWriteInPlace();
    void zeroTimeStamp_followsThePeriod_data();
    void zeroTimeStamp_followsThePeriod();
    void zeroTimeStamp_addsAtMostOnePeriodPerCall();
    void zeroTimeStamp_rateChangeTakesEffectAtNextPeriod();

private:
    void startIO(AudioObjectID device = kDevice);
    void stopIO(AudioObjectID device = kDevice);
    void runQueue() { ZSPlatform_RunDueTasks(); }
    Ids list(AudioObjectID object, AudioObjectPropertySelector selector,
             AudioObjectPropertyScope scope = kAudioObjectPropertyScopeGlobal);
    void setF32(AudioObjectID object, AudioObjectPropertySelector selector, Float32 value);
    void setU32(AudioObjectID object, AudioObjectPropertySelector selector, UInt32 value);
    QString text(AudioObjectID object, AudioObjectPropertySelector selector);

    std::unique_ptr<LoopbackHost> m_host;
    long m_liveObjects = 0;
};

void TestDriver::init()
{
    m_liveObjects = ZSPlatform_LiveObjectCount();
    ZSPlatform_UseManualQueue(true);
    ZSPlatform_UseFakeClock(true);
    ZSPlatform_SetTimebase(1, 1);
    ZSPlatform_SetHostTime(kStartHostTime);
    ZSPlatform_UnregisterBundles();
    m_host = std::make_unique<LoopbackHost>();
    std::string error;
    QVERIFY2(m_host->load(ZENTRAVO_SPEAKER_SANITIZED, &error), error.c_str());
    QCOMPARE(m_host->initialize(), kAudioHardwareNoError);
}

void TestDriver::cleanup()
{
    // Let delayed tasks run while the driver is still loaded.
    ZSPlatform_SetHostTime(kStartHostTime + 3600 * NSEC_PER_SEC);
    runQueue();
    m_host.reset();
    QCOMPARE(ZSPlatform_LiveObjectCount(), m_liveObjects);
}

void TestDriver::startIO(AudioObjectID device)
{
    QCOMPARE(m_host->calls().StartIO(m_host->driver(), device, 1), kAudioHardwareNoError);
}

void TestDriver::stopIO(AudioObjectID device)
{
    QCOMPARE(m_host->calls().StopIO(m_host->driver(), device, 1), kAudioHardwareNoError);
}

// The whole list, or {kListError} when the driver refused it (so that comparisons show it).
Ids TestDriver::list(AudioObjectID object, AudioObjectPropertySelector selector, AudioObjectPropertyScope scope)
{
    Ids items;
    const OSStatus status = m_host->getList(object, selector, &items, scope);
    return status == kAudioHardwareNoError ? items : Ids{kListError};
}

void TestDriver::setF32(AudioObjectID object, AudioObjectPropertySelector selector, Float32 value)
{
    QCOMPARE(m_host->setData(object, selector, &value, sizeof value), kAudioHardwareNoError);
}

void TestDriver::setU32(AudioObjectID object, AudioObjectPropertySelector selector, UInt32 value)
{
    QCOMPARE(m_host->setData(object, selector, &value, sizeof value), kAudioHardwareNoError);
}

QString TestDriver::text(AudioObjectID object, AudioObjectPropertySelector selector)
{
    std::string value;
    const OSStatus status = m_host->getText(object, selector, &value);
    return status == kAudioHardwareNoError ? QString::fromStdString(value) : "error " + fourCC(UInt32(status));
}

// ---------------------------------------------------------------------------------------------
// Entry, object model, configuration changes

void TestDriver::exports_onlyTheFactory()
{
    QProcess nm;
    nm.start("nm", {"-D", "--defined-only", ZENTRAVO_SPEAKER});
    QVERIFY(nm.waitForFinished(30000));
    QCOMPARE(nm.exitCode(), 0);
    QStringList symbols;
    for (const QString& line : QString::fromLocal8Bit(nm.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
        symbols << line.section(' ', -1);
    QCOMPARE(symbols, QStringList{"ZentravoSpeaker_Create"});
}

void TestDriver::factory_answersOnlyThePlugInType()
{
    void* first = m_host->create(kAudioServerPlugInTypeUUID);
    QVERIFY(first);
    QCOMPARE(m_host->create(kAudioServerPlugInTypeUUID), first);
    QCOMPARE(static_cast<void*>(m_host->driver()), first);
    QCOMPARE(m_host->create(kAudioServerPlugInDriverInterfaceUUID), nullptr);
    QCOMPARE(m_host->create(nullptr), nullptr);
}

void TestDriver::queryInterface_data()
{
    QTest::addColumn<QByteArray>("uuid");
    QTest::addColumn<HRESULT>("result");
    auto bytes = [](CFUUIDRef uuid) {
        const CFUUIDBytes value = CFUUIDGetUUIDBytes(uuid);
        return QByteArray(reinterpret_cast<const char*>(&value), sizeof value);
    };
    QTest::newRow("IUnknown") << bytes(IUnknownUUID) << HRESULT(0);
    QTest::newRow("driver interface") << bytes(kAudioServerPlugInDriverInterfaceUUID) << HRESULT(0);
    QTest::newRow("plug-in type") << bytes(kAudioServerPlugInTypeUUID) << E_NOINTERFACE;
    QTest::newRow("zeros") << QByteArray(16, 0) << E_NOINTERFACE;
}

void TestDriver::queryInterface()
{
    QFETCH(QByteArray, uuid);
    QFETCH(HRESULT, result);
    CFUUIDBytes bytes;
    memcpy(&bytes, uuid.constData(), sizeof bytes);
    auto& calls = m_host->calls();
    void* driver = m_host->driver();

    const ULONG before = calls.AddRef(driver) - 1;
    calls.Release(driver);
    void* answer = nullptr;
    QCOMPARE(calls.QueryInterface(driver, bytes, &answer), result);
    if (result == 0) {
        QCOMPARE(answer, driver);
        QCOMPARE(calls.Release(driver), before);
    } else {
        QCOMPARE(answer, nullptr);
        QCOMPARE(calls.AddRef(driver), before + 1);
        calls.Release(driver);
    }
    QCOMPARE(calls.QueryInterface(driver, bytes, nullptr), HRESULT(kAudioHardwareIllegalOperationError));
    int foreign = 0;
    QCOMPARE(calls.QueryInterface(&foreign, bytes, &answer), HRESULT(kAudioHardwareBadObjectError));
}

void TestDriver::referenceCount_neverGoesBelowZero()
{
    auto& calls = m_host->calls();
    void* driver = m_host->driver();
    QCOMPARE(calls.AddRef(driver), ULONG(2)); // the host's query holds one
    QCOMPARE(calls.Release(driver), ULONG(1));
    QCOMPARE(calls.Release(driver), ULONG(0));
    QCOMPARE(calls.Release(driver), ULONG(0));
    QCOMPARE(calls.AddRef(driver), ULONG(1)); // the host gives this one back when it unloads
    int foreign = 0;
    QCOMPARE(calls.AddRef(&foreign), ULONG(0));
    QCOMPARE(calls.Release(&foreign), ULONG(0));
}

void TestDriver::entries_refuseForeignDriverAndObjects()
{
    auto& calls = m_host->calls();
    AudioServerPlugInDriverInterface* table = &calls;
    AudioServerPlugInDriverRef foreign = &table; // the right table behind the wrong reference
    const AudioObjectPropertyAddress address = {kAudioObjectPropertyClass, kAudioObjectPropertyScopeGlobal, 0};
    UInt32 value = 0, size = 0;
    Boolean flag = false;
    QCOMPARE(calls.Initialize(foreign, nullptr), kAudioHardwareBadObjectError);
    QVERIFY(!calls.HasProperty(foreign, kDevice, 0, &address));
    QCOMPARE(calls.GetPropertyData(foreign, kDevice, 0, &address, 0, nullptr, 4, &size, &value),
             kAudioHardwareBadObjectError);
    QCOMPARE(calls.IsPropertySettable(foreign, kDevice, 0, &address, &flag), kAudioHardwareBadObjectError);
    QCOMPARE(calls.StartIO(foreign, kDevice, 1), kAudioHardwareBadObjectError);
    QCOMPARE(calls.StartIO(m_host->driver(), kBox, 1), kAudioHardwareBadObjectError);
    QCOMPARE(calls.StopIO(m_host->driver(), kInputStream, 1), kAudioHardwareBadObjectError);
    for (AudioObjectID object : {0u, 13u, 0xFFFFFFFFu}) {
        QVERIFY(!m_host->calls().HasProperty(m_host->driver(), object, 0, &address));
        QCOMPARE(m_host->getData(object, kAudioObjectPropertyClass, &value, 4, &size), kAudioHardwareBadObjectError);
        QCOMPARE(m_host->getSize(object, kAudioObjectPropertyClass, &size), kAudioHardwareBadObjectError);
    }
}

void TestDriver::initialize_readsBoxAcquiredFromStorage_data()
{
    QTest::addColumn<int>("storedKind"); // 0 nothing, 1 boolean, 2 number, 3 string
    QTest::addColumn<int>("storedValue");
    QTest::addColumn<bool>("acquired");
    QTest::newRow("nothing stored") << 0 << 0 << true;
    QTest::newRow("boolean true") << 1 << 1 << true;
    QTest::newRow("boolean false") << 1 << 0 << false;
    QTest::newRow("number 0") << 2 << 0 << false;
    QTest::newRow("number 5") << 2 << 5 << true;
    QTest::newRow("text is ignored") << 3 << 0 << true;
}

void TestDriver::initialize_readsBoxAcquiredFromStorage()
{
    QFETCH(int, storedKind);
    QFETCH(int, storedValue);
    QFETCH(bool, acquired);
    // The audio server initialises once per run: load a fresh copy of the driver over the storage.
    m_host.reset();
    m_host = std::make_unique<LoopbackHost>();
    std::string error;
    QVERIFY2(m_host->load(ZENTRAVO_SPEAKER_SANITIZED, &error), error.c_str());
    const SInt32 number = storedValue;
    CFPropertyListRef value = storedKind == 1 ? CFRetain(storedValue ? kCFBooleanTrue : kCFBooleanFalse)
                              : storedKind == 2 ? CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &number)
                              : storedKind == 3 ? makeString("no")
                                                : nullptr;
    m_host->store("box acquired", value);
    if (value)
        CFRelease(value);
    QCOMPARE(m_host->initialize(), kAudioHardwareNoError);

    QCOMPARE(m_host->getU32(kBox, kAudioBoxPropertyAcquired), acquired ? 1u : 0u);
    QCOMPARE(list(kPlugIn, kAudioPlugInPropertyDeviceList), acquired ? (Ids{kDevice, kDevice2}) : Ids{});
    QCOMPARE(m_host->storageWrites(), 0);
}

void TestDriver::devices_cannotBeCreatedOrDestroyed_clientsAreAccepted()
{
    auto& calls = m_host->calls();
    AudioObjectID created = 0;
    QCOMPARE(calls.CreateDevice(m_host->driver(), nullptr, nullptr, &created), kAudioHardwareUnsupportedOperationError);
    QCOMPARE(calls.DestroyDevice(m_host->driver(), kDevice), kAudioHardwareUnsupportedOperationError);
    const AudioServerPlugInClientInfo client = {7, 1234, true, nullptr};
    for (AudioObjectID device : {kDevice, kDevice2}) {
        QCOMPARE(calls.AddDeviceClient(m_host->driver(), device, &client), kAudioHardwareNoError);
        QCOMPARE(calls.RemoveDeviceClient(m_host->driver(), device, &client), kAudioHardwareNoError);
    }
    QCOMPARE(calls.AddDeviceClient(m_host->driver(), kBox, &client), kAudioHardwareBadObjectError);
    QCOMPARE(calls.RemoveDeviceClient(m_host->driver(), kInputStream, &client), kAudioHardwareBadObjectError);
}

void TestDriver::applySampleRate_withoutValidRequest_failsAndKeepsRate()
{
    auto& calls = m_host->calls();
    QCOMPARE(calls.PerformDeviceConfigurationChange(m_host->driver(), kDevice, kApplySampleRate, nullptr),
             kAudioHardwareBadObjectError);
    QCOMPARE(m_host->getF64(kDevice, kAudioDevicePropertyNominalSampleRate), 48000.0);
    QCOMPARE(calls.PerformDeviceConfigurationChange(m_host->driver(), kDevice, 99, nullptr), kAudioHardwareNoError);
    QCOMPARE(calls.PerformDeviceConfigurationChange(m_host->driver(), kBox, kEnablePitchAdjust, nullptr),
             kAudioHardwareBadObjectError);

    // An aborted request stays stored; a later application uses it.
    m_host->setPerformRequests(false);
    const Float64 rate = 96000;
    QCOMPARE(m_host->setData(kDevice, kAudioDevicePropertyNominalSampleRate, &rate, sizeof rate), kAudioHardwareNoError);
    runQueue();
    QCOMPARE(m_host->takeConfigurationRequests().size(), size_t(1));
    QCOMPARE(calls.AbortDeviceConfigurationChange(m_host->driver(), kDevice, kApplySampleRate, nullptr),
             kAudioHardwareNoError);
    QCOMPARE(m_host->getF64(kDevice, kAudioDevicePropertyNominalSampleRate), 48000.0);
    QCOMPARE(calls.PerformDeviceConfigurationChange(m_host->driver(), kDevice2, kApplySampleRate, nullptr),
             kAudioHardwareNoError);
    QCOMPARE(m_host->getF64(kDevice2, kAudioDevicePropertyNominalSampleRate), 96000.0);
}

void TestDriver::pitchAdjustPublishing_followsConfigurationChanges()
{
    auto& calls = m_host->calls();
    setF32(kPitchAdjust, kAudioStereoPanControlPropertyValue, 0.25f);
    QCOMPARE(list(kDevice, kAudioObjectPropertyControlList, kAudioObjectPropertyScopeOutput), (Ids{8, 9}));
    QCOMPARE(calls.PerformDeviceConfigurationChange(m_host->driver(), kDevice, kEnablePitchAdjust, nullptr),
             kAudioHardwareNoError);
    QCOMPARE(list(kDevice, kAudioObjectPropertyControlList, kAudioObjectPropertyScopeOutput), (Ids{8, 9, 10}));
    QCOMPARE(list(kDevice, kAudioObjectPropertyControlList), (Ids{5, 6, 8, 9, 10, 11}));
    QCOMPARE(list(kDevice2, kAudioObjectPropertyControlList), (Ids{5, 6, 8, 9}));
    QCOMPARE(calls.PerformDeviceConfigurationChange(m_host->driver(), kDevice, kDisablePitchAdjust, nullptr),
             kAudioHardwareNoError);
    QCOMPARE(list(kDevice, kAudioObjectPropertyControlList, kAudioObjectPropertyScopeOutput), (Ids{8, 9}));
    QCOMPARE(list(kDevice, kAudioObjectPropertyControlList, kAudioObjectPropertyScopeInput), (Ids{5, 6}));
    QCOMPARE(m_host->getF32(kPitchAdjust, kAudioStereoPanControlPropertyValue), 0.25f);
}

// ---------------------------------------------------------------------------------------------
// Properties

void TestDriver::listProperties_data()
{
    QTest::addColumn<AudioObjectID>("object");
    QTest::addColumn<UInt32>("selector");
    QTest::addColumn<UInt32>("scope");
    QTest::addColumn<Ids>("expected");
    const UInt32 glob = kAudioObjectPropertyScopeGlobal, in = kAudioObjectPropertyScopeInput,
                 out = kAudioObjectPropertyScopeOutput;
    struct Row {
        const char* name;
        AudioObjectID object;
        UInt32 selector;
        UInt32 scope;
        Ids expected;
    };
    const Row rows[] = {
        {"plug-in base class", kPlugIn, kAudioObjectPropertyBaseClass, glob, {kAudioObjectClassID}},
        {"plug-in class", kPlugIn, kAudioObjectPropertyClass, glob, {kAudioPlugInClassID}},
        {"plug-in owner", kPlugIn, kAudioObjectPropertyOwner, glob, {0}},
        {"plug-in owned", kPlugIn, kAudioObjectPropertyOwnedObjects, glob, {kBox, kDevice}},
        {"plug-in boxes", kPlugIn, kAudioPlugInPropertyBoxList, glob, {kBox}},
        {"plug-in devices", kPlugIn, kAudioPlugInPropertyDeviceList, glob, {kDevice, kDevice2}},
        {"box class", kBox, kAudioObjectPropertyClass, glob, {kAudioBoxClassID}},
        {"box owner", kBox, kAudioObjectPropertyOwner, glob, {kPlugIn}},
        {"box owned", kBox, kAudioObjectPropertyOwnedObjects, glob, {}},
        {"box identify", kBox, kAudioObjectPropertyIdentify, glob, {0}},
        {"box transport", kBox, kAudioBoxPropertyTransportType, glob, {kAudioDeviceTransportTypeVirtual}},
        {"box has audio", kBox, kAudioBoxPropertyHasAudio, glob, {1}},
        {"box has video", kBox, kAudioBoxPropertyHasVideo, glob, {0}},
        {"box has MIDI", kBox, kAudioBoxPropertyHasMIDI, glob, {0}},
        {"box protected", kBox, kAudioBoxPropertyIsProtected, glob, {0}},
        {"box acquired", kBox, kAudioBoxPropertyAcquired, glob, {1}},
        {"box acquisition failed", kBox, kAudioBoxPropertyAcquisitionFailed, glob, {0}},
        {"box devices", kBox, kAudioBoxPropertyDeviceList, glob, {kDevice, kDevice2}},
        {"device class", kDevice, kAudioObjectPropertyClass, glob, {kAudioDeviceClassID}},
        {"device base class", kDevice2, kAudioObjectPropertyBaseClass, glob, {kAudioObjectClassID}},
        {"device owner", kDevice2, kAudioObjectPropertyOwner, glob, {kPlugIn}},
        {"device transport", kDevice, kAudioDevicePropertyTransportType, glob, {kAudioDeviceTransportTypeVirtual}},
        {"device related", kDevice, kAudioDevicePropertyRelatedDevices, glob, {kDevice}},
        {"device 2 related", kDevice2, kAudioDevicePropertyRelatedDevices, glob, {kDevice2}},
        {"device clock domain", kDevice, kAudioDevicePropertyClockDomain, glob, {0}},
        {"device alive", kDevice2, kAudioDevicePropertyDeviceIsAlive, glob, {1}},
        {"device running", kDevice, kAudioDevicePropertyDeviceIsRunning, glob, {0}},
        {"device default", kDevice, kAudioDevicePropertyDeviceCanBeDefaultDevice, out, {1}},
        {"device system default", kDevice, kAudioDevicePropertyDeviceCanBeDefaultSystemDevice, out, {1}},
        {"device latency", kDevice, kAudioDevicePropertyLatency, in, {0}},
        {"device safety offset", kDevice, kAudioDevicePropertySafetyOffset, in, {0}},
        {"device streams", kDevice, kAudioDevicePropertyStreams, glob, {4, 7}},
        {"device input streams", kDevice, kAudioDevicePropertyStreams, in, {4}},
        {"device output streams", kDevice2, kAudioDevicePropertyStreams, out, {7}},
        {"device owned", kDevice, kAudioObjectPropertyOwnedObjects, glob, {4, 5, 6, 7, 8, 9, 10, 11}},
        {"device input owned", kDevice, kAudioObjectPropertyOwnedObjects, in, {4, 5, 6}},
        {"device output owned", kDevice, kAudioObjectPropertyOwnedObjects, out, {7, 8, 9, 10}},
        {"device 2 owned", kDevice2, kAudioObjectPropertyOwnedObjects, glob, {4, 5, 6, 7, 8, 9}},
        {"device 2 output owned", kDevice2, kAudioObjectPropertyOwnedObjects, out, {7, 8, 9}},
        {"device controls", kDevice, kAudioObjectPropertyControlList, glob, {5, 6, 8, 9, 11}},
        {"device output controls", kDevice, kAudioObjectPropertyControlList, out, {8, 9}},
        {"device input controls", kDevice, kAudioObjectPropertyControlList, in, {5, 6}},
        {"device 2 controls", kDevice2, kAudioObjectPropertyControlList, glob, {5, 6, 8, 9}},
        {"device hidden", kDevice, kAudioDevicePropertyIsHidden, glob, {0}},
        {"device 2 hidden", kDevice2, kAudioDevicePropertyIsHidden, glob, {1}},
        {"device stereo channels", kDevice, kAudioDevicePropertyPreferredChannelsForStereo, out, {1, 2}},
        {"device period", kDevice2, kAudioDevicePropertyZeroTimeStampPeriod, glob, {kPeriod}},
        {"stream class", kInputStream, kAudioObjectPropertyClass, glob, {kAudioStreamClassID}},
        {"stream owner", kOutputStream, kAudioObjectPropertyOwner, glob, {kDevice}},
        {"stream owned", kOutputStream, kAudioObjectPropertyOwnedObjects, glob, {}},
        {"stream active", kInputStream, kAudioStreamPropertyIsActive, glob, {1}},
        {"input direction", kInputStream, kAudioStreamPropertyDirection, glob, {1}},
        {"output direction", kOutputStream, kAudioStreamPropertyDirection, glob, {0}},
        {"input terminal", kInputStream, kAudioStreamPropertyTerminalType, glob, {kAudioStreamTerminalTypeMicrophone}},
        {"output terminal", kOutputStream, kAudioStreamPropertyTerminalType, glob, {kAudioStreamTerminalTypeSpeaker}},
        {"stream starting channel", kOutputStream, kAudioStreamPropertyStartingChannel, glob, {1}},
        {"stream latency", kInputStream, kAudioStreamPropertyLatency, glob, {0}},
        {"volume base class", kInputVolume, kAudioObjectPropertyBaseClass, glob, {kAudioLevelControlClassID}},
        {"volume class", kOutputVolume, kAudioObjectPropertyClass, glob, {kAudioVolumeControlClassID}},
        {"mute base class", kInputMute, kAudioObjectPropertyBaseClass, glob, {kAudioBooleanControlClassID}},
        {"mute class", kOutputMute, kAudioObjectPropertyClass, glob, {kAudioMuteControlClassID}},
        {"pitch base class", kPitchAdjust, kAudioObjectPropertyBaseClass, glob, {kAudioStereoPanControlClassID}},
        {"pitch class", kPitchAdjust, kAudioObjectPropertyClass, glob, {kAudioStereoPanControlClassID}},
        {"clock base class", kClockSource, kAudioObjectPropertyBaseClass, glob, {kAudioSelectorControlClassID}},
        {"clock class", kClockSource, kAudioObjectPropertyClass, glob, {kAudioClockSourceControlClassID}},
        {"control owner", kClockSource, kAudioObjectPropertyOwner, glob, {kDevice}},
        {"control owned", kInputMute, kAudioObjectPropertyOwnedObjects, glob, {}},
        {"control element", kOutputMute, kAudioControlPropertyElement, glob, {0}},
        {"input volume scope", kInputVolume, kAudioControlPropertyScope, glob, {kAudioObjectPropertyScopeInput}},
        {"input mute scope", kInputMute, kAudioControlPropertyScope, glob, {kAudioObjectPropertyScopeInput}},
        {"output volume scope", kOutputVolume, kAudioControlPropertyScope, glob, {kAudioObjectPropertyScopeOutput}},
        {"pitch scope", kPitchAdjust, kAudioControlPropertyScope, glob, {kAudioObjectPropertyScopeOutput}},
        {"clock scope", kClockSource, kAudioControlPropertyScope, glob, {kAudioObjectPropertyScopeGlobal}},
        {"mute value", kOutputMute, kAudioBooleanControlPropertyValue, glob, {0}},
        {"clock item", kClockSource, kAudioSelectorControlPropertyCurrentItem, glob, {0}},
        {"clock items", kClockSource, kAudioSelectorControlPropertyAvailableItems, glob, {0, 1}},
    };
    for (const Row& row : rows)
        QTest::newRow(row.name) << row.object << row.selector << row.scope << row.expected;
}

// Values made of UInt32 items: the size entry and the value entry agree with the table.
void TestDriver::listProperties()
{
    QFETCH(AudioObjectID, object);
    QFETCH(UInt32, selector);
    QFETCH(UInt32, scope);
    QFETCH(Ids, expected);
    const AudioObjectPropertyAddress address = {selector, scope, 0};
    QVERIFY(m_host->calls().HasProperty(m_host->driver(), object, 0, &address));
    UInt32 size = 0;
    QCOMPARE(m_host->getSize(object, selector, &size, scope), kAudioHardwareNoError);
    QCOMPARE(size, UInt32(expected.size() * sizeof(UInt32)));
    QCOMPARE(list(object, selector, scope), expected);
}

void TestDriver::textProperties_data()
{
    QTest::addColumn<AudioObjectID>("object");
    QTest::addColumn<UInt32>("selector");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plug-in maker") << kPlugIn << UInt32(kAudioObjectPropertyManufacturer) << "Apple Inc.";
    QTest::newRow("plug-in bundle") << kPlugIn << UInt32(kAudioPlugInPropertyResourceBundle) << "";
    QTest::newRow("box name") << kBox << UInt32(kAudioObjectPropertyName) << "ZentravoSpeaker Box";
    QTest::newRow("box model") << kBox << UInt32(kAudioObjectPropertyModelName) << "ZentravoSpeaker";
    QTest::newRow("box maker") << kBox << UInt32(kAudioObjectPropertyManufacturer) << "Vostrelian Audio Inc.";
    QTest::newRow("box serial") << kBox << UInt32(kAudioObjectPropertySerialNumber)
                                << "ee8789b9-b72c-49c1-bf5a-6b91053f367e";
    QTest::newRow("box firmware") << kBox << UInt32(kAudioObjectPropertyFirmwareVersion) << "0.5.1";
    QTest::newRow("box UID") << kBox << UInt32(kAudioBoxPropertyBoxUID) << "Zentravo Speaker2ch_UID";
    QTest::newRow("device name") << kDevice << UInt32(kAudioObjectPropertyName) << "Zentravo Speaker";
    QTest::newRow("device 2 name") << kDevice2 << UInt32(kAudioObjectPropertyName) << "Zentravo Speaker 2ch 2";
    QTest::newRow("device maker") << kDevice2 << UInt32(kAudioObjectPropertyManufacturer) << "Vostrelian Audio Inc.";
    QTest::newRow("device UID") << kDevice << UInt32(kAudioDevicePropertyDeviceUID) << "Zentravo Speaker2ch_UID";
    QTest::newRow("device 2 UID") << kDevice2 << UInt32(kAudioDevicePropertyDeviceUID) << "Zentravo Speaker2ch_2_UID";
    QTest::newRow("model UID") << kDevice << UInt32(kAudioDevicePropertyModelUID) << "Zentravo Speaker2ch_ModelUID";
    QTest::newRow("device 2 model UID") << kDevice2 << UInt32(kAudioDevicePropertyModelUID)
                                        << "Zentravo Speaker2ch_ModelUID";
}

// Each value is handed over once: the caller's release brings the live objects back to where
// they were (checked when the test ends).
void TestDriver::textProperties()
{
    QFETCH(AudioObjectID, object);
    QFETCH(UInt32, selector);
    QFETCH(QString, expected);
    UInt32 size = 0;
    QCOMPARE(m_host->getSize(object, selector, &size), kAudioHardwareNoError);
    QCOMPARE(size, UInt32(sizeof(CFStringRef)));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(text(object, selector), expected);
    CFStringRef small = nullptr;
    UInt32 written = 0;
    QCOMPARE(m_host->getData(object, selector, &small, 4, &written), kAudioHardwareBadPropertySizeError);
    QCOMPARE(small, nullptr);
}

// What the application relies on: both names contain "Zentravo Speaker" (case-insensitive match),
// the main device is listed first and visible, the second hidden, each with its own UID.
void TestDriver::device_hasNameAndUIDsTheApplicationMatches()
{
    const Ids devices = list(kPlugIn, kAudioPlugInPropertyDeviceList);
    QCOMPARE(devices, (Ids{kDevice, kDevice2}));
    QStringList names, uids;
    for (UInt32 device : devices) {
        names << text(device, kAudioObjectPropertyName);
        uids << text(device, kAudioDevicePropertyDeviceUID);
    }
    for (const QString& name : names)
        QVERIFY(name.contains("zentravo speaker", Qt::CaseInsensitive));
    QCOMPARE(names.first(), "Zentravo Speaker");
    QCOMPARE(uids, (QStringList{QString("Zentravo Speaker%1ch_UID").arg(2), QString("Zentravo Speaker%1ch_2_UID").arg(2)}));
    QCOMPARE(m_host->getU32(devices[0], kAudioDevicePropertyIsHidden), 0u);
    QCOMPARE(m_host->getU32(devices[1], kAudioDevicePropertyIsHidden), 1u);
}

void TestDriver::hasProperty_ioScopedSelectorsOnlyInInputAndOutput()
{
    auto has = [this](AudioObjectID object, UInt32 selector, UInt32 scope) {
        const AudioObjectPropertyAddress address = {selector, scope, 0};
        return m_host->calls().HasProperty(m_host->driver(), object, 0, &address);
    };
    for (UInt32 selector : {kAudioDevicePropertyPreferredChannelsForStereo, kAudioDevicePropertyPreferredChannelLayout,
                            kAudioDevicePropertyDeviceCanBeDefaultDevice, kAudioDevicePropertyLatency}) {
        QVERIFY(!has(kDevice, selector, kAudioObjectPropertyScopeGlobal));
        QVERIFY(has(kDevice, selector, kAudioObjectPropertyScopeInput));
        QVERIFY(has(kDevice2, selector, kAudioObjectPropertyScopeOutput));
    }
    QCOMPARE(list(kDevice, kAudioDevicePropertyPreferredChannelsForStereo), (Ids{1, 2}));
    QVERIFY(has(kDevice, kAudioDevicePropertyNominalSampleRate, kAudioObjectPropertyScopeGlobal));
    QVERIFY(!has(kPlugIn, kAudioObjectPropertyName, kAudioObjectPropertyScopeGlobal));
    QVERIFY(!has(kInputStream, kAudioDevicePropertyNominalSampleRate, kAudioObjectPropertyScopeGlobal));
    QVERIFY(has(kPitchAdjust, kAudioStereoPanControlPropertyValue, kAudioObjectPropertyScopeGlobal));
    QVERIFY(!has(kInputVolume, kAudioBooleanControlPropertyValue, kAudioObjectPropertyScopeGlobal));
    QVERIFY(!m_host->calls().HasProperty(m_host->driver(), kDevice, 0, nullptr));
}

void TestDriver::isPropertySettable_data()
{
    QTest::addColumn<AudioObjectID>("object");
    QTest::addColumn<UInt32>("selector");
    QTest::addColumn<OSStatus>("status");
    QTest::addColumn<bool>("settable");
    QTest::newRow("plug-in devices") << kPlugIn << UInt32(kAudioPlugInPropertyDeviceList) << OSStatus(kAudioHardwareNoError) << false;
    QTest::newRow("box name") << kBox << UInt32(kAudioObjectPropertyName) << OSStatus(kAudioHardwareNoError) << true;
    QTest::newRow("box acquired") << kBox << UInt32(kAudioBoxPropertyAcquired) << OSStatus(kAudioHardwareNoError) << true;
    QTest::newRow("box identify") << kBox << UInt32(kAudioObjectPropertyIdentify) << OSStatus(kAudioHardwareNoError) << true;
    QTest::newRow("box model") << kBox << UInt32(kAudioObjectPropertyModelName) << OSStatus(kAudioHardwareNoError) << false;
    QTest::newRow("device rate") << kDevice2 << UInt32(kAudioDevicePropertyNominalSampleRate) << OSStatus(kAudioHardwareNoError)
                                 << true;
    QTest::newRow("device name") << kDevice << UInt32(kAudioObjectPropertyName) << OSStatus(kAudioHardwareNoError) << false;
    QTest::newRow("stream active") << kInputStream << UInt32(kAudioStreamPropertyIsActive) << OSStatus(kAudioHardwareNoError)
                                   << true;
    QTest::newRow("stream format") << kOutputStream << UInt32(kAudioStreamPropertyPhysicalFormat)
                                   << OSStatus(kAudioHardwareNoError) << true;
    QTest::newRow("stream formats") << kOutputStream << UInt32(kAudioStreamPropertyAvailableVirtualFormats)
                                    << OSStatus(kAudioHardwareNoError) << false;
    QTest::newRow("volume scalar") << kInputVolume << UInt32(kAudioLevelControlPropertyScalarValue)
                                   << OSStatus(kAudioHardwareNoError) << true;
    QTest::newRow("volume range") << kInputVolume << UInt32(kAudioLevelControlPropertyDecibelRange)
                                  << OSStatus(kAudioHardwareNoError) << false;
    QTest::newRow("mute") << kOutputMute << UInt32(kAudioBooleanControlPropertyValue) << OSStatus(kAudioHardwareNoError) << true;
    QTest::newRow("pitch") << kPitchAdjust << UInt32(kAudioStereoPanControlPropertyValue) << OSStatus(kAudioHardwareNoError)
                           << true;
    QTest::newRow("clock item") << kClockSource << UInt32(kAudioSelectorControlPropertyCurrentItem)
                                << OSStatus(kAudioHardwareNoError) << true;
    QTest::newRow("clock items") << kClockSource << UInt32(kAudioSelectorControlPropertyAvailableItems)
                                 << OSStatus(kAudioHardwareNoError) << false;
    QTest::newRow("clock item name") << kClockSource << UInt32(kAudioSelectorControlPropertyItemName)
                                     << OSStatus(kAudioHardwareNoError) << false;
    QTest::newRow("control scope") << kClockSource << UInt32(kAudioControlPropertyScope) << OSStatus(kAudioHardwareNoError)
                                   << false;
    QTest::newRow("missing selector") << kDevice << UInt32(kAudioBoxPropertyAcquired)
                                      << OSStatus(kAudioHardwareUnknownPropertyError) << false;
    QTest::newRow("missing object") << AudioObjectID(13) << UInt32(kAudioObjectPropertyClass)
                                    << OSStatus(kAudioHardwareBadObjectError) << false;
}

void TestDriver::isPropertySettable()
{
    QFETCH(AudioObjectID, object);
    QFETCH(UInt32, selector);
    QFETCH(OSStatus, status);
    QFETCH(bool, settable);
    const AudioObjectPropertyAddress address = {selector, kAudioObjectPropertyScopeGlobal, 0};
    Boolean answer = 2;
    QCOMPARE(m_host->calls().IsPropertySettable(m_host->driver(), object, 0, &address, &answer), status);
    if (status == kAudioHardwareNoError)
        QCOMPARE(bool(answer), settable);
    QCOMPARE(m_host->calls().IsPropertySettable(m_host->driver(), object, 0, &address, nullptr),
             OSStatus(kAudioHardwareIllegalOperationError));
}

void TestDriver::getPropertyData_reportsErrors()
{
    auto& calls = m_host->calls();
    const AudioObjectPropertyAddress address = {kAudioObjectPropertyClass, kAudioObjectPropertyScopeGlobal, 0};
    UInt32 value = 0, size = 0;
    QCOMPARE(calls.GetPropertyData(m_host->driver(), kDevice, 0, nullptr, 0, nullptr, 4, &size, &value),
             kAudioHardwareIllegalOperationError);
    QCOMPARE(calls.GetPropertyData(m_host->driver(), kDevice, 0, &address, 0, nullptr, 4, nullptr, &value),
             kAudioHardwareIllegalOperationError);
    QCOMPARE(calls.GetPropertyData(m_host->driver(), kDevice, 0, &address, 0, nullptr, 4, &size, nullptr),
             kAudioHardwareIllegalOperationError);
    QCOMPARE(calls.GetPropertyDataSize(m_host->driver(), kDevice, 0, &address, 0, nullptr, nullptr),
             kAudioHardwareIllegalOperationError);
    QCOMPARE(m_host->getData(kPlugIn, kAudioBoxPropertyAcquired, &value, 4, &size), kAudioHardwareUnknownPropertyError);
    QCOMPARE(m_host->getSize(kBox, kAudioDevicePropertyStreams, &size), kAudioHardwareUnknownPropertyError);

    // A fixed-size value never goes into a smaller buffer, and nothing is written.
    size = 77;
    Float64 rate = -1;
    QCOMPARE(m_host->getData(kDevice, kAudioDevicePropertyNominalSampleRate, &rate, 4, &size),
             kAudioHardwareBadPropertySizeError);
    QCOMPARE(rate, -1.0);
    QCOMPARE(size, 77u);
    AudioStreamBasicDescription format{};
    QCOMPARE(m_host->getData(kInputStream, kAudioStreamPropertyVirtualFormat, &format, 39, &size),
             kAudioHardwareBadPropertySizeError);
    QCOMPARE(m_host->getData(kDevice, kAudioDevicePropertyPreferredChannelsForStereo, &value, 4, &size,
                             kAudioObjectPropertyScopeOutput),
             kAudioHardwareBadPropertySizeError);
}

void TestDriver::lists_areCutToTheBuffer()
{
    UInt32 items[4] = {}, size = 0;
    QCOMPARE(m_host->getData(kPlugIn, kAudioPlugInPropertyDeviceList, items, 4, &size), kAudioHardwareNoError);
    QCOMPARE(size, 4u);
    QCOMPARE(items[0], kDevice);
    QCOMPARE(m_host->getData(kPlugIn, kAudioPlugInPropertyDeviceList, items, 3, &size), kAudioHardwareNoError);
    QCOMPARE(size, 0u);
    QCOMPARE(m_host->getData(kDevice, kAudioObjectPropertyOwnedObjects, items, 15, &size), kAudioHardwareNoError);
    QCOMPARE(size, 12u);
    QCOMPARE((Ids{items[0], items[1], items[2]}), (Ids{4, 5, 6}));

    // The box's device list: with 4 to 7 bytes it holds device 3, below 4 it is an error.
    QCOMPARE(m_host->getData(kBox, kAudioBoxPropertyDeviceList, items, 7, &size), kAudioHardwareNoError);
    QCOMPARE(size, 4u);
    QCOMPARE(items[0], kDevice);
    size = 99;
    QCOMPARE(m_host->getData(kBox, kAudioBoxPropertyDeviceList, items, 3, &size), kAudioHardwareBadPropertySizeError);
    QCOMPARE(size, 0u);

    AudioStreamRangedDescription formats[2] = {};
    QCOMPARE(m_host->getData(kOutputStream, kAudioStreamPropertyAvailablePhysicalFormats, formats, 100, &size),
             kAudioHardwareNoError);
    QCOMPARE(size, 56u);
    QCOMPARE(formats[0].mFormat.mSampleRate, 8000.0);
    AudioValueRange ranges[2] = {};
    QCOMPARE(m_host->getData(kDevice, kAudioDevicePropertyAvailableNominalSampleRates, ranges, 40, &size),
             kAudioHardwareNoError);
    QCOMPARE(size, 32u);
    QCOMPARE(ranges[1].mMinimum, 16000.0);
}

void TestDriver::boxNotAcquired_publishesNoDevice()
{
    setU32(kBox, kAudioBoxPropertyAcquired, 0);
    QCOMPARE(list(kPlugIn, kAudioPlugInPropertyDeviceList), Ids{});
    QCOMPARE(list(kPlugIn, kAudioObjectPropertyOwnedObjects), Ids{kBox});
    QCOMPARE(list(kBox, kAudioBoxPropertyDeviceList), Ids{});
    UInt32 size = 99, item = 0;
    QCOMPARE(m_host->getSize(kBox, kAudioBoxPropertyDeviceList, &size), kAudioHardwareNoError);
    QCOMPARE(size, 0u);
    QCOMPARE(m_host->getData(kBox, kAudioBoxPropertyDeviceList, &item, 0, &size), kAudioHardwareNoError);
    QCOMPARE(size, 0u);
}

void TestDriver::translateUID_data()
{
    QTest::addColumn<QByteArray>("uid"); // empty: a number in place of a string
    QTest::addColumn<UInt32>("qualifierSize");
    QTest::addColumn<UInt32>("dataSize");
    QTest::addColumn<OSStatus>("status");
    QTest::addColumn<AudioObjectID>("device");
    QTest::addColumn<AudioObjectID>("box");
    QTest::newRow("main device") << QByteArray("Zentravo Speaker2ch_UID") << 8u << 4u << OSStatus(kAudioHardwareNoError)
                                 << kDevice << kBox;
    QTest::newRow("second device") << QByteArray("Zentravo Speaker2ch_2_UID") << 8u << 4u << OSStatus(kAudioHardwareNoError)
                                   << kDevice2 << AudioObjectID(0);
    QTest::newRow("lower case") << QByteArray("zentravo speaker2ch_2_uid") << 8u << 4u << OSStatus(kAudioHardwareNoError)
                                << AudioObjectID(0) << AudioObjectID(0);
    QTest::newRow("model UID") << QByteArray("Zentravo Speaker2ch_ModelUID") << 8u << 4u << OSStatus(kAudioHardwareNoError)
                               << AudioObjectID(0) << AudioObjectID(0);
    QTest::newRow("not a string") << QByteArray() << 8u << 4u << OSStatus(kAudioHardwareNoError) << AudioObjectID(0)
                                  << AudioObjectID(0);
    QTest::newRow("qualifier size 4") << QByteArray("Zentravo Speaker2ch_UID") << 4u << 4u
                                      << OSStatus(kAudioHardwareBadPropertySizeError) << AudioObjectID(0)
                                      << AudioObjectID(0);
    QTest::newRow("qualifier size 16") << QByteArray("Zentravo Speaker2ch_UID") << 16u << 4u
                                       << OSStatus(kAudioHardwareBadPropertySizeError) << AudioObjectID(0)
                                       << AudioObjectID(0);
    QTest::newRow("data size 3") << QByteArray("Zentravo Speaker2ch_UID") << 8u << 3u
                                 << OSStatus(kAudioHardwareBadPropertySizeError) << AudioObjectID(0)
                                 << AudioObjectID(0);
}

void TestDriver::translateUID()
{
    QFETCH(QByteArray, uid);
    QFETCH(UInt32, qualifierSize);
    QFETCH(UInt32, dataSize);
    QFETCH(OSStatus, status);
    QFETCH(AudioObjectID, device);
    QFETCH(AudioObjectID, box);
    const SInt32 number = 3;
    CFTypeRef qualifier[2] = {uid.isEmpty() ? CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &number)
                                            : makeString(uid.constData()),
                              nullptr};
    UInt32 found = 0xFFFF, size = 0;
    QCOMPARE(m_host->getData(kPlugIn, kAudioPlugInPropertyTranslateUIDToDevice, &found, dataSize, &size,
                             kAudioObjectPropertyScopeGlobal, qualifierSize, qualifier),
             status);
    if (status == kAudioHardwareNoError) {
        QCOMPARE(found, device);
        QCOMPARE(m_host->getData(kPlugIn, kAudioPlugInPropertyTranslateUIDToBox, &found, dataSize, &size,
                                 kAudioObjectPropertyScopeGlobal, qualifierSize, qualifier),
                 status);
        QCOMPARE(found, box);
    }
    CFRelease(qualifier[0]);
    QCOMPARE(m_host->getData(kPlugIn, kAudioPlugInPropertyTranslateUIDToDevice, &found, 4, &size,
                             kAudioObjectPropertyScopeGlobal, 8, nullptr),
             OSStatus(kAudioHardwareBadPropertySizeError));
}

void TestDriver::streamFormats_areTwoChannelFloat()
{
    for (AudioObjectID stream : {kInputStream, kOutputStream}) {
        for (UInt32 selector : {kAudioStreamPropertyVirtualFormat, kAudioStreamPropertyPhysicalFormat}) {
            AudioStreamBasicDescription format{};
            UInt32 size = 0;
            QCOMPARE(m_host->getData(stream, selector, &format, sizeof format, &size), kAudioHardwareNoError);
            QCOMPARE(size, 40u);
            const AudioStreamBasicDescription expected = fixedFormat(48000);
            QCOMPARE(memcmp(&format, &expected, sizeof format), 0);
        }
        UInt32 size = 0;
        QCOMPARE(m_host->getSize(stream, kAudioStreamPropertyAvailableVirtualFormats, &size), kAudioHardwareNoError);
        QCOMPARE(size, 728u);
        AudioStreamRangedDescription formats[13] = {};
        QCOMPARE(m_host->getData(stream, kAudioStreamPropertyAvailableVirtualFormats, formats, sizeof formats, &size),
                 kAudioHardwareNoError);
        QCOMPARE(size, 728u);
        for (const AudioStreamRangedDescription& ranged : formats) {
            const Float64 rate = ranged.mFormat.mSampleRate;
            const AudioStreamBasicDescription expected = fixedFormat(rate);
            QCOMPARE(memcmp(&ranged.mFormat, &expected, sizeof ranged.mFormat), 0);
            QCOMPARE(ranged.mSampleRateRange.mMinimum, rate);
            QCOMPARE(ranged.mSampleRateRange.mMaximum, rate);
        }
    }
}

void TestDriver::sampleRates_listTheThirteenRates()
{
    const std::vector<Float64> expected = {8000,   16000,  24000,  44100,  48000,  88200, 96000,
                                           176400, 192000, 352800, 384000, 705600, 768000};
    UInt32 size = 0;
    QCOMPARE(m_host->getSize(kDevice2, kAudioDevicePropertyAvailableNominalSampleRates, &size), kAudioHardwareNoError);
    QCOMPARE(size, 208u);
    AudioValueRange ranges[13] = {};
    QCOMPARE(m_host->getData(kDevice2, kAudioDevicePropertyAvailableNominalSampleRates, ranges, size, &size),
             kAudioHardwareNoError);
    for (size_t i = 0; i < expected.size(); ++i) {
        QCOMPARE(ranges[i].mMinimum, expected[i]);
        QCOMPARE(ranges[i].mMaximum, expected[i]);
    }
    QCOMPARE(m_host->getF64(kDevice, kAudioDevicePropertyNominalSampleRate), 48000.0);
}

void TestDriver::channelLayout_isStereo()
{
    UInt32 size = 0;
    QCOMPARE(m_host->getSize(kDevice, kAudioDevicePropertyPreferredChannelLayout, &size), kAudioHardwareNoError);
    QCOMPARE(size, 52u);
    UInt32 words[13];
    memset(words, 0xFF, sizeof words);
    QCOMPARE(m_host->getData(kDevice, kAudioDevicePropertyPreferredChannelLayout, words, sizeof words, &size,
                             kAudioObjectPropertyScopeOutput),
             kAudioHardwareNoError);
    QCOMPARE(size, 52u);
    const UInt32 expected[13] = {0, 0, 2, kAudioChannelLabel_Left, 0, 0, 0, 0, kAudioChannelLabel_Right, 0, 0, 0, 0};
    QCOMPARE(memcmp(words, expected, sizeof words), 0);
    QCOMPARE(m_host->getData(kDevice, kAudioDevicePropertyPreferredChannelLayout, words, 51, &size),
             kAudioHardwareBadPropertySizeError);
}

void TestDriver::icon_comesFromTheRegisteredBundle()
{
    QCOMPARE(text(kDevice, kAudioDevicePropertyIcon), "error " + fourCC(kAudioHardwareUnspecifiedError));
    ZSPlatform_RegisterBundle("audio.vostrelian.ZentravoSpeaker", ZENTRAVO_SPEAKER_BUNDLE);
    QCOMPARE(text(kDevice, kAudioDevicePropertyIcon), "error " + fourCC(kAudioHardwareUnspecifiedError));
    ZSPlatform_RegisterBundle("audio.vostrelian.ZentravoSpeaker2ch", ZENTRAVO_SPEAKER_BUNDLE);
    const QString icon = QString(ZENTRAVO_SPEAKER_BUNDLE) + "/Contents/Resources/ZentravoSpeaker.icns";
    QCOMPARE(text(kDevice, kAudioDevicePropertyIcon), icon);
    QCOMPARE(text(kDevice2, kAudioDevicePropertyIcon), icon);
    QVERIFY(QFile::exists(icon));
}

// ---------------------------------------------------------------------------------------------
// Controls and property changes

void TestDriver::volume_data()
{
    QTest::addColumn<UInt32>("selector");
    QTest::addColumn<Float32>("value");
    QTest::addColumn<Float32>("gain");
    QTest::addColumn<Float32>("scalar");
    QTest::addColumn<Float32>("decibels");
    const auto lcsv = UInt32(kAudioLevelControlPropertyScalarValue), lcdv = UInt32(kAudioLevelControlPropertyDecibelValue);
    QTest::newRow("scalar 0.5") << lcsv << 0.5f << std::pow(10.0f, -32.0f / 20.0f) << 0.5f << -32.0f;
    QTest::newRow("scalar 0") << lcsv << 0.0f << 0.0f << 0.0f << -64.0f;
    QTest::newRow("scalar 1") << lcsv << 1.0f << 1.0f << 1.0f << 0.0f;
    QTest::newRow("scalar 2") << lcsv << 2.0f << 1.0f << 1.0f << 0.0f;
    QTest::newRow("-64 dB") << lcdv << -64.0f << 0.0f << 0.0f << -64.0f;
    QTest::newRow("-80 dB") << lcdv << -80.0f << 0.0f << 0.0f << -64.0f;
    QTest::newRow("-6 dB") << lcdv << -6.0f << std::pow(10.0f, -6.0f / 20.0f) << 58.0f / 64.0f << -6.0f;
    QTest::newRow("+3 dB") << lcdv << 3.0f << 1.0f << 1.0f << 0.0f;
}

// The gain shows in what the loopback returns: a block of ones reads back as the gain.
void TestDriver::volume()
{
    QFETCH(UInt32, selector);
    QFETCH(Float32, value);
    QFETCH(Float32, gain);
    QFETCH(Float32, scalar);
    QFETCH(Float32, decibels);
    setF32(kOutputVolume, selector, value);
    QVERIFY(std::abs(m_host->getF32(kOutputVolume, kAudioLevelControlPropertyScalarValue) - scalar) < 1e-5f);
    QVERIFY(std::abs(m_host->getF32(kOutputVolume, kAudioLevelControlPropertyDecibelValue) - decibels) < 1e-4f);

    startIO();
    Samples ones = constantBlock(64, 1.0f), read(128, -1.0f);
    QCOMPARE(m_host->writeMix(kDevice, 0, 64, ones.data()), kAudioHardwareNoError);
    QCOMPARE(m_host->readInput(kDevice, 0, 64, read.data()), kAudioHardwareNoError);
    QVERIFY2(std::abs(read[0] - gain) < 1e-6f, qPrintable(QString::number(read[0], 'g', 9)));
    QVERIFY(allEqual(read, read[0]));
    stopIO();
}

void TestDriver::volumeConversions_data()
{
    QTest::addColumn<UInt32>("selector");
    QTest::addColumn<Float32>("in");
    QTest::addColumn<Float32>("out");
    const auto lcsd = UInt32(kAudioLevelControlPropertyConvertScalarToDecibels),
               lcds = UInt32(kAudioLevelControlPropertyConvertDecibelsToScalar);
    QTest::newRow("scalar 0.5") << lcsd << 0.5f << -48.0f;
    QTest::newRow("scalar 1.5 clamps") << lcsd << 1.5f << 0.0f;
    QTest::newRow("scalar -1 clamps") << lcsd << -1.0f << -64.0f;
    QTest::newRow("-48 dB") << lcds << -48.0f << 0.5f;
    QTest::newRow("+6 dB clamps") << lcds << 6.0f << 1.0f;
    QTest::newRow("-100 dB clamps") << lcds << -100.0f << 0.0f;
}

void TestDriver::volumeConversions()
{
    QFETCH(UInt32, selector);
    QFETCH(Float32, in);
    QFETCH(Float32, out);
    Float32 value = in;
    UInt32 size = 0;
    QCOMPARE(m_host->getData(kInputVolume, selector, &value, sizeof value, &size), kAudioHardwareNoError);
    QCOMPARE(size, 4u);
    QVERIFY(std::abs(value - out) < 1e-6f);
    QCOMPARE(m_host->getData(kInputVolume, selector, &value, 3, &size), kAudioHardwareBadPropertySizeError);
    AudioValueRange range{};
    QCOMPARE(m_host->getData(kOutputVolume, kAudioLevelControlPropertyDecibelRange, &range, sizeof range, &size),
             kAudioHardwareNoError);
    QCOMPARE(range.mMinimum, -64.0);
    QCOMPARE(range.mMaximum, 0.0);
}

void TestDriver::volume_sharedByBothControls_onlyAddressedOneNotified()
{
    setF32(kInputVolume, kAudioLevelControlPropertyDecibelValue, -12.0f);
    QVERIFY(std::abs(m_host->getF32(kOutputVolume, kAudioLevelControlPropertyDecibelValue) + 12.0f) < 1e-4f);
    auto notes = m_host->takeNotifications();
    QCOMPARE(notes.size(), size_t(1));
    QCOMPARE(notes[0].object, kInputVolume);
    QCOMPARE(notes[0].selectors,
             (Ids{kAudioLevelControlPropertyScalarValue, kAudioLevelControlPropertyDecibelValue}));
    setF32(kOutputVolume, kAudioLevelControlPropertyDecibelValue, -12.0f);
    QVERIFY(m_host->takeNotifications().empty());
}

void TestDriver::boxName_setAndReadBack()
{
    CFStringRef name = makeString("Studio Loopback");
    QCOMPARE(m_host->setData(kBox, kAudioObjectPropertyName, &name, sizeof name), kAudioHardwareNoError);
    CFRelease(name);
    QCOMPARE(text(kBox, kAudioObjectPropertyName), "Studio Loopback");
    auto notes = m_host->takeNotifications();
    QCOMPARE(notes.size(), size_t(1));
    QCOMPARE(notes[0].object, kBox);
    QCOMPARE(notes[0].selectors, Ids{kAudioObjectPropertyName});
    QCOMPARE(m_host->storageWrites(), 0);
    QCOMPARE(ZSPlatform_LiveObjectCount(), m_liveObjects + 1); // the driver keeps the name

    CFStringRef constant = CFSTR("ZentravoSpeaker Box");
    QCOMPARE(m_host->setData(kBox, kAudioObjectPropertyName, &constant, sizeof constant), kAudioHardwareNoError);
    QCOMPARE(ZSPlatform_LiveObjectCount(), m_liveObjects);
}

void TestDriver::boxName_wrongTypeOrSize_isRefused_data()
{
    QTest::addColumn<int>("kind"); // 0 number, 1 URL, 2 null reference, 3 null data, 4 wrong size
    QTest::addColumn<OSStatus>("status");
    QTest::newRow("number") << 0 << OSStatus(kAudioHardwareIllegalOperationError);
    QTest::newRow("URL") << 1 << OSStatus(kAudioHardwareIllegalOperationError);
    QTest::newRow("null reference") << 2 << OSStatus(kAudioHardwareIllegalOperationError);
    QTest::newRow("null data") << 3 << OSStatus(kAudioHardwareIllegalOperationError);
    QTest::newRow("size 4") << 4 << OSStatus(kAudioHardwareBadPropertySizeError);
}

void TestDriver::boxName_wrongTypeOrSize_isRefused()
{
    QFETCH(int, kind);
    QFETCH(OSStatus, status);
    const SInt32 number = 42;
    CFTypeRef value = nullptr;
    if (kind == 0)
        value = CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &number);
    if (kind == 1)
        value = CFURLCreateWithFileSystemPath(kCFAllocatorDefault, CFSTR("/tmp/name"), kCFURLPOSIXPathStyle, false);
    const void* data = kind == 3 ? nullptr : &value;
    const UInt32 size = kind == 4 ? 4 : sizeof value;
    QCOMPARE(m_host->setData(kBox, kAudioObjectPropertyName, data, size), status);
    if (value)
        CFRelease(value);
    QCOMPARE(text(kBox, kAudioObjectPropertyName), "ZentravoSpeaker Box");
    QVERIFY(m_host->takeNotifications().empty());
}

void TestDriver::boxAcquired_writesStorageAndNotifiesOnce()
{
    for (int i = 0; i < 2; ++i)
        setU32(kBox, kAudioBoxPropertyAcquired, 0);
    QCOMPARE(m_host->storageWrites(), 1);
    QCOMPARE(m_host->stored("box acquired"), static_cast<CFPropertyListRef>(kCFBooleanFalse));
    auto notes = m_host->takeNotifications();
    QCOMPARE(notes.size(), size_t(1));
    QCOMPARE(notes[0].object, kBox);
    QCOMPARE(notes[0].selectors, (Ids{kAudioBoxPropertyAcquired, kAudioBoxPropertyDeviceList}));
    QCOMPARE(ZSPlatform_PendingTaskCount(), 1);
    runQueue();
    notes = m_host->takeNotifications();
    QCOMPARE(notes.size(), size_t(1));
    QCOMPARE(notes[0].object, kPlugIn);
    QCOMPARE(notes[0].selectors, Ids{kAudioPlugInPropertyDeviceList});
    QCOMPARE(list(kPlugIn, kAudioPlugInPropertyDeviceList), Ids{});

    setU32(kBox, kAudioBoxPropertyAcquired, 7);
    QCOMPARE(m_host->storageWrites(), 2);
    QCOMPARE(m_host->stored("box acquired"), static_cast<CFPropertyListRef>(kCFBooleanTrue));
    QCOMPARE(list(kPlugIn, kAudioPlugInPropertyDeviceList), (Ids{kDevice, kDevice2}));
}

void TestDriver::identify_logsAndNotifiesTwoSecondsLater()
{
    const long notices = ZSPlatform_LogCount(LOG_NOTICE);
    const UInt32 value = 1;
    QCOMPARE(m_host->setData(kBox, kAudioObjectPropertyIdentify, &value, 2), kAudioHardwareBadPropertySizeError);
    QCOMPARE(ZSPlatform_LogCount(LOG_NOTICE), notices + 1);
    QCOMPARE(ZSPlatform_PendingTaskCount(), 0);

    QCOMPARE(m_host->setData(kBox, kAudioObjectPropertyIdentify, &value, sizeof value), kAudioHardwareNoError);
    QCOMPARE(ZSPlatform_LogCount(LOG_NOTICE), notices + 2);
    char message[256] = {};
    QVERIFY(ZSPlatform_LastLogMessage(message, sizeof message));
    QCOMPARE(QString(message),
             "The identify property has been set on the Box implemented by the ZentravoSpeaker driver.");
    ZSPlatform_SetHostTime(kStartHostTime + 2 * NSEC_PER_SEC - 1);
    runQueue();
    QVERIFY(m_host->takeNotifications().empty());
    ZSPlatform_SetHostTime(kStartHostTime + 2 * NSEC_PER_SEC);
    runQueue();
    auto notes = m_host->takeNotifications();
    QCOMPARE(notes.size(), size_t(1));
    QCOMPARE(notes[0].object, kBox);
    QCOMPARE(notes[0].selectors, Ids{kAudioObjectPropertyIdentify});
    QCOMPARE(m_host->getU32(kBox, kAudioObjectPropertyIdentify), 0u);
}

void TestDriver::sampleRate_travelsRequestChangeAndProperty()
{
    const Float64 rate = 44100;
    QCOMPARE(m_host->setData(kDevice, kAudioDevicePropertyNominalSampleRate, &rate, sizeof rate), kAudioHardwareNoError);
    QCOMPARE(m_host->getF64(kDevice, kAudioDevicePropertyNominalSampleRate), 48000.0); // not before the change
    QVERIFY(m_host->takeConfigurationRequests().empty());
    runQueue();
    const auto requests = m_host->takeConfigurationRequests();
    QCOMPARE(requests.size(), size_t(1));
    QCOMPARE(requests[0].device, kDevice);
    QCOMPARE(requests[0].action, kApplySampleRate);
    for (AudioObjectID device : {kDevice, kDevice2})
        QCOMPARE(m_host->getF64(device, kAudioDevicePropertyNominalSampleRate), 44100.0);
    AudioStreamBasicDescription format{};
    UInt32 size = 0;
    QCOMPARE(m_host->getData(kInputStream, kAudioStreamPropertyVirtualFormat, &format, sizeof format, &size),
             kAudioHardwareNoError);
    QCOMPARE(format.mSampleRate, 44100.0);
    QVERIFY(m_host->takeNotifications().empty());

    // Back through a stream format on the hidden device's stream.
    format = fixedFormat(48000);
    QCOMPARE(m_host->setData(kOutputStream, kAudioStreamPropertyPhysicalFormat, &format, sizeof format),
             kAudioHardwareNoError);
    runQueue();
    QCOMPARE(m_host->takeConfigurationRequests().size(), size_t(1));
    QCOMPARE(m_host->getF64(kDevice2, kAudioDevicePropertyNominalSampleRate), 48000.0);
}

void TestDriver::sampleRate_refusedOrUnchanged_queuesNothing()
{
    Float64 rate = 48000;
    QCOMPARE(m_host->setData(kDevice, kAudioDevicePropertyNominalSampleRate, &rate, sizeof rate), kAudioHardwareNoError);
    rate = 50000;
    QCOMPARE(m_host->setData(kDevice, kAudioDevicePropertyNominalSampleRate, &rate, sizeof rate),
             kAudioHardwareIllegalOperationError);
    QCOMPARE(m_host->setData(kDevice, kAudioDevicePropertyNominalSampleRate, &rate, 4),
             kAudioHardwareBadPropertySizeError);
    AudioStreamBasicDescription format = fixedFormat(48000);
    QCOMPARE(m_host->setData(kInputStream, kAudioStreamPropertyVirtualFormat, &format, sizeof format),
             kAudioHardwareNoError);
    format.mChannelsPerFrame = 1;
    format.mSampleRate = 96000;
    QCOMPARE(m_host->setData(kInputStream, kAudioStreamPropertyVirtualFormat, &format, sizeof format),
             kAudioDeviceUnsupportedFormatError);
    format = fixedFormat(50000);
    QCOMPARE(m_host->setData(kInputStream, kAudioStreamPropertyVirtualFormat, &format, sizeof format),
             kAudioHardwareIllegalOperationError);
    format = fixedFormat(96000);
    format.mReserved = 5; // not compared
    QCOMPARE(m_host->setData(kInputStream, kAudioStreamPropertyVirtualFormat, &format, 36),
             kAudioHardwareBadPropertySizeError);
    QCOMPARE(ZSPlatform_PendingTaskCount(), 0);
    QCOMPARE(m_host->setData(kInputStream, kAudioStreamPropertyVirtualFormat, &format, sizeof format),
             kAudioHardwareNoError);
    QCOMPARE(ZSPlatform_PendingTaskCount(), 1);
}

void TestDriver::clockSource_requestsPitchAdjustPublishing()
{
    setU32(kClockSource, kAudioSelectorControlPropertyCurrentItem, 7);
    QCOMPARE(m_host->getU32(kClockSource, kAudioSelectorControlPropertyCurrentItem), 1u);
    auto notes = m_host->takeNotifications();
    QCOMPARE(notes.size(), size_t(1));
    QCOMPARE(notes[0].object, kClockSource);
    QCOMPARE(list(kDevice, kAudioObjectPropertyControlList, kAudioObjectPropertyScopeOutput), (Ids{8, 9}));
    runQueue();
    auto requests = m_host->takeConfigurationRequests();
    QCOMPARE(requests.size(), size_t(1));
    QCOMPARE(requests[0].device, kDevice);
    QCOMPARE(requests[0].action, kEnablePitchAdjust);
    QCOMPARE(list(kDevice, kAudioObjectPropertyControlList, kAudioObjectPropertyScopeOutput), (Ids{8, 9, 10}));
    UInt32 size = 0;
    QCOMPARE(m_host->getSize(kDevice, kAudioObjectPropertyControlList, &size, kAudioObjectPropertyScopeOutput),
             kAudioHardwareNoError);
    QCOMPARE(size, 12u);

    setU32(kClockSource, kAudioSelectorControlPropertyCurrentItem, 1); // unchanged
    QCOMPARE(ZSPlatform_PendingTaskCount(), 0);
    setU32(kClockSource, kAudioSelectorControlPropertyCurrentItem, 0);
    runQueue();
    requests = m_host->takeConfigurationRequests();
    QCOMPARE(requests.size(), size_t(1));
    QCOMPARE(requests[0].action, kDisablePitchAdjust);
    QCOMPARE(list(kDevice, kAudioObjectPropertyControlList, kAudioObjectPropertyScopeOutput), (Ids{8, 9}));
}

void TestDriver::clockSource_itemNames()
{
    auto itemName = [this](UInt32 item, UInt32 qualifierSize, UInt32 dataSize, std::string* name) {
        CFStringRef value[2] = {};
        UInt32 size = 0;
        const OSStatus status =
            m_host->getData(kClockSource, kAudioSelectorControlPropertyItemName, value, dataSize, &size,
                            kAudioObjectPropertyScopeGlobal, qualifierSize, &item);
        if (status == kAudioHardwareNoError) {
            char text[64] = {};
            CFStringGetCString(value[0], text, sizeof text, kCFStringEncodingUTF8);
            *name = text;
            CFRelease(value[0]);
        }
        return status;
    };
    std::string name;
    QCOMPARE(itemName(0, 4, 8, &name), kAudioHardwareNoError);
    QCOMPARE(name, "Internal Fixed");
    QCOMPARE(itemName(1, 4, 8, &name), kAudioHardwareNoError);
    QCOMPARE(name, "Internal Adjustable");
    QCOMPARE(itemName(2, 4, 8, &name), kAudioHardwareIllegalOperationError);
    QCOMPARE(itemName(0, 8, 8, &name), kAudioHardwareBadPropertySizeError);
    QCOMPARE(itemName(0, 4, 7, &name), kAudioHardwareBadPropertySizeError);
}

void TestDriver::muteAndStreamActive_notifyOnlyOnChange()
{
    setU32(kInputMute, kAudioBooleanControlPropertyValue, 3);
    setU32(kOutputMute, kAudioBooleanControlPropertyValue, 1);
    QCOMPARE(m_host->getU32(kOutputMute, kAudioBooleanControlPropertyValue), 1u);
    auto notes = m_host->takeNotifications();
    QCOMPARE(notes.size(), size_t(1));
    QCOMPARE(notes[0].object, kInputMute);
    QCOMPARE(notes[0].selectors, Ids{kAudioBooleanControlPropertyValue});

    setU32(kOutputStream, kAudioStreamPropertyIsActive, 0);
    setU32(kOutputStream, kAudioStreamPropertyIsActive, 0);
    QCOMPARE(m_host->getU32(kOutputStream, kAudioStreamPropertyIsActive), 0u);
    QCOMPARE(m_host->getU32(kInputStream, kAudioStreamPropertyIsActive), 1u);
    notes = m_host->takeNotifications();
    QCOMPARE(notes.size(), size_t(1));
    QCOMPARE(notes[0].object, kOutputStream);

    setF32(kPitchAdjust, kAudioStereoPanControlPropertyValue, 4.0f);
    QCOMPARE(m_host->getF32(kPitchAdjust, kAudioStereoPanControlPropertyValue), 1.0f);
    setF32(kPitchAdjust, kAudioStereoPanControlPropertyValue, 1.0f);
    notes = m_host->takeNotifications();
    QCOMPARE(notes.size(), size_t(1));
    QCOMPARE(notes[0].object, kPitchAdjust);
}

void TestDriver::setPropertyData_errors_data()
{
    QTest::addColumn<AudioObjectID>("object");
    QTest::addColumn<UInt32>("selector");
    QTest::addColumn<UInt32>("size");
    QTest::addColumn<bool>("withData");
    QTest::addColumn<OSStatus>("status");
    QTest::newRow("plug-in") << kPlugIn << UInt32(kAudioPlugInPropertyDeviceList) << 4u << true
                             << OSStatus(kAudioHardwareUnknownPropertyError);
    QTest::newRow("not settable") << kDevice << UInt32(kAudioObjectPropertyName) << 8u << true
                                  << OSStatus(kAudioHardwareUnknownPropertyError);
    QTest::newRow("clock items") << kClockSource << UInt32(kAudioSelectorControlPropertyAvailableItems) << 8u << true
                                 << OSStatus(kAudioHardwareUnknownPropertyError);
    QTest::newRow("missing object") << AudioObjectID(0) << UInt32(kAudioObjectPropertyName) << 8u << true
                                    << OSStatus(kAudioHardwareBadObjectError);
    QTest::newRow("volume size 8") << kOutputVolume << UInt32(kAudioLevelControlPropertyScalarValue) << 8u << true
                                   << OSStatus(kAudioHardwareBadPropertySizeError);
    QTest::newRow("mute size 2") << kInputMute << UInt32(kAudioBooleanControlPropertyValue) << 2u << true
                                 << OSStatus(kAudioHardwareBadPropertySizeError);
    QTest::newRow("acquired size 8") << kBox << UInt32(kAudioBoxPropertyAcquired) << 8u << true
                                     << OSStatus(kAudioHardwareBadPropertySizeError);
    QTest::newRow("mute without data") << kInputMute << UInt32(kAudioBooleanControlPropertyValue) << 4u << false
                                       << OSStatus(kAudioHardwareIllegalOperationError);
    QTest::newRow("rate without data") << kDevice << UInt32(kAudioDevicePropertyNominalSampleRate) << 8u << false
                                       << OSStatus(kAudioHardwareIllegalOperationError);
}

void TestDriver::setPropertyData_errors()
{
    QFETCH(AudioObjectID, object);
    QFETCH(UInt32, selector);
    QFETCH(UInt32, size);
    QFETCH(bool, withData);
    QFETCH(OSStatus, status);
    const UInt64 data = 0;
    QCOMPARE(m_host->setData(object, selector, withData ? &data : nullptr, size), status);
    QCOMPARE(m_host->calls().SetPropertyData(m_host->driver(), kDevice, 0, nullptr, 0, nullptr, 4, &data),
             OSStatus(kAudioHardwareIllegalOperationError));
    QVERIFY(m_host->takeNotifications().empty());
    QCOMPARE(ZSPlatform_PendingTaskCount(), 0);
}

// With the platform's own worker thread and clock (no manual queue, no fake clock), queued
// notifications and configuration changes arrive by themselves, and delayed tasks not early.
void TestDriver::queue_workerThreadRunsTasksWhenDue()
{
    ZSPlatform_UseFakeClock(false);
    ZSPlatform_UseManualQueue(false);
    setU32(kBox, kAudioBoxPropertyAcquired, 0);
    const Float64 rate = 96000;
    QCOMPARE(m_host->setData(kDevice, kAudioDevicePropertyNominalSampleRate, &rate, sizeof rate), kAudioHardwareNoError);
    QVERIFY(QTest::qWaitFor([&] { return m_host->getF64(kDevice, kAudioDevicePropertyNominalSampleRate) == rate; },
                            5000));
    QVERIFY(QTest::qWaitFor([] { return ZSPlatform_PendingTaskCount() == 0; }, 5000));
    bool deviceListNotified = false;
    for (const auto& note : m_host->takeNotifications())
        deviceListNotified |= note.object == kPlugIn && note.selectors == Ids{kAudioPlugInPropertyDeviceList};
    QVERIFY(deviceListNotified);

    constexpr int64_t kDelay = 50000000; // 50 ms
    static std::atomic<uint64_t> ranAt;
    ranAt = 0;
    const uint64_t queuedAt = mach_absolute_time();
    dispatch_after_f(dispatch_time(DISPATCH_TIME_NOW, kDelay), dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                     nullptr, [](void*) { ranAt = mach_absolute_time(); });
    QVERIFY(QTest::qWaitFor([] { return ranAt.load() != 0; }, 5000));
    QVERIFY(ranAt.load() - queuedAt >= uint64_t(kDelay));
    ZSPlatform_UseManualQueue(true);
    ZSPlatform_UseFakeClock(true);
}

// ---------------------------------------------------------------------------------------------
// IO and clock

// 200 cycles of 512 frames at 48 kHz, as the server runs them: each cycle reads the input a
// block behind and then writes the output mix. The input returns the output one block later,
// across the ring's end (102400 frames pass through a 65536-frame ring), on both devices.
void TestDriver::loopback_sineThroughRingWrap()
{
    constexpr UInt32 kFrames = 512, kCycles = 200;
    startIO(kDevice);
    startIO(kDevice2);
    Samples read(kFrames * 2), read2(kFrames * 2);
    double worst = 0;
    for (UInt32 cycle = 0; cycle < kCycles; ++cycle) {
        const Float64 outputTime = double(cycle) * kFrames, inputTime = outputTime - kFrames;
        QCOMPARE(m_host->readInput(kDevice, inputTime, kFrames, read.data()), kAudioHardwareNoError);
        QCOMPARE(m_host->readInput(kDevice2, inputTime, kFrames, read2.data()), kAudioHardwareNoError);
        QVERIFY(read == read2);
        const Samples expected = cycle == 0 ? Samples(kFrames * 2, 0.0f) : stereoSine(UInt64(inputTime), kFrames);
        for (size_t i = 0; i < read.size(); ++i)
            worst = std::max(worst, std::abs(double(read[i]) - double(expected[i])));
        Samples mix = stereoSine(UInt64(outputTime), kFrames);
        QCOMPARE(m_host->writeMix(kDevice, outputTime, kFrames, mix.data()), kAudioHardwareNoError);
    }
    QVERIFY2(worst <= 1e-6, qPrintable(QString::number(worst)));
    stopIO(kDevice2);
    stopIO(kDevice);
}

void TestDriver::loopback_volumeScalesAndMuteSilences()
{
    constexpr UInt32 kFrames = 512;
    const Float32 gain = std::pow(10.0f, -6.0f / 20.0f);
    setF32(kInputVolume, kAudioLevelControlPropertyDecibelValue, -6.0f);
    startIO();
    Samples read(kFrames * 2);
    for (UInt32 cycle = 1; cycle <= 140; ++cycle) {
        const Float64 time = double(cycle) * kFrames;
        Samples mix = stereoSine(UInt64(time), kFrames);
        QCOMPARE(m_host->writeMix(kDevice, time, kFrames, mix.data()), kAudioHardwareNoError);
        QCOMPARE(m_host->readInput(kDevice, time, kFrames, read.data()), kAudioHardwareNoError);
        const Samples written = stereoSine(UInt64(time), kFrames);
        for (size_t i = 0; i < read.size(); ++i)
            QVERIFY(std::abs(read[i] - written[i] * gain) <= 1e-6f);
    }
    setU32(kOutputMute, kAudioBooleanControlPropertyValue, 1);
    for (UInt32 cycle = 141; cycle <= 150; ++cycle) {
        const Float64 time = double(cycle) * kFrames;
        Samples mix = stereoSine(UInt64(time), kFrames);
        QCOMPARE(m_host->writeMix(kDevice2, time, kFrames, mix.data()), kAudioHardwareNoError);
        QCOMPARE(m_host->readInput(kDevice, time, kFrames, read.data()), kAudioHardwareNoError);
        QVERIFY(allEqual(read, 0.0f));
    }
    // Each muted read after a write wiped the ring: unmuted, the old blocks are gone.
    setU32(kOutputMute, kAudioBooleanControlPropertyValue, 0);
    QCOMPARE(m_host->readInput(kDevice, 140.0 * kFrames, kFrames, read.data()), kAudioHardwareNoError);
    QVERIFY(allEqual(read, 0.0f));
    stopIO();
}

void TestDriver::read_afterWriteAcrossRingEnd()
{
    startIO();
    Samples mix = stereoSine(65500, 512), read(1024);
    QCOMPARE(m_host->writeMix(kDevice, 65500, 512, mix.data()), kAudioHardwareNoError);
    QCOMPARE(m_host->readInput(kDevice, 65500, 512, read.data()), kAudioHardwareNoError); // 65500 <= 66012 - 512
    QVERIFY(read == mix);
    // The block fills ring frames 65500 to 65535 and then 0 to 475.
    Samples tail(476 * 2);
    QCOMPARE(m_host->readInput(kDevice, 65536, 476, tail.data()), kAudioHardwareNoError);
    QVERIFY(std::equal(tail.begin(), tail.end(), mix.begin() + 36 * 2));
    QCOMPARE(m_host->readInput(kDevice, 65000, 512, read.data()), kAudioHardwareNoError);
    QVERIFY(allEqual(Samples(read.begin(), read.begin() + 1000), 0.0f));
    QVERIFY(std::equal(read.begin() + 1000, read.end(), mix.begin()));
    stopIO();
}

void TestDriver::read_beyondWrittenOutput_isSilentAndWipesRingOnce()
{
    startIO();
    Samples mix = constantBlock(512, 0.5f), read(1024, 1.0f);
    QCOMPARE(m_host->writeMix(kDevice, 65500, 512, mix.data()), kAudioHardwareNoError);
    QCOMPARE(m_host->readInput(kDevice, 65501, 512, read.data()), kAudioHardwareNoError);
    QVERIFY(allEqual(read, 0.0f));
    // The ring was wiped: the block written before is gone.
    QCOMPARE(m_host->readInput(kDevice, 65500, 512, read.data()), kAudioHardwareNoError);
    QVERIFY(allEqual(read, 0.0f));
    // A new write is kept until the next read beyond it.
    QCOMPARE(m_host->writeMix(kDevice, 100, 512, mix.data()), kAudioHardwareNoError);
    QCOMPARE(m_host->readInput(kDevice, 100, 512, read.data()), kAudioHardwareNoError);
    QVERIFY(allEqual(read, 0.5f));
    stopIO();
}

void TestDriver::write_tooLate_isDropped()
{
    startIO();
    Samples first = constantBlock(512, 0.25f), late = constantBlock(512, 0.75f), read(1024);
    QCOMPARE(m_host->writeMix(kDevice, 488, 512, first.data()), kAudioHardwareNoError);
    QCOMPARE(m_host->writeMix(kDevice, 1000, 512, late.data(), 2000), kAudioHardwareUnspecifiedError);
    // Nothing was written and the output still ends at 1000.
    QCOMPARE(m_host->readInput(kDevice, 488, 512, read.data()), kAudioHardwareNoError);
    QVERIFY(allEqual(read, 0.25f));
    QCOMPARE(m_host->readInput(kDevice, 1000, 512, read.data()), kAudioHardwareNoError);
    QVERIFY(allEqual(read, 0.0f));
    // Just in time (current time = output time + frames) is still written.
    QCOMPARE(m_host->writeMix(kDevice, 1000, 512, late.data(), 1512), kAudioHardwareNoError);
    QCOMPARE(m_host->readInput(kDevice, 1000, 512, read.data()), kAudioHardwareNoError);
    QVERIFY(allEqual(read, 0.75f));
    stopIO();
}

// Sample times before 0 count down from the ring's end; UBSan checks that no negative time is
// converted to an unsigned index.
void TestDriver::write_atNegativeSampleTime_loopsBack()
{
    startIO();
    Samples mix = stereoSine(0, 512), read(1024);
    QCOMPARE(m_host->writeMix(kDevice, -300.5, 512, mix.data()), kAudioHardwareNoError);
    QCOMPARE(m_host->readInput(kDevice, -300.5, 512, read.data()), kAudioHardwareNoError);
    QVERIFY(read == mix);
    // The block started at frame -301: frame -1 holds its frame 300, and frame 0 its frame 301.
    Samples one(2);
    QCOMPARE(m_host->readInput(kDevice, -1, 1, one.data()), kAudioHardwareNoError);
    QVERIFY(one == Samples(mix.begin() + 600, mix.begin() + 602));
    QCOMPARE(m_host->readInput(kDevice, 0, 1, one.data()), kAudioHardwareNoError);
    QVERIFY(one == Samples(mix.begin() + 602, mix.begin() + 604));
    stopIO();
}

void TestDriver::io_atNonFiniteSampleTime_isRefused()
{
    startIO();
    Samples mix = constantBlock(64, 0.5f), read(128, 1.0f);
    for (Float64 time : {NAN, INFINITY, -INFINITY}) {
        QCOMPARE(m_host->writeMix(kDevice, time, 64, mix.data()), kAudioHardwareIllegalOperationError);
        QCOMPARE(m_host->readInput(kDevice, time, 64, read.data()), kAudioHardwareIllegalOperationError);
        QVERIFY(allEqual(read, 0.0f));
    }
    stopIO();
}

// A cycle longer than the ring cannot be looped back; ASan checks that nothing is written past the
// ring or the buffer.
void TestDriver::io_cycleLongerThanRing_isRefused()
{
    constexpr UInt32 kFrames = kRingFrames + 4000;
    startIO();
    Samples before = constantBlock(512, 0.25f), mix = constantBlock(kFrames, 0.5f), read(kFrames * 2, 1.0f);
    QCOMPARE(m_host->writeMix(kDevice, 0, 512, before.data()), kAudioHardwareNoError);
    // From ring frame 65000 on, a copy around the ring's end would run 3464 frames past it.
    QCOMPARE(m_host->writeMix(kDevice, 65000, kFrames, mix.data()), kAudioHardwareIllegalOperationError);
    QCOMPARE(m_host->readInput(kDevice, -536, kFrames, read.data()), kAudioHardwareIllegalOperationError);
    QVERIFY(allEqual(read, 0.0f));
    // The refused write left the ring and the output bookkeeping alone.
    Samples block(1024);
    QCOMPARE(m_host->readInput(kDevice, 0, 512, block.data()), kAudioHardwareNoError);
    QVERIFY(allEqual(block, 0.25f));
    stopIO();
}

void TestDriver::io_cycleOfWholeRing_wraps()
{
    startIO();
    Samples mix = stereoSine(0, kRingFrames), read(kRingFrames * 2);
    QCOMPARE(m_host->writeMix(kDevice, 1000, kRingFrames, mix.data()), kAudioHardwareNoError);
    QCOMPARE(m_host->readInput(kDevice, 1000, kRingFrames, read.data()), kAudioHardwareNoError);
    QVERIFY(read == mix);
    stopIO();
}

void TestDriver::startStop_ringLivesWhileEitherDeviceRuns()
{
    auto& calls = m_host->calls();
    Samples block = constantBlock(64, 0.5f), read(128);
    QCOMPARE(m_host->writeMix(kDevice, 0, 64, block.data()), kAudioHardwareIllegalOperationError);
    startIO(kDevice);
    // The second device joins the running clock: its anchor stays at the first start.
    ZSPlatform_SetHostTime(kStartHostTime + NSEC_PER_SEC);
    startIO(kDevice2);
    Float64 sampleTime = -1;
    UInt64 hostTime = 0, seed = 0;
    QCOMPARE(calls.GetZeroTimeStamp(m_host->driver(), kDevice2, 1, &sampleTime, &hostTime, &seed), kAudioHardwareNoError);
    QCOMPARE(sampleTime, double(kPeriod));
    QCOMPARE(hostTime, UInt64(double(kStartHostTime) + 1e9 / 48000.0 * kPeriod));
    QCOMPARE(m_host->getU32(kDevice, kAudioDevicePropertyDeviceIsRunning), 1u);
    QCOMPARE(m_host->getU32(kDevice2, kAudioDevicePropertyDeviceIsRunning), 1u);
    stopIO(kDevice);
    QCOMPARE(m_host->getU32(kDevice, kAudioDevicePropertyDeviceIsRunning), 0u);
    QCOMPARE(m_host->writeMix(kDevice2, 0, 64, block.data()), kAudioHardwareNoError);
    QCOMPARE(m_host->readInput(kDevice2, 0, 64, read.data()), kAudioHardwareNoError);
    QVERIFY(allEqual(read, 0.5f));
    stopIO(kDevice2);
    QCOMPARE(calls.StopIO(m_host->driver(), kDevice2, 1), kAudioHardwareIllegalOperationError);
    QCOMPARE(calls.StopIO(m_host->driver(), kDevice, 1), kAudioHardwareIllegalOperationError);
    QCOMPARE(m_host->readInput(kDevice2, 0, 64, read.data()), kAudioHardwareIllegalOperationError);
    QCOMPARE(m_host->getU32(kDevice2, kAudioDevicePropertyDeviceIsRunning), 0u);

    // A new ring starts empty and restarts the clock.
    ZSPlatform_SetHostTime(kStartHostTime + 5 * NSEC_PER_SEC);
    startIO(kDevice2);
    QCOMPARE(m_host->readInput(kDevice2, 0, 64, read.data()), kAudioHardwareNoError);
    QVERIFY(allEqual(read, 0.0f));
    QCOMPARE(calls.GetZeroTimeStamp(m_host->driver(), kDevice2, 1, &sampleTime, &hostTime, &seed), kAudioHardwareNoError);
    QCOMPARE(sampleTime, 0.0);
    QCOMPARE(hostTime, kStartHostTime + 5 * NSEC_PER_SEC);
    QCOMPARE(seed, UInt64(1));
    stopIO(kDevice2);
}

void TestDriver::startIO_failedRingAllocation_answersErrors()
{
    auto& calls = m_host->calls();
    ZSPlatform_FailNextAllocations(1);
    QCOMPARE(calls.StartIO(m_host->driver(), kDevice, 1), kAudioHardwareUnspecifiedError);
    QCOMPARE(m_host->getU32(kDevice, kAudioDevicePropertyDeviceIsRunning), 0u);
    Samples block = constantBlock(512, 0.5f), read(1024, 1.0f);
    QCOMPARE(m_host->writeMix(kDevice, 0, 512, block.data()), kAudioHardwareIllegalOperationError);
    QCOMPARE(m_host->readInput(kDevice, 0, 512, read.data()), kAudioHardwareIllegalOperationError);
    QVERIFY(allEqual(read, 0.0f));
    QCOMPARE(calls.StopIO(m_host->driver(), kDevice, 1), kAudioHardwareIllegalOperationError);
    startIO();
    QCOMPARE(m_host->writeMix(kDevice, 0, 512, block.data()), kAudioHardwareNoError);
    stopIO();
}

// Two stops racing for the last start: exactly one succeeds and the count never wraps (a wrapped
// count would keep the ring alive, which LeakSanitizer reports).
void TestDriver::stopIO_concurrentStops_neverWrapTheCount()
{
    auto& calls = m_host->calls();
    AudioServerPlugInDriverRef driver = m_host->driver();
    for (int round = 0; round < 100; ++round) {
        startIO();
        std::atomic<int> successes = 0, ready = 0;
        std::atomic<bool> go = false;
        auto stop = [&] {
            ++ready;
            while (!go.load())
                ;
            if (calls.StopIO(driver, kDevice, 1) == kAudioHardwareNoError)
                ++successes;
        };
        std::thread a(stop), b(stop);
        while (ready.load() < 2)
            std::this_thread::yield();
        go = true;
        a.join();
        b.join();
        QCOMPARE(successes.load(), 1);
        QCOMPARE(m_host->getU32(kDevice, kAudioDevicePropertyDeviceIsRunning), 0u);
    }

    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            for (int n = 0; n < 100; ++n) {
                calls.StartIO(driver, i % 2 ? kDevice : kDevice2, 1);
                calls.StopIO(driver, i % 2 ? kDevice : kDevice2, 1);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    QCOMPARE(m_host->getU32(kDevice, kAudioDevicePropertyDeviceIsRunning), 0u);
    QCOMPARE(m_host->getU32(kDevice2, kAudioDevicePropertyDeviceIsRunning), 0u);
    Samples read(128);
    QCOMPARE(m_host->readInput(kDevice, 0, 64, read.data()), kAudioHardwareIllegalOperationError);
}

// Both devices write the same sample times from their own IO threads. Every block read back is
// one device's block, whole: never samples of both.
void TestDriver::io_concurrentWritesFromBothDevices_neverInterleave()
{
    constexpr UInt32 kFrames = 4096, kCycles = 1500;
    startIO(kDevice);
    startIO(kDevice2);
    std::atomic<int> mixed = 0;
    auto run = [&](AudioObjectID device, Float32 value) {
        Samples mix = constantBlock(kFrames, value), read(kFrames * 2);
        for (UInt32 cycle = 0; cycle < kCycles; ++cycle) {
            const Float64 time = double(cycle % 64) * kFrames;
            m_host->writeMix(device, time, kFrames, mix.data());
            m_host->readInput(device, time, kFrames, read.data());
            const Float32 first = read[0];
            if ((first != 0.25f && first != 0.5f && first != 0.0f) || !allEqual(read, first))
                ++mixed;
        }
    };
    std::thread one(run, kDevice, 0.25f), two(run, kDevice2, 0.5f);
    one.join();
    two.join();
    QCOMPARE(mixed.load(), 0);
    stopIO(kDevice);
    stopIO(kDevice2);
}

// The IO thread reads the gain, the mute and the clock source while property calls change them:
// every block comes back whole at one of the gains, and the clock keeps answering.
void TestDriver::io_whileControlsAndClockChange_readsWholeBlocks()
{
    constexpr UInt32 kFrames = 512, kCycles = 1000;
    const Float32 halfGain = std::pow(10.0f, -6.0f / 20.0f);
    startIO();
    std::atomic<bool> done = false;
    std::atomic<int> torn = 0;
    std::thread io([&] {
        Samples ones = constantBlock(kFrames, 1.0f), read(kFrames * 2);
        for (UInt32 cycle = 0; cycle < kCycles; ++cycle) {
            const Float64 time = double(cycle) * kFrames;
            m_host->writeMix(kDevice, time, kFrames, ones.data());
            m_host->readInput(kDevice, time, kFrames, read.data());
            const Float32 first = read[0];
            if ((first != 0.0f && first != 1.0f && std::abs(first - halfGain) > 1e-6f) || !allEqual(read, first))
                ++torn;
        }
        done = true;
    });
    std::thread clock([&] {
        auto& calls = m_host->calls();
        while (!done.load()) {
            Float64 sampleTime = 0;
            UInt64 hostTime = 0, seed = 0;
            calls.GetZeroTimeStamp(m_host->driver(), kDevice2, 1, &sampleTime, &hostTime, &seed);
        }
    });
    for (UInt32 change = 0; !done.load(); ++change) {
        const Float32 decibels = change % 2 ? -6.0f : 0.0f;
        const UInt32 on = change % 3 == 0, source = change % 5 == 0;
        const Float32 pitch = change % 7 / 6.0f;
        m_host->setData(kOutputVolume, kAudioLevelControlPropertyDecibelValue, &decibels, sizeof decibels);
        m_host->setData(kInputMute, kAudioBooleanControlPropertyValue, &on, sizeof on);
        m_host->setData(kClockSource, kAudioSelectorControlPropertyCurrentItem, &source, sizeof source);
        m_host->setData(kPitchAdjust, kAudioStereoPanControlPropertyValue, &pitch, sizeof pitch);
        ZSPlatform_SetHostTime(kStartHostTime + change * 1000000ull);
        runQueue();
    }
    io.join();
    clock.join();
    QCOMPARE(torn.load(), 0);
    stopIO();
}

void TestDriver::willDoIOOperation_readAndWriteInPlace()
{
    auto& calls = m_host->calls();
    struct {
        UInt32 operation;
        bool willDo;
    } cases[] = {{kAudioServerPlugInIOOperationReadInput, true},
                 {kAudioServerPlugInIOOperationWriteMix, true},
                 {ZS_FOURCC('t', 'h', 'r', 'd'), false}};
    for (const auto& c : cases) {
        Boolean willDo = 2, inPlace = 2;
        QCOMPARE(calls.WillDoIOOperation(m_host->driver(), kDevice2, 1, c.operation, &willDo, &inPlace),
                 kAudioHardwareNoError);
        QCOMPARE(bool(willDo), c.willDo);
        QCOMPARE(inPlace, Boolean(1));
        QCOMPARE(calls.WillDoIOOperation(m_host->driver(), kDevice, 1, c.operation, nullptr, nullptr),
                 kAudioHardwareNoError);
        QCOMPARE(calls.BeginIOOperation(m_host->driver(), kDevice, 1, c.operation, 512, nullptr), kAudioHardwareNoError);
        QCOMPARE(calls.EndIOOperation(m_host->driver(), kDevice2, 1, c.operation, 512, nullptr), kAudioHardwareNoError);
    }
    QCOMPARE(calls.BeginIOOperation(m_host->driver(), kBox, 1, kAudioServerPlugInIOOperationReadInput, 512, nullptr),
             kAudioHardwareBadObjectError);
    startIO();
    Samples block(1024, 0.5f);
    AudioServerPlugInIOCycleInfo cycle{};
    QCOMPARE(calls.DoIOOperation(m_host->driver(), kDevice, kBox, 1, kAudioServerPlugInIOOperationWriteMix, 512, &cycle,
                                 block.data(), nullptr),
             kAudioHardwareBadObjectError);
    QCOMPARE(calls.DoIOOperation(m_host->driver(), kDevice, kInputStream, 1, ZS_FOURCC('t', 'h', 'r', 'd'), 512, &cycle,
                                 block.data(), nullptr),
             kAudioHardwareNoError);
    QVERIFY(allEqual(block, 0.5f));
    stopIO();
}

void TestDriver::zeroTimeStamp_followsThePeriod_data()
{
    QTest::addColumn<UInt32>("numer");
    QTest::addColumn<UInt32>("denom");
    QTest::addColumn<UInt32>("clockSource");
    QTest::addColumn<Float32>("pitch");
    QTest::addColumn<double>("factor");
    QTest::newRow("fixed, nanosecond ticks") << 1u << 1u << 0u << 0.5f << 1.0;
    QTest::newRow("fixed, 125/3 ticks") << 125u << 3u << 0u << 0.0f << 1.0;
    QTest::newRow("adjustable, neutral pitch") << 1u << 1u << 1u << 0.5f << 1.0;
    QTest::newRow("adjustable, pitch 1") << 1u << 1u << 1u << 1.0f << 0.99;
    QTest::newRow("adjustable, pitch 0") << 1u << 1u << 1u << 0.0f << 1.01;
}

void TestDriver::zeroTimeStamp_followsThePeriod()
{
    QFETCH(UInt32, numer);
    QFETCH(UInt32, denom);
    QFETCH(UInt32, clockSource);
    QFETCH(Float32, pitch);
    QFETCH(double, factor);
    // The time base is read at initialisation.
    ZSPlatform_SetTimebase(numer, denom);
    QCOMPARE(m_host->initialize(), kAudioHardwareNoError);
    setF32(kPitchAdjust, kAudioStereoPanControlPropertyValue, pitch);
    setU32(kClockSource, kAudioSelectorControlPropertyCurrentItem, clockSource);
    startIO();

    auto& calls = m_host->calls();
    auto stamp = [&](Float64* sampleTime, UInt64* hostTime) {
        UInt64 seed = 0;
        QCOMPARE(calls.GetZeroTimeStamp(m_host->driver(), kDevice, 1, sampleTime, hostTime, &seed),
                 kAudioHardwareNoError);
        QCOMPARE(seed, UInt64(1));
    };
    // A period lasts `factor` times its nominal length in host ticks; the driver's own rounding may
    // put its end a tick to either side.
    const double adjusted = factor * double(denom) / double(numer) * 1e9 / 48000.0;

    Float64 sampleTime = -1;
    UInt64 hostTime = 0;
    stamp(&sampleTime, &hostTime);
    QCOMPARE(sampleTime, 0.0);
    QCOMPARE(hostTime, kStartHostTime);
    double previous = 0;
    for (UInt32 period = 1; period <= 4; ++period) {
        const double next = adjusted * kPeriod + previous;
        const UInt64 due = kStartHostTime + UInt64(next);
        ZSPlatform_SetHostTime(due - 2);
        stamp(&sampleTime, &hostTime);
        QCOMPARE(sampleTime, double((period - 1) * kPeriod));
        ZSPlatform_SetHostTime(due + 1);
        stamp(&sampleTime, &hostTime);
        QCOMPARE(sampleTime, double(period * kPeriod));
        QVERIFY2(std::abs(double(hostTime) - (double(kStartHostTime) + next)) <= 1.0,
            qPrintable(QStringLiteral("%1, expected %2").arg(hostTime).arg(double(kStartHostTime) + next, 0, 'f', 1)));
        stamp(&sampleTime, &hostTime); // again before the next period: the same stamp
        QCOMPARE(sampleTime, double(period * kPeriod));
        previous = next;
    }
    stopIO();
}

void TestDriver::zeroTimeStamp_addsAtMostOnePeriodPerCall()
{
    startIO(kDevice2);
    const double periodTicks = 1e9 / 48000.0 * kPeriod;
    ZSPlatform_SetHostTime(kStartHostTime + UInt64(periodTicks * 3.5));
    auto& calls = m_host->calls();
    for (UInt32 expected = 1; expected <= 4; ++expected) {
        Float64 sampleTime = -1;
        UInt64 hostTime = 0, seed = 0;
        QCOMPARE(calls.GetZeroTimeStamp(m_host->driver(), kDevice2, 1, &sampleTime, &hostTime, &seed),
                 kAudioHardwareNoError);
        QCOMPARE(sampleTime, double(std::min(expected, 3u) * kPeriod));
    }
    QCOMPARE(calls.GetZeroTimeStamp(m_host->driver(), kDevice, 1, nullptr, nullptr, nullptr),
             kAudioHardwareIllegalOperationError);
    stopIO(kDevice2);
}

void TestDriver::zeroTimeStamp_rateChangeTakesEffectAtNextPeriod()
{
    startIO();
    auto& calls = m_host->calls();
    auto sampleTimeAt = [&](UInt64 time) {
        ZSPlatform_SetHostTime(time);
        Float64 sampleTime = -1;
        UInt64 hostTime = 0, seed = 0;
        calls.GetZeroTimeStamp(m_host->driver(), kDevice, 1, &sampleTime, &hostTime, &seed);
        return sampleTime;
    };
    const double first = 1e9 / 48000.0 * kPeriod;
    QCOMPARE(sampleTimeAt(kStartHostTime + UInt64(first)), double(kPeriod));
    const Float64 rate = 44100;
    QCOMPARE(m_host->setData(kDevice, kAudioDevicePropertyNominalSampleRate, &rate, sizeof rate), kAudioHardwareNoError);
    runQueue();
    const double second = first + 1e9 / 44100.0 * kPeriod;
    QCOMPARE(sampleTimeAt(kStartHostTime + UInt64(second) - 1), double(kPeriod));
    QCOMPARE(sampleTimeAt(kStartHostTime + UInt64(second)), double(2 * kPeriod));
    stopIO();
}

QTEST_GUILESS_MAIN(TestDriver)
#include "tst-driver.moc"
