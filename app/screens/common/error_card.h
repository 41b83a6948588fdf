#pragma once

#include "friendly_errors/friendly_error.h"

#include <QFrame>
#include <exception>
#include <functional>

class QLabel;

namespace mebrix::controls {
class AppButton;
}

namespace mebrix::screens {

// A failure in words: the friendly title, and its hint below in smaller text, on the alert
// colour. Onboarding, settings and every list that can fail show it.
class ErrorCard final : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ErrorCard)
public:
    explicit ErrorCard(QWidget* parent = nullptr);

    void setError(const friendly_errors::FriendlyError& error);
    QString title() const;
    QString hint() const;

    static constexpr int radius = 14;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title;
    QLabel* m_hint;
};

// A list's failed load: the error card with a "Try again" button below it. While the device does
// not answer, the whole block is hidden: the banner already says so, and a retry could not work.
class RetryErrorCard final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RetryErrorCard)
public:
    // `context` picks the wording of the failure (the friendly errors' screen key).
    RetryErrorCard(std::exception_ptr error, const QString& context, std::function<void()> retry,
        QWidget* parent = nullptr);

    ErrorCard* card() const { return m_card; }
    controls::AppButton* retryButton() const { return m_retry; }

private:
    void retranslate();

    std::exception_ptr m_error;
    QString m_context;
    ErrorCard* m_card;
    controls::AppButton* m_retry;
};

} // namespace mebrix::screens
