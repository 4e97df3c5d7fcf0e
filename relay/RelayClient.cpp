#include "relay/RelayClient.h"

#include "core/LogCategories.h"

#include <QDeadlineTimer>
#include <QList>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QWaitCondition>

#include <mosquitto.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

#include <sys/socket.h>

using namespace Qt::Literals::StringLiterals;

namespace {
constexpr int LoopTimeoutMs = 250;
// Enough turns of the loop to write a goodbye out.
constexpr int GoodbyeTurns = 8;
constexpr int StopWaitMs = 3000;
// CONNACK's refusals of the credentials (3.1.1: bad user name or password, not authorised).
constexpr int RefusedCredentials = 4;
constexpr int RefusedNotAuthorised = 5;
} // namespace

class RelayClient::Worker : public QThread
{
public:
    Worker(RelayClient *owner, const Options &options) : m_owner(owner), m_options(options)
    {
        static std::once_flag libraryReady;
        std::call_once(libraryReady, [] { mosquitto_lib_init(); });
        m_mosq = mosquitto_new(nullptr, true, this);
        if (!m_mosq) {
            m_setupFailure = u"the MQTT library could not make a client"_s;
            return;
        }
        mosquitto_threaded_set(m_mosq, true);
        mosquitto_connect_callback_set(m_mosq, &Worker::onConnect);
        mosquitto_publish_callback_set(m_mosq, &Worker::onPublish);
        mosquitto_message_callback_set(m_mosq, &Worker::onMessage);
        if (!options.user.isEmpty()) {
            const QByteArray user = options.user.toUtf8();
            const QByteArray password = options.password.toUtf8();
            mosquitto_username_pw_set(m_mosq, user.constData(), options.password.isEmpty() ? nullptr : password.constData());
        }
        if (!options.willTopic.isEmpty()) {
            const QByteArray topic = options.willTopic.toUtf8();
            mosquitto_will_set(m_mosq, topic.constData(), static_cast<int>(options.willPayload.size()),
                               options.willPayload.constData(), 1, true);
        }
        if (options.broker.tls) {
            const QByteArray caFile = options.caFile.toLocal8Bit();
            const int rc = options.caFile.isEmpty()
                               ? mosquitto_tls_set(m_mosq, nullptr, "/etc/ssl/certs", nullptr, nullptr, nullptr)
                               : mosquitto_tls_set(m_mosq, caFile.constData(), nullptr, nullptr, nullptr, nullptr);
            if (rc != MOSQ_ERR_SUCCESS)
                m_setupFailure = u"[Relay] CAFile %1 cannot be used: %2"_s.arg(options.caFile,
                                                                                QString::fromUtf8(mosquitto_strerror(rc)));
        }
    }

    ~Worker() override
    {
        if (m_mosq)
            mosquitto_destroy(m_mosq);
    }

    mosquitto *handle() const { return m_mosq; }

    void requestStop()
    {
        {
            QMutexLocker lock(&m_mutex);
            m_stopping = true;
        }
        m_wake.wakeAll();
    }

    // The owner is going: nothing more is posted to it.
    void forget()
    {
        QMutexLocker lock(&m_ownerMutex);
        m_owner = nullptr;
    }

    QList<int> takeDelivered()
    {
        QMutexLocker lock(&m_deliveredMutex);
        return std::exchange(m_delivered, {});
    }

protected:
    void run() override
    {
        if (!m_setupFailure.isEmpty()) {
            fail(Problem::Tls, m_setupFailure);
            return;
        }
        const QByteArray host = m_options.broker.host.toUtf8();
        int delay = FirstRetrySeconds;
        while (!stopping()) {
            m_answered = false;
            m_accepted = false;
            m_reported = false;
            errno = 0;
            // Blocks this thread only, and only for the lookup: the TCP connect
            // and the TLS handshake go on in the loop, under the answer's deadline,
            // so a broker whose address swallows packets is not waited on for the
            // kernel's minutes.
            const int rc = mosquitto_connect_async(m_mosq, host.constData(), m_options.broker.port,
                                                   m_options.keepAliveSeconds);
            if (rc != MOSQ_ERR_SUCCESS) {
                const int error = errno;
                failConnect(rc, error);
            } else {
                serve();
            }
            if (stopping())
                break;
            if (m_accepted)
                delay = FirstRetrySeconds;
            QMutexLocker lock(&m_mutex);
            if (!m_stopping)
                m_wake.wait(&m_mutex, QDeadlineTimer(delay * 1000));
            delay = std::min(delay * 2, LongestRetrySeconds);
        }
    }

private:
    bool stopping()
    {
        QMutexLocker lock(&m_mutex);
        return m_stopping;
    }

    void serve()
    {
        const QDeadlineTimer answer(m_options.answerTimeoutMs);
        int rc = MOSQ_ERR_SUCCESS;
        while (rc == MOSQ_ERR_SUCCESS) {
            rc = mosquitto_loop(m_mosq, LoopTimeoutMs, 1);
            if (rc != MOSQ_ERR_SUCCESS)
                break;
            if (stopping()) {
                goodbye();
                return;
            }
            if (!m_answered && answer.hasExpired()) {
                if (tcpConnected())
                    fail(Problem::Silent, u"no answer to the connect in %1 ms"_s.arg(m_options.answerTimeoutMs));
                else
                    fail(Problem::NoAnswer, u"no connection in %1 ms"_s.arg(m_options.answerTimeoutMs));
                goodbye();
                return;
            }
        }
        if (m_reported || stopping())
            return;
        const int error = errno;
        QString detail = QString::fromUtf8(mosquitto_strerror(rc));
        if (rc == MOSQ_ERR_ERRNO)
            detail = QString::fromLocal8Bit(std::strerror(error));
        if (m_accepted)
            fail(Problem::Lost, detail);
        else if (rc == MOSQ_ERR_ERRNO && (error == ECONNREFUSED || error == EHOSTUNREACH || error == ENETUNREACH))
            fail(Problem::NoAnswer, detail); // the connect itself failed, now in the loop
        else if (rc == MOSQ_ERR_TLS || rc == MOSQ_ERR_TLS_HANDSHAKE)
            fail(Problem::Tls, detail); // the handshake goes on inside the loop
        else
            fail(Problem::Silent, detail);
    }

    // Whether the TCP connection stands: a peer that never completed it has no name.
    bool tcpConnected() const
    {
        const int socket = mosquitto_socket(m_mosq);
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        return socket >= 0 && ::getpeername(socket, reinterpret_cast<sockaddr *>(&peer), &length) == 0;
    }

    void goodbye()
    {
        mosquitto_disconnect(m_mosq);
        for (int turn = 0; turn < GoodbyeTurns && mosquitto_loop(m_mosq, LoopTimeoutMs, 1) == MOSQ_ERR_SUCCESS; ++turn) {
        }
    }

    void failConnect(int rc, int error)
    {
        switch (rc) {
        case MOSQ_ERR_EAI:
        case MOSQ_ERR_LOOKUP:
            fail(Problem::NotFound, QString::fromUtf8(mosquitto_strerror(rc)));
            return;
        case MOSQ_ERR_TLS:
        case MOSQ_ERR_TLS_HANDSHAKE:
        case MOSQ_ERR_OCSP:
            fail(Problem::Tls, QString::fromUtf8(mosquitto_strerror(rc)));
            return;
        case MOSQ_ERR_ERRNO:
            fail(Problem::NoAnswer, QString::fromLocal8Bit(std::strerror(error)));
            return;
        default:
            fail(Problem::Other, QString::fromUtf8(mosquitto_strerror(rc)));
        }
    }

    void fail(Problem problem, const QString &detail)
    {
        m_reported = true;
        post([problem, detail](RelayClient *owner) { owner->noteFailure(problem, detail); });
    }

    template <typename Call> void post(Call call)
    {
        QMutexLocker lock(&m_ownerMutex);
        if (RelayClient *owner = m_owner)
            QMetaObject::invokeMethod(owner, [owner, call = std::move(call)] { call(owner); }, Qt::QueuedConnection);
    }

    static void onConnect(mosquitto *mosq, void *self, int rc)
    {
        auto *worker = static_cast<Worker *>(self);
        worker->m_answered = true;
        if (rc != 0) {
            const Problem problem = rc == RefusedCredentials || rc == RefusedNotAuthorised ? Problem::Refused : Problem::Other;
            worker->fail(problem, QString::fromUtf8(mosquitto_connack_string(rc)));
            return;
        }
        worker->m_accepted = true;
        if (!worker->m_options.subscription.isEmpty()) {
            const QByteArray topic = worker->m_options.subscription.toUtf8();
            mosquitto_subscribe(mosq, nullptr, topic.constData(), 1);
        }
        worker->post([](RelayClient *owner) { owner->noteConnected(); });
    }

    // Acknowledgements come in bursts, one per topic of a record: the owner
    // is woken once for all that arrive before it takes them.
    static void onPublish(mosquitto *, void *self, int id)
    {
        auto *worker = static_cast<Worker *>(self);
        bool first = false;
        {
            QMutexLocker lock(&worker->m_deliveredMutex);
            first = worker->m_delivered.isEmpty();
            worker->m_delivered.append(id);
        }
        if (first)
            worker->post([](RelayClient *owner) { owner->noteDelivered(); });
    }


    static void onMessage(mosquitto *, void *self, const mosquitto_message *message)
    {
        const QString topic = QString::fromUtf8(message->topic);
        const QByteArray payload(static_cast<const char *>(message->payload), message->payloadlen);
        static_cast<Worker *>(self)->post([topic, payload](RelayClient *owner) { emit owner->received(topic, payload); });
    }

    QMutex m_ownerMutex;
    RelayClient *m_owner;
    QMutex m_deliveredMutex;
    QList<int> m_delivered;
    const Options m_options;
    mosquitto *m_mosq = nullptr;
    QString m_setupFailure;
    QMutex m_mutex;
    QWaitCondition m_wake;
    bool m_stopping = false;
    // Touched only on the worker's thread (the callbacks run inside its loop).
    bool m_answered = false;
    bool m_accepted = false;
    bool m_reported = false;
};

RelayClient::RelayClient(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_worker(std::make_shared<Worker>(this, m_options))
{
}

RelayClient::~RelayClient()
{
    stop();
}

void RelayClient::start()
{
    if (m_worker->isRunning() || m_worker->isFinished())
        return;
    qCInfo(lcRelay).noquote() << "connecting to" << m_options.broker.url();
    m_worker->start();
}

void RelayClient::setFarewell(const QString &topic, const QByteArray &payload)
{
    m_farewellTopic = topic;
    m_farewell = payload;
}

void RelayClient::stop()
{
    if (m_connected && !m_farewellTopic.isEmpty())
        publish(m_farewellTopic, m_farewell);
    m_worker->forget();
    m_worker->requestStop();
    if (m_worker->isRunning() && !m_worker->wait(StopWaitMs)) {
        // Stuck in a name lookup or a connect that the system has not given
        // up yet: it ends by itself, and nothing of it reaches us any more.
        qCWarning(lcRelay).noquote() << "the connection to" << m_options.broker.url()
                                     << "did not end in time; left to end by itself";
        new std::shared_ptr<Worker>(m_worker);
    }
    if (m_connected)
        qCInfo(lcRelay).noquote() << "disconnected from" << m_options.broker.url();
    m_connected = false;
}

int RelayClient::publish(const QString &topic, const QByteArray &payload)
{
    int id = -1;
    if (!m_worker->handle())
        return -1;
    const QByteArray name = topic.toUtf8();
    const int rc = mosquitto_publish(m_worker->handle(), &id, name.constData(), static_cast<int>(payload.size()),
                                     payload.constData(), 1, true);
    if (rc != MOSQ_ERR_SUCCESS) {
        qCWarning(lcRelay).noquote() << "not published to" << topic << ":" << mosquitto_strerror(rc);
        return -1;
    }
    return id;
}

void RelayClient::noteConnected()
{
    m_connected = true;
    emit connected();
}

void RelayClient::noteDelivered()
{
    const QList<int> ids = m_worker->takeDelivered();
    if (!ids.isEmpty())
        emit delivered(ids);
}

void RelayClient::noteFailure(Problem problem, const QString &detail)
{
    m_connected = false;
    emit connectionFailed(problem, detail);
}

QString RelayClient::problemName(Problem problem)
{
    switch (problem) {
    case Problem::None: return u"none"_s;
    case Problem::Refused: return u"refused"_s;
    case Problem::NotFound: return u"notFound"_s;
    case Problem::NoAnswer: return u"noAnswer"_s;
    case Problem::Silent: return u"silent"_s;
    case Problem::Tls: return u"tls"_s;
    case Problem::Lost: return u"lost"_s;
    case Problem::Other: break;
    }
    return u"other"_s;
}
