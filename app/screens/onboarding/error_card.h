#pragma once

#include "friendly_errors/friendly_error.h"
#include "screens/onboarding/onboarding_card.h"

class QLabel;

namespace mebrix::screens {

// The onboarding's error card: the friendly title of a failure or signal, and its hint below in
// smaller text, on the alert colour.
class ErrorCard final : public OnboardingCard {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ErrorCard)
public:
    explicit ErrorCard(QWidget* parent = nullptr);

    void setError(const friendly_errors::FriendlyError& error);
    QString title() const;
    QString hint() const;

private:
    QLabel* m_title;
    QLabel* m_hint;
};

} // namespace mebrix::screens
