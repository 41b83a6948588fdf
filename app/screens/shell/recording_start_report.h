#pragma once

#include "recording/recording_session.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <exception>
#include <functional>

class QWidget;

namespace mebrix::screens {

// Turns a start that did not give `started` into the right dialog: the recording already running
// here (back to it), a recording stale on the device (stop it, then try again), or the error.
// Follow-ups run only while `context` still exists.
QCoro::Task<> showRecordingStartFailure(QPointer<QWidget> context, std::function<void()> backToRecording,
    std::function<void()> tryAgain, recording::RecordingStartResult result,
    QPointer<recording::RecordingSession> session);

// "Recording did not start" with the friendly wording of `error`; nothing for no error.
QCoro::Task<> showRecordingStartError(QPointer<QWidget> context, std::exception_ptr error);

} // namespace mebrix::screens
