#include "platform/pulse-sink-table.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>

#include <QDeadlineTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

#include <algorithm>
#include <map>

namespace {

constexpr int kServerTimeoutMs = 5000; // a server that answers nothing within this is treated as gone
constexpr int kPollSliceUs = 50000;

// Sink names go into module arguments: only the characters the server itself allows in names.
bool isSafeName(const QString& name)
{
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_.-]+$"));
    return allowed.match(name).hasMatch();
}

// Descriptions are quoted inside a quoted property list, so no quotes or backslashes.
bool isSafeDescription(const QString& text)
{
    return !text.isEmpty() && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\''))
        && !text.contains(QLatin1Char('\\'));
}

QString propertiesArgument(const QString& description)
{
    return QStringLiteral("sink_properties='device.description=\"%1\"'").arg(description);
}

// One synchronous conversation with the server on the calling thread's own main loop.
class PulseSession {
public:
    PulseSession()
        : loop(pa_mainloop_new()), context(pa_context_new(pa_mainloop_get_api(loop), "Zentravo"))
    {
        if (!context || pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return;
        QDeadlineTimer deadline(kServerTimeoutMs);
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY) {
                ready = true;
                return;
            }
            if (!PA_CONTEXT_IS_GOOD(state) || deadline.hasExpired() || !iterate())
                return;
        }
    }

    ~PulseSession()
    {
        if (context) {
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        pa_mainloop_free(loop);
    }

    PulseSession(const PulseSession&) = delete;
    PulseSession& operator=(const PulseSession&) = delete;

    bool isReady() const { return ready; }
    pa_context* ctx() const { return context; }

    int error() const { return ready ? pa_context_errno(context) : PA_ERR_CONNECTIONREFUSED; }

    // Runs the loop until the operation completes; false when it did not within the bound.
    bool wait(pa_operation* op)
    {
        if (!op)
            return false;
        QDeadlineTimer deadline(kServerTimeoutMs);
        bool done = true;
        while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
            if (deadline.hasExpired() || !iterate()) {
                pa_operation_cancel(op);
                done = false;
                break;
            }
        }
        pa_operation_unref(op);
        return done;
    }

private:
    bool iterate()
    {
        if (pa_mainloop_prepare(loop, kPollSliceUs) < 0 || pa_mainloop_poll(loop) < 0)
            return false;
        return pa_mainloop_dispatch(loop) >= 0;
    }

    pa_mainloop* loop;
    pa_context* context;
    bool ready = false;
};

struct SinkRecord {
    uint32_t index;
    uint32_t ownerModule;
    PulseSink sink;
};

struct SinkInputRecord {
    uint32_t index;
    uint32_t ownerModule;
    uint32_t sink;
};

struct SuccessResult {
    bool done = false;
    bool success = false;
};

void onSuccess(pa_context*, int success, void* userdata)
{
    auto* result = static_cast<SuccessResult*>(userdata);
    result->done = true;
    result->success = success != 0;
}

class PulseServerSinkTable : public PulseSinkTable {
public:
    QList<PulseSink> sinks() override
    {
        PulseSession session;
        QList<SinkRecord> records;
        return session.isReady() && readSinks(session, records) ? toSinks(session, records) : QList<PulseSink>();
    }

    QString defaultSink() override { return serverInfoText(&pa_server_info::default_sink_name); }

    QString serverName() override { return serverInfoText(&pa_server_info::server_name); }

    int setDefaultSink(const QString& name) override
    {
        PulseSession session;
        if (!session.isReady())
            return session.error();
        SuccessResult result;
        const QByteArray utf8 = name.toUtf8();
        if (!session.wait(pa_context_set_default_sink(session.ctx(), utf8.constData(), onSuccess, &result)))
            return PA_ERR_TIMEOUT;
        return result.success ? 0 : session.error();
    }

    int createNullSink(const QString& name, const QString& description) override
    {
        if (!isSafeName(name) || !isSafeDescription(description))
            return PA_ERR_INVALID;
        return loadModule("module-null-sink",
            QStringLiteral("sink_name=%1 channels=2 %2").arg(name, propertiesArgument(description)));
    }

    int createCombineSink(const QString& name, const QString& description, const QStringList& members) override
    {
        if (!isSafeName(name) || !isSafeDescription(description) || members.isEmpty()
            || !std::all_of(members.cbegin(), members.cend(), isSafeName))
            return PA_ERR_INVALID;
        return loadModule("module-combine-sink",
            QStringLiteral("sink_name=%1 slaves=%2 %3").arg(name, members.join(QLatin1Char(',')), propertiesArgument(description)));
    }

    int removeSink(const QString& name) override
    {
        PulseSession session;
        QList<SinkRecord> records;
        if (!session.isReady() || !readSinks(session, records))
            return session.error();
        const auto it = std::find_if(records.cbegin(), records.cend(), [&](const SinkRecord& r) { return r.sink.name == name; });
        if (it == records.cend())
            return PA_ERR_NOENTITY;
        if (it->ownerModule == PA_INVALID_INDEX)
            return PA_ERR_NOTSUPPORTED; // a device of the hardware, not ours to remove
        SuccessResult result;
        if (!session.wait(pa_context_unload_module(session.ctx(), it->ownerModule, onSuccess, &result)))
            return PA_ERR_TIMEOUT;
        return result.success ? 0 : session.error();
    }

private:
    int loadModule(const char* module, const QString& arguments)
    {
        PulseSession session;
        if (!session.isReady())
            return session.error();
        uint32_t index = PA_INVALID_INDEX;
        auto onLoaded = [](pa_context*, uint32_t idx, void* userdata) { *static_cast<uint32_t*>(userdata) = idx; };
        const QByteArray args = arguments.toUtf8();
        if (!session.wait(pa_context_load_module(session.ctx(), module, args.constData(), onLoaded, &index)))
            return PA_ERR_TIMEOUT;
        return index != PA_INVALID_INDEX ? 0 : session.error();
    }

    static bool readSinks(PulseSession& session, QList<SinkRecord>& records)
    {
        auto onSink = [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
            if (eol || !info)
                return;
            PulseSink sink{QString::fromUtf8(info->name), QString::fromUtf8(info->description), {}};
            static_cast<QList<SinkRecord>*>(userdata)->append(SinkRecord{info->index, info->owner_module, sink});
        };
        return session.wait(pa_context_get_sink_info_list(session.ctx(), onSink, &records));
    }

    // A combine sink plays into its members through one stream per member, owned by its module.
    static QList<PulseSink> toSinks(PulseSession& session, const QList<SinkRecord>& records)
    {
        QList<SinkInputRecord> inputs;
        auto onInput = [](pa_context*, const pa_sink_input_info* info, int eol, void* userdata) {
            if (eol || !info)
                return;
            static_cast<QList<SinkInputRecord>*>(userdata)->append(SinkInputRecord{info->index, info->owner_module, info->sink});
        };
        session.wait(pa_context_get_sink_input_info_list(session.ctx(), onInput, &inputs));
        std::sort(inputs.begin(), inputs.end(), [](const SinkInputRecord& a, const SinkInputRecord& b) { return a.index < b.index; });

        std::map<uint32_t, QString> nameByIndex;
        for (const SinkRecord& record : records)
            nameByIndex[record.index] = record.sink.name;

        QList<PulseSink> result;
        for (const SinkRecord& record : records) {
            PulseSink sink = record.sink;
            for (const SinkInputRecord& input : inputs) {
                if (record.ownerModule != PA_INVALID_INDEX && input.ownerModule == record.ownerModule)
                    sink.members.append(nameByIndex[input.sink]);
            }
            result.append(sink);
        }
        return result;
    }

    // One text field of the server's information; empty when the server cannot be reached.
    static QString serverInfoText(const char* pa_server_info::*field)
    {
        PulseSession session;
        if (!session.isReady())
            return {};
        struct Request {
            const char* pa_server_info::*field;
            QString text;
        } request { field, {} };
        auto onServer = [](pa_context*, const pa_server_info* info, void* userdata) {
            auto* request = static_cast<Request*>(userdata);
            if (info && info->*(request->field))
                request->text = QString::fromUtf8(info->*(request->field));
        };
        session.wait(pa_context_get_server_info(session.ctx(), onServer, &request));
        return request.text;
    }
};

QMutex tableMutex;
std::shared_ptr<PulseSinkTable> currentTable;

}

std::shared_ptr<PulseSinkTable> makePulseServerSinkTable()
{
    return std::make_shared<PulseServerSinkTable>();
}

std::shared_ptr<PulseSinkTable> pulseSinkTable()
{
    QMutexLocker lock(&tableMutex);
    if (!currentTable)
        currentTable = makePulseServerSinkTable();
    return currentTable;
}

void setPulseSinkTable(std::shared_ptr<PulseSinkTable> table)
{
    QMutexLocker lock(&tableMutex);
    currentTable = std::move(table);
}
