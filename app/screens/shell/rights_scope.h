#pragma once

#include "rights/user_rights.h"

#include <QObject>

class QWidget;

namespace mebrix::screens {

// The signed-in user's rights for everything below the shell. Outside a scope, and until the
// rights are known, the empty rights record stands in.
class RightsScope final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RightsScope)
public:
    explicit RightsScope(QWidget* root);

    // The nearest scope around `context`, or null.
    static RightsScope* find(const QWidget* context);
    // The rights of the nearest scope, or the empty record.
    static rights::UserRights of(const QWidget* context);

    const rights::UserRights& rights() const { return m_rights; }
    bool isKnown() const { return m_known; }
    void setRights(const rights::UserRights& rights);

Q_SIGNALS:
    // Dependants rebuild.
    void changed();

private:
    rights::UserRights m_rights;
    bool m_known = false;
};

// An observable integer that starts at 0 and only ever grows by one: every list that watches it
// fetches again when it changes.
class ReloadCounter final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReloadCounter)
public:
    explicit ReloadCounter(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

    int value() const { return m_value; }
    void bump()
    {
        ++m_value;
        Q_EMIT changed(m_value);
    }

Q_SIGNALS:
    void changed(int value);

private:
    int m_value = 0;
};

} // namespace mebrix::screens
