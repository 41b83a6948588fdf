/*
 * Runs one live recording at a time: a source capture feeds a tee, the client streams from the tee
 * to the appliance, and the tee's sink writes the same audio to a local WAV while a transcript
 * stream delivers text fragments. start() builds these parts and cleanUp() takes them down again,
 * shared by stop(), a failed start and a blocked account; dispose() is the variant that does not
 * wait. The phase is the shared state that decides what is accepted, and it returns to idle only
 * after cleanUp() has finished. Coroutines may resume after the session was stopped or deleted, so
 * they check a QPointer and the identity of the parts after waiting. Observers get one signal,
 * changed(), and read the state back through the getters.
 */
#include "recording/recording_session.h"

#include "recording/recording_exception.h"
#include "recording/robust_mic_capture.h"
#include "recording/session_client.h"
#include "recording/tee_mic_capture.h"
#include "transport/condition_wait.h"
#include "transport/request_log.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>

using namespace Qt::StringLiterals;
using mebrix::transport::PinnedConnection;

namespace mebrix::recording {

namespace {

// Drops an object on a later turn of the event loop: a coroutine of it may still be suspended
// (a start that a stop overtook) and must find it alive when it resumes.
template <class T> void releaseLater(std::unique_ptr<T>& object)
{
    // The unique_ptr is empty at once, although the object lives on until its deferred deletion. A
    // resumed coroutine can therefore compare the member with its own raw pointer and notice that
    // it was overtaken.
    if (object)
        object.release()->deleteLater();
}

qint64 processMs()
{
    // Started on the first call, so a single value means nothing and only differences count.
    // Unlike the wall clock it does not jump when the system time is changed.
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

// A start that a stop (or a broken connection) overtook.
RecordingNetworkException endedMeanwhile()
{
    // The type matters: it is not RecordingAlreadyActiveException, so start() reports failed and
    // not staleOnDevice.
    return RecordingNetworkException(u"Die Aufnahme wurde beendet."_s);
}

} // namespace

RecordingSession::Dependencies RecordingSession::Dependencies::defaults()
{
    // ownTicker, keptUser and exitStopLimit keep the initial values from their declaration.
    Dependencies d;
    d.captureFactory = [] { return createRecordingMicCapture(); };
    d.clientFactory = [](MicCapture* capture, PinnedConnection connection) {
        return std::make_unique<RecordingClient>(capture, std::move(connection));
    };
    d.transcriptFactory
        = [](PinnedConnection connection) { return createTranscriptStream(std::move(connection)); };
    d.stopRecording = [](PinnedConnection c, std::chrono::milliseconds t) {
        return recording::stopRecording(std::move(c), t);
    };
    d.now = [] { return QDateTime::currentDateTime(); };
    d.monotonicMs = processMs;
    d.keptFolder = KeptRecordings::defaultFolder();
    return d;
}

RecordingSession::RecordingSession(
    PinnedConnection connection, std::unique_ptr<MicCapture> capture, QObject* parent)
    : RecordingSession(std::move(connection), std::move(capture), Dependencies::defaults(), parent)
{
}

RecordingSession::RecordingSession(PinnedConnection connection, std::unique_ptr<MicCapture> capture,
    Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_connection(std::move(connection))
    , m_ownCapture(std::move(capture))
    , m_deps(std::move(dependencies))
{
    // Only empty callables are filled in. A missing keptFolder stays missing, because that is how
    // a caller asks for no local copy.
    const Dependencies fallback = Dependencies::defaults();
    if (!m_deps.captureFactory)
        m_deps.captureFactory = fallback.captureFactory;
    if (!m_deps.clientFactory)
        m_deps.clientFactory = fallback.clientFactory;
    if (!m_deps.transcriptFactory)
        m_deps.transcriptFactory = fallback.transcriptFactory;
    if (!m_deps.stopRecording)
        m_deps.stopRecording = fallback.stopRecording;
    if (!m_deps.now)
        m_deps.now = fallback.now;
    if (!m_deps.monotonicMs)
        m_deps.monotonicMs = fallback.monotonicMs;
    m_ticker.setInterval(1000);
    connect(&m_ticker, &QTimer::timeout, this, &RecordingSession::tick);
}

RecordingSession::~RecordingSession()
{
    // dispose() does nothing the second time, so the owner may have called it before.
    dispose();
}

void RecordingSession::notify()
{
    // Once disposal has begun observers hear nothing more, so none of them reads a session that is
    // being torn down.
    if (!m_disposed)
        Q_EMIT changed();
}

qint64 RecordingSession::monotonicNow() const
{
    return m_deps.monotonicMs();
}

bool RecordingSession::isAccountDisabled(std::exception_ptr error)
{
    // An exception_ptr reveals its type only by being thrown again. The pointer must not be null,
    // which std::rethrow_exception requires.
    try {
        std::rethrow_exception(error);
    } catch (const RecordingAccountDisabledException&) {
        return true;
    } catch (...) {
        return false;
    }
}

std::chrono::milliseconds RecordingSession::elapsed() const
{
    // The appliance's figure wins and survives a stop until the next start() clears it. Otherwise
    // the stopwatch counts: started at 5000 and read at 12500 it gives 7500 ms, and without a
    // running stopwatch the result is 0.
    if (m_applianceDuration)
        return *m_applianceDuration;
    if (!m_stopwatchStart)
        return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(std::max<qint64>(0, monotonicNow() - *m_stopwatchStart));
}

QList<meetings::TranscriptFragment> RecordingSession::fragments() const
{
    // The hash has no order of its own, so the key list supplies it: fragments come out in the
    // order in which their keys were first seen.
    QList<meetings::TranscriptFragment> out;
    out.reserve(m_fragmentOrder.size());
    for (const auto& key : m_fragmentOrder)
        out << m_fragments.value(key);
    return out;
}

std::optional<int> RecordingSession::observedSampleRate() const
{
    return m_client ? m_client->observedSampleRate() : std::nullopt;
}

std::optional<int> RecordingSession::declaredSampleRate() const
{
    return m_client ? std::optional<int>(m_client->declaredSampleRate()) : std::nullopt;
}

MicCapture* RecordingSession::captureInUse() const
{
    // The session's own capture exists between recordings too, so the client decides whether a
    // capture is in use.
    if (!m_client)
        return nullptr;
    return m_ownCapture ? m_ownCapture.get() : m_recordingCapture.get();
}

RobustMicCapture* RecordingSession::robustMic() const
{
    return robustMicIn(captureInUse());
}

std::optional<KeptRecording> RecordingSession::localRecording() const
{
    // An open writer describes the current recording; after it closes, the description saved by
    // cleanUp() or dispose() is used until the next start() clears it.
    if (m_localCopy)
        return m_localCopy->recording();
    return m_lastLocal;
}

LocalCopyHealth RecordingSession::localCopyHealth() const
{
    if (!m_localCopy)
        return LocalCopyHealth::none;
    return m_localCopy->isWriting() ? LocalCopyHealth::writing : LocalCopyHealth::stopped;
}

QCoro::Task<RecordingStartResult> RecordingSession::start(
    QString languageCode, QString title, std::optional<QString> deviceId, std::optional<QString> projectId)
{
    // While stopping, the clean-up still owns the parts and the local copy: a new start would have
    // them finished and released under it.
    if (m_phase != RecordingPhase::idle)
        co_return RecordingStartResult { RecordingStartOutcome::alreadyRunningHere, m_sessionId, nullptr };
    // The session can be deleted during each co_await below. After one, self has to be checked
    // before a member is touched.
    QPointer<RecordingSession> self(this);
    // Captures nothing, so it can still build a result when the session no longer exists.
    const auto gone = [] {
        return RecordingStartResult { RecordingStartOutcome::failed, std::nullopt,
            std::make_exception_ptr(endedMeanwhile()) };
    };

    // Set before the first wait, so a second start() is refused from here on. It also lets
    // onCapturedChunk() hold back early audio.
    m_phase = RecordingPhase::connecting;
    m_error = nullptr;
    m_staleOnDevice = false;
    m_streamBroken = false;
    m_fragments.clear();
    m_fragmentOrder.clear();
    m_freshKeys.clear();
    m_firstStatus = false;
    m_applianceDuration.reset();
    // onCapturedChunk() takes a missing id as the sign that the local copy is still to come, so
    // the id of the previous recording must not remain.
    m_sessionId.reset();
    m_lastLocal.reset();
    m_beforeLocalCopy.clear();
    m_projectId = projectId;
    m_watch.reset();
    notify();

    std::exception_ptr failure;
    try {
        MicCapture* source = m_ownCapture.get();
        if (!source) {
            m_recordingCapture = m_deps.captureFactory();
            source = m_recordingCapture.get();
        }
        m_tee = std::make_unique<TeeMicCapture>(source);
        // Installed before the client starts, so the first chunks already reach the session.
        m_tee->setSink([this](const QByteArray& pcm) { onCapturedChunk(pcm); });
        m_client = m_deps.clientFactory(m_tee.get(), m_connection);
        m_failures
            = connect(m_client.get(), &RecordingClient::failure, this, &RecordingSession::onClientFailure);

        // Kept to recognise a stop during the wait: cleanUp() moves m_client away, so the member
        // then differs from this pointer.
        RecordingClient* client = m_client.get();
        auto starting = client->start(deviceId, languageCode, projectId, title);
        co_await std::move(starting);
        if (!self)
            co_return gone();
        if (m_client.get() != client)
            throw endedMeanwhile();
        // The id has to be stored first, since startLocalCopy() names the copy by it and makes
        // none without it.
        m_sessionId = client->sessionId();
        startLocalCopy();

        m_transcript = m_deps.transcriptFactory(m_connection);
        SseTranscriptStream* transcript = m_transcript.get();
        m_transcriptConnections << connect(
            transcript, &SseTranscriptStream::status, this, &RecordingSession::onStatus);
        m_transcriptConnections << connect(
            transcript, &SseTranscriptStream::failure, this, &RecordingSession::onTranscriptFailure);
        m_transcriptConnections << connect(
            transcript, &SseTranscriptStream::finished, this, &RecordingSession::onTranscriptFinished);
        auto opening = transcript->start();
        co_await std::move(opening);
        if (!self)
            co_return gone();
        // A stop in the meantime has emptied m_transcript and moved the phase to stopping or idle,
        // so this start must not go on to recording.
        if (m_transcript.get() != transcript || m_phase != RecordingPhase::connecting)
            throw endedMeanwhile();
    } catch (...) {
        // C++ forbids co_await inside a catch handler, so the exception is kept and the clean-up
        // runs after the block.
        failure = std::current_exception();
    }

    if (failure) {
        if (!self)
            co_return gone();
        auto cleaning = cleanUp();
        co_await std::move(cleaning);
        if (!self)
            co_return gone();
        m_phase = RecordingPhase::idle;
        // Assigned after cleanUp(), which may write a teardown error to m_error; the reason the
        // start failed takes precedence.
        m_error = failure;
        bool alreadyActive = false;
        try {
            std::rethrow_exception(failure);
        } catch (const RecordingAlreadyActiveException&) {
            alreadyActive = true;
        } catch (...) {
        }
        // Tells the user's next step apart: a recording left on the appliance can be ended with
        // clearStale(), other failures cannot.
        m_staleOnDevice = alreadyActive;
        notify();
        co_return RecordingStartResult { alreadyActive ? RecordingStartOutcome::staleOnDevice
                                                       : RecordingStartOutcome::failed,
            std::nullopt, failure };
    }

    m_phase = RecordingPhase::recording;
    m_startedAt = m_deps.now();
    // Taken only when both client and transcript are up, so connecting time does not count in the
    // stopwatch.
    m_stopwatchStart = monotonicNow();
    if (m_deps.ownTicker)
        m_ticker.start();
    notify();
    co_return RecordingStartResult { RecordingStartOutcome::started, m_sessionId, nullptr };
}

void RecordingSession::startLocalCopy()
{
    if (!m_deps.keptFolder || !m_sessionId)
        return;
    const KeptRecordings kept(*m_deps.keptFolder, KeptOwner::of(m_connection, m_deps.keptUser));
    m_localCopy = kept.begin(*m_sessionId, m_deps.now());
    if (m_localCopy) {
        // Installed before the first append, so a write failure of the held-back audio is reported
        // as well.
        m_localCopy->setWriteFailureHandler([this] { onLocalCopyFailed(); });
        // Audio captured before the meeting id was known goes in first, so the WAV begins where
        // the stream began. Two early chunks of 640 bytes arrive here as one append of 1280 bytes.
        if (!m_beforeLocalCopy.isEmpty())
            m_localCopy->append(m_beforeLocalCopy);
    }
    m_beforeLocalCopy.clear();
}

void RecordingSession::onLocalCopyFailed()
{
    // With the stream intact the appliance still receives the audio, so only the loss of both is
    // logged. Observers are told in either case, as localCopyHealth() has changed.
    if (m_streamBroken)
        transport::RequestLog::instance().note(
            u"Lokale Kopie gestoppt, Strom abgebrochen: die Aufnahme wird nirgends mehr gespeichert"_s);
    notify();
}

void RecordingSession::onCapturedChunk(const QByteArray& pcm16)
{
    // Exactly what the client sends (it sends only while streaming), and after a broken stream
    // what it can no longer send.
    if (!m_client || !m_client->isStreaming())
        return;
    // Before the id arrives chunks are held back in memory. Once it is there and no copy could be
    // made they are dropped, so the buffer does not grow with the length of the recording.
    if (m_localCopy)
        m_localCopy->append(pcm16);
    else if (m_phase == RecordingPhase::connecting && !m_sessionId)
        m_beforeLocalCopy += pcm16;
}

QCoro::Task<> RecordingSession::stop()
{
    if (m_phase == RecordingPhase::idle)
        co_return;
    QPointer<RecordingSession> self(this);
    // Cleared before cleanUp(), which may set a new error from the teardown; an error seen after
    // the stop then does not stem from the time before it.
    m_error = nullptr;
    m_phase = RecordingPhase::stopping;
    notify();
    auto cleaning = cleanUp();
    co_await std::move(cleaning);
    if (!self)
        co_return;
    m_phase = RecordingPhase::idle;
    notify();
}

QCoro::Task<> RecordingSession::cleanUp()
{
    QPointer<RecordingSession> self(this);
    m_ticker.stop();
    m_stopwatchStart.reset();
    m_startedAt.reset();
    // Cut before the transcript is stopped, so its ending does not reach the handlers as a failure
    // or an unexpected finish.
    for (const auto& c : m_transcriptConnections)
        disconnect(c);
    m_transcriptConnections.clear();
    if (m_transcript) {
        m_transcript->stop();
        releaseLater(m_transcript);
    }
    disconnect(m_failures);
    std::optional<RecordingClient::Delivery> delivery;
    if (m_client) {
        // Moving the client out empties m_client before the wait. A suspended start() sees that it
        // was overtaken, a further cleanUp() does not stop the client again, and onCapturedChunk()
        // ignores chunks from now on.
        std::unique_ptr<RecordingClient> client = std::move(m_client);
        // Asked before stop(), because the answer is about the recording up to now. A client that
        // was not streaming yields no delivery, and m_lastDelivery keeps its earlier value.
        const bool streamed = client->isStreaming();
        const auto progress
            = connect(client.get(), &RecordingClient::draining, this, [this](qint64 p, qint64 t) {
                  // A signal with 48000 and 192000 means 48000 bytes still pending of 192000 at
                  // the start of the drain.
                  m_drain = DrainProgress { p, t };
                  notify();
              });
        auto stopping = client->stop();
        co_await std::move(stopping);
        disconnect(progress);
        if (streamed)
            delivery = client->delivery();
        // Up to here only locals are used after the wait, so the client is released properly even
        // if the session is gone. The deletion is deferred because a start() may still be
        // suspended in it.
        client.release()->deleteLater();
        if (!self)
            co_return;
        m_drain.reset();
    }
    if (delivery) {
        m_lastDelivery = delivery;
        // The teardown's own failure (the server stop) belongs to the session, not to a lost signal.
        if (delivery->teardownError)
            m_error = delivery->teardownError;
        if (!delivery->whole()) {
            transport::RequestLog::instance().note(
                u"Aufnahme nicht vollstaendig beim Geraet (%1 von %2 Bytes, Rueckstand geleert: %3, "
                "sauber geschlossen: %4, Server-Stopp: %5); lokale Kopie bleibt"_s
                    .arg(delivery->deliveredBytes())
                    .arg(delivery->queuedBytes)
                    .arg(delivery->drained)
                    .arg(delivery->closedCleanly)
                    .arg(delivery->serverStopped));
            // Has to come before the block below, which finishes the copy and lets the writer go.
            if (m_localCopy)
                m_localCopy->markStreamBroken();
        }
    }
    // The capture has stopped with the client: no chunk follows.
    if (m_localCopy) {
        m_localCopy->finish();
        // Read after finish() and before the writer is released, so localRecording() has an answer
        // without a gap. The phase is not idle yet when recordingEnded goes out: a receiver that
        // calls start() at once gets alreadyRunningHere.
        m_lastLocal = m_localCopy->recording();
        m_localCopy.reset();
        if (m_sessionId)
            Q_EMIT recordingEnded(*m_sessionId);
    }
    m_beforeLocalCopy.clear();
    // The client holds a plain pointer to the tee, so the tee may go only after the client has
    // stopped.
    releaseLater(m_tee);
    // Only a capture made by the factory for this recording is disposed; the session's own one is
    // kept for the next start. It is held in a local during the wait, and no member is used
    // afterwards, so no check of self is needed.
    if (m_recordingCapture) {
        std::unique_ptr<MicCapture> capture = std::move(m_recordingCapture);
        auto disposing = capture->dispose();
        co_await std::move(disposing);
        capture.release()->deleteLater();
    }
}

void RecordingSession::onClientFailure(std::exception_ptr error)
{
    if (m_disposed)
        return;
    m_error = error;
    if (isAccountDisabled(error)) {
        // Not awaited: a QCoro task starts running at once and continues after the returned task
        // is dropped.
        accountWasBlocked();
        return;
    }
    bool network = false;
    try {
        std::rethrow_exception(error);
    } catch (const RecordingNetworkException&) {
        network = true;
    } catch (...) {
    }
    // Only the first network failure while recording is turned into a broken stream. One during
    // another phase, or a later one, stays in m_error and is merely announced.
    if (network && m_phase == RecordingPhase::recording && !m_streamBroken) {
        // The live bar says what happened; a network error card would blame the network for a
        // stream that only this socket lost.
        m_error = nullptr;
        m_streamBroken = true;
        if (m_localCopy)
            m_localCopy->markStreamBroken();
        // Asked after the break was marked, so the note reflects the copy's state at that point; a
        // missing and a stopped copy give the same text.
        transport::RequestLog::instance().note(localCopyHealth() == LocalCopyHealth::writing
                ? u"Aufnahme-Strom abgebrochen, Aufnahme laeuft lokal weiter"_s
                : u"Aufnahme-Strom abgebrochen, keine lokale Kopie: die Aufnahme wird nirgends gespeichert"_s);
        // The phase remains recording and the client stays in place, so chunks keep flowing to the
        // local copy until the user stops.
        notify();
        Q_EMIT streamBroke();
        return;
    }
    notify();
}

QCoro::Task<> RecordingSession::accountWasBlocked()
{
    if (m_accountBlocked)
        co_return;
    QPointer<RecordingSession> self(this);
    // Set before the wait, because client and transcript can both report the blocked account and
    // only one clean-up should run. The phase changes straight to idle at the end, without passing
    // through stopping.
    m_accountBlocked = true;
    auto cleaning = cleanUp();
    co_await std::move(cleaning);
    if (!self)
        co_return;
    m_phase = RecordingPhase::idle;
    notify();
}

void RecordingSession::onStatus(const RecordingStatus& status)
{
    m_applianceDuration = status.duration;
    // Known keys are updated in place, new ones appended. If the first status brings a and b,
    // neither is fresh; if the next brings a changed b and a new c, the order is a, b, c and only
    // c animates.
    for (const auto& fragment : status.fragments) {
        const QString key = fragmentKey(fragment);
        if (!m_fragments.contains(key)) {
            if (m_firstStatus)
                m_freshKeys.insert(key);
            m_fragmentOrder << key;
        }
        m_fragments.insert(key, fragment);
    }
    // Set after the loop, so the whole first status counts as backlog. An empty first status
    // counts too: what follows it is fresh.
    m_firstStatus = true;
    notify();
}

void RecordingSession::onTranscriptFailure(std::exception_ptr error)
{
    // Losing the transcript does not end the recording; the audio goes on and the error is only
    // shown, unless the account is disabled.
    m_error = error;
    if (isAccountDisabled(error)) {
        accountWasBlocked();
        return;
    }
    notify();
}

void RecordingSession::onTranscriptFinished()
{
    if (m_phase == RecordingPhase::recording)
        transport::RequestLog::instance().note(u"Transkript-Strom endete waehrend der Aufnahme"_s);
    notify();
}

void RecordingSession::tick()
{
    // m_startedAt is set only from the end of start() until cleanUp(), so the watch judges no rate
    // while connecting or stopping.
    if (!m_client || !m_startedAt)
        m_watch.reset();
    else
        m_watch.record(m_client->observedSampleRate(),
            std::chrono::milliseconds(m_stopwatchStart ? monotonicNow() - *m_stopwatchStart : 0),
            m_client->sampleRateSuspicious());
    // Sent even if nothing else changed, since elapsed() has moved on.
    notify();
}

QCoro::Task<bool> RecordingSession::clearStale()
{
    QPointer<RecordingSession> self(this);
    m_clearingStale = true;
    m_error = nullptr;
    notify();
    std::exception_ptr failure;
    try {
        auto stopping = m_deps.stopRecording(m_connection, std::chrono::seconds(10));
        co_await std::move(stopping);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    m_clearingStale = false;
    if (failure) {
        // m_staleOnDevice stays as it was, so the user can try again.
        m_error = failure;
        notify();
        co_return false;
    }
    m_staleOnDevice = false;
    notify();
    co_return true;
}

QCoro::Task<ExitAnswer> RecordingSession::handleExitRequest(std::function<QCoro::Task<bool>()> ask)
{
    // While idle or already stopping nobody is asked.
    if (!isActive())
        co_return ExitAnswer::exit;
    QPointer<RecordingSession> self(this);
    bool confirmed = false;
    try {
        auto asking = ask();
        confirmed = co_await std::move(asking);
    } catch (...) {
        // A question that fails counts as no, so the recording is not ended without consent.
        confirmed = false;
    }
    if (!confirmed)
        co_return ExitAnswer::cancel;
    if (!self)
        co_return ExitAnswer::exit;
    stop(); // waited for below, at most exitStopLimit
    co_await transport::ConditionWait(
        this, &RecordingSession::changed, [this] { return m_phase == RecordingPhase::idle; },
        QDeadlineTimer(m_deps.exitStopLimit));
    // The answer is exit whether the session became idle or the limit ran out, so a hanging stop
    // cannot hold the application open.
    co_return ExitAnswer::exit;
}

bool RecordingSession::stopBlocking()
{
    if (m_phase == RecordingPhase::idle)
        return true;
    QPointer<RecordingSession> self(this);
    QEventLoop loop;
    // The loop is the context object, so the connection ends with it and the lambda cannot outlive
    // the loop it refers to.
    connect(this, &RecordingSession::changed, &loop, [this, &loop] {
        if (m_phase == RecordingPhase::idle)
            loop.quit();
    });
    QTimer::singleShot(m_deps.exitStopLimit, &loop, &QEventLoop::quit);
    // A stop already under way is only waited for.
    if (m_phase != RecordingPhase::stopping)
        stop();
    // stop() can finish without suspending, and a quit() before exec() has no effect. Without this
    // test the loop would then run until the limit.
    if (self && m_phase != RecordingPhase::idle)
        loop.exec();
    return self && m_phase == RecordingPhase::idle;
}

QCoro::Task<bool> RecordingSession::stopBeforeSignOut()
{
    if (!isActive())
        co_return false;
    // Waits for the full clean-up, so the sign-out comes after the server stop was attempted.
    auto stopping = stop();
    co_await std::move(stopping);
    co_return true;
}

void RecordingSession::dispose()
{
    if (m_disposed)
        return;
    // Set first, so notify() and onClientFailure() are silent during the rest.
    m_disposed = true;
    m_ticker.stop();
    disconnect(m_failures);
    for (const auto& c : m_transcriptConnections)
        disconnect(c);
    m_transcriptConnections.clear();
    if (m_transcript) {
        m_transcript->dispose();
        releaseLater(m_transcript);
    }
    if (m_localCopy) {
        // Whether the appliance got it all is never learnt now: the copy stays unfinished, so it
        // is offered for upload (closing the writer keeps the WAV readable).
        m_lastLocal = m_localCopy->recording();
        m_localCopy.reset();
    }
    if (m_client) {
        // Stops the stream and the capture; the parts go once that is done.
        RecordingClient* client = m_client.release();
        TeeMicCapture* tee = m_tee.release();
        MicCapture* capture = m_recordingCapture.release();
        QCoro::connect(client->dispose(), client, [client, tee, capture] {
            client->deleteLater();
            if (tee)
                tee->deleteLater();
            if (capture)
                capture->deleteLater();
        });
    }
    // Both are already empty if there was a client. This covers parts left without one, for
    // example when the client factory threw.
    releaseLater(m_tee);
    releaseLater(m_recordingCapture);
    if (m_ownCapture) {
        MicCapture* capture = m_ownCapture.release();
        QCoro::connect(capture->dispose(), capture, [capture] { capture->deleteLater(); });
    }
}

} // namespace mebrix::recording
