#include "widgets/avatar_welcome_dialog.h"

#include "l10n/l.h"
#include "theme/mebrix_typography.h"
#include "widgets/mebrix_avatar.h"
#include "widgets/mebrix_avatar_picker.h"

#include <QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace mebrix::widgets {

using l10n::L;
using theme::MebrixTypography;
using theme::TextStyle;

namespace {

class DialogOutcome final : public QObject {
    Q_OBJECT
public:
    void answer(std::optional<QString> chosen)
    {
        answered = true;
        key = std::move(chosen);
        Q_EMIT done();
    }
    bool answered = false;
    std::optional<QString> key;

Q_SIGNALS:
    void done();
};

} // namespace

AvatarWelcomeDialog::AvatarWelcomeDialog(
    const QStringList& offeredKeys, const QString& shownName, QWidget* parent)
    : QDialog(parent)
    , m_preview(new MebrixAvatar(shownName, std::nullopt, 40, this))
    , m_picker(new MebrixAvatarPicker(std::nullopt, offeredKeys, this))
    , m_later(new QPushButton(L::pick(QStringLiteral("Später"), QStringLiteral("Later")), this))
    , m_accept(new QPushButton(L::pick(QStringLiteral("Übernehmen"), QStringLiteral("Use this one")), this))
{
    const QString title
        = L::pick(QStringLiteral("Wählen Sie Ihr Sinnbild"), QStringLiteral("Choose your symbol"));
    setWindowTitle(title);
    setModal(true);

    auto* heading = new QLabel(title, this);
    heading->setFont(MebrixTypography::font(TextStyle::TitleMedium));
    auto* body
        = new QLabel(L::pick(QStringLiteral("Ein schlichtes Zeichen, das Sie in Listen kenntlich macht. Sie "
                                            "können es später in den Einstellungen ändern."),
                         QStringLiteral("A simple mark that identifies you in lists. You can change it later "
                                        "in the settings.")),
            this);
    body->setFont(MebrixTypography::font(TextStyle::BodyMedium));
    body->setWordWrap(true);
    auto* name = new QLabel(shownName, this);
    name->setTextFormat(Qt::PlainText);
    name->setFont(MebrixTypography::font(TextStyle::TitleMedium));

    auto* preview = new QHBoxLayout;
    preview->setSpacing(12);
    preview->addWidget(m_preview);
    preview->addWidget(name, 1);

    m_later->setProperty("variant", QStringLiteral("text"));
    m_accept->setProperty("variant", QStringLiteral("primary"));
    m_accept->setEnabled(false);
    m_accept->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_later);
    buttons->addWidget(m_accept);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 24, 28, 20);
    column->setSpacing(16);
    column->addWidget(heading);
    column->addWidget(body);
    column->addLayout(preview);
    column->addWidget(m_picker);
    column->addSpacing(4);
    column->addLayout(buttons);
    setMinimumWidth(440);

    connect(m_picker, &MebrixAvatarPicker::chosen, this, [this](const QString& key) {
        m_chosen = key;
        m_preview->setAvatarKey(key);
        m_accept->setEnabled(true);
    });
    connect(m_later, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_accept, &QPushButton::clicked, this, &QDialog::accept);
}

QCoro::Task<std::optional<QString>> showAvatarWelcomeDialog(
    QWidget* parent, QStringList offeredKeys, QString shownName)
{
    // The answer travels through an object of its own, so that it also arrives (as none) when the
    // dialog goes away unanswered, for instance with its parent screen.
    auto outcome = std::make_unique<DialogOutcome>();
    QPointer<DialogOutcome> guard = outcome.get();
    auto* dialog = new AvatarWelcomeDialog(offeredKeys, shownName, parent);
    QObject::connect(dialog, &QDialog::finished, outcome.get(), [dialog, guard](int code) {
        if (guard && !guard->answered)
            guard->answer(code == QDialog::Accepted ? dialog->chosenKey() : std::nullopt);
        dialog->deleteLater();
    });
    QObject::connect(dialog, &QObject::destroyed, outcome.get(), [guard] {
        if (guard && !guard->answered)
            guard->answer(std::nullopt);
    });
    dialog->open();
    if (!outcome->answered)
        co_await qCoro(outcome.get(), &DialogOutcome::done);
    co_return outcome->key;
}

} // namespace mebrix::widgets

#include "avatar_welcome_dialog.moc"
