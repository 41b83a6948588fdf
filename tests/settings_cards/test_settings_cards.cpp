// The settings screen's cards as real widgets: the password and profile cards talk to the
// appliance emulator over real TLS, the microphone card measures the test sound server's virtual
// microphone, and the tiles and pickers store through a real settings service.
#include "support/coro_test.h"
#include "support/emulator.h"

#include "controls/app_button.h"
#include "controls/app_text_field.h"
#include "host_audio/sound_server.h"
#include "l10n/active_language.h"
#include "recording/mic_recorder.h"
#include "rights/rights_client.h"
#include "screens/settings_cards/appearance_section.h"
#include "screens/settings_cards/choice_tiles.h"
#include "screens/settings_cards/language_section.h"
#include "screens/settings_cards/microphone_card.h"
#include "screens/settings_cards/microphone_level_meter.h"
#include "screens/settings_cards/password_card.h"
#include "screens/settings_cards/profile_card.h"
#include "screens/settings_cards/recording_card.h"
#include "settings/key_value_store.h"
#include "settings/settings_scope.h"
#include "settings/settings_service.h"
#include "system_audio/echo_check.h"
#include "theme/current_theme.h"
#include "widgets/apply_theme.h"
#include "widgets/avatar_choices.h"
#include "widgets/mebrix_avatar.h"
#include "widgets/mebrix_avatar_picker.h"
#include "widgets/summary_model_picker.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QtEndian>
#include <cmath>

using namespace mebrix;
using namespace mebrix::screens;
using mebrix::testing::Emulator;
using namespace Qt::StringLiterals;

namespace {

// The emulator account the tests sign in with. profileSave and profileSaveFailure also rely on the
// display name and the fox symbol the emulator gives it after a reset.
constexpr auto kUser = "anna.schmidt";

// The widgets the keyboard reaches inside `root`, in Tab order, starting from its first one.
QList<QWidget*> tabChain(QWidget* root)
{
    // Walks the window's focus chain, a ring that also holds widgets outside `root`, and keeps
    // those a user could really stop at. Because hidden and disabled widgets drop out, the result
    // depends on the card's state at the moment of the call.
    QList<QWidget*> chain;
    QWidget* window = root->window();
    QWidget* current = window;
    // The upper bound ends the walk even if the ring never comes back to the window.
    for (int i = 0; i < 2000; ++i) {
        current = current->nextInFocusChain();
        if (current == window)
            break;
        // isAncestorOf is false for `root` itself, so the card is not counted as one of its own
        // controls.
        if (!root->isAncestorOf(current) || !current->isVisible() || !current->isEnabled()
            || !(current->focusPolicy() & Qt::TabFocus))
            continue;
        // Meeting a widget twice means the walk is circling without passing the window, so what
        // has been found so far is the whole result.
        if (chain.contains(current))
            break;
        chain.append(current);
    }
    return chain;
}

// Names a widget in a failure message by its class and object name; the object name may be empty.
QString describe(QWidget* widget)
{
    return QString::fromLatin1(widget->metaObject()->className()) + u" "_s + widget->objectName();
}

// A combo box speaks its current entry as its name; on Linux its label reaches assistive
// technology as the "labelled by" relation (its buddy), which is what a screen reader announces.
QString accessibleName(QWidget* widget)
{
    // Asks Qt's accessibility layer instead of the widget's own text, so the tests see the name an
    // assistive tool would be given.
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
    // A widget without an accessibility node yields an empty name, which checkNamesAndOrder
    // reports as "no name".
    if (!node)
        return {};
    // Without a label relation the result is empty on purpose: falling back to the combo box's own
    // name would return its current entry and hide a missing label.
    if (node->role() == QAccessible::ComboBox) {
        const auto labels = node->relations(QAccessible::Label);
        return labels.isEmpty() ? QString() : labels.first().first->text(QAccessible::Name);
    }
    return node->text(QAccessible::Name);
}

// Every control the keyboard reaches is named, and Tab goes top to bottom (left to right within a row).
QString checkNamesAndOrder(QWidget* card, QStringList* names = nullptr)
{
    // Returns an empty string when the card passes, otherwise a description of the first problem.
    // Names are appended to `names` as the walk goes, so a caller that reuses one list for several
    // cards has to clear it in between.
    const QList<QWidget*> chain = tabChain(card);
    // A card with nothing to reach counts as a problem; otherwise the loop below would not run and
    // the check would pass without having looked at a control.
    if (chain.isEmpty())
        return u"nothing to reach in "_s + describe(card);
    // The negative y marks that there is no previous control yet, which exempts the first one from
    // the order check.
    QPoint previous(-1, -1);
    for (QWidget* widget : chain) {
        const QString name = accessibleName(widget);
        if (name.trimmed().isEmpty())
            return u"no name: "_s + describe(widget);
        if (names)
            names->append(name);
        // The left edge decides the order within a row, the vertical middle decides which row a
        // control is in. Both are in the card's coordinates, so nesting inside the card makes no
        // difference.
        const QPoint at = widget->mapTo(card, QPoint(0, 0));
        const QPoint middle = widget->mapTo(card, QPoint(0, widget->height() / 2));
        // Controls of different height that share a row rarely share a top edge, hence the middle
        // and 12 pixels of slack. A field at y 98 with height 48 has its middle at 122, a button
        // at y 100 with height 40 at 120: the same row.
        const bool sameRow = std::abs(middle.y() - previous.y()) <= 12;
        // In the same row x has to grow strictly, so two controls at the same x are an error too.
        // In a different row the middle may not move up: after a middle of 200, one at 150 is out
        // of order and one at 240 is fine.
        if (previous.y() >= 0 && (sameRow ? at.x() <= previous.x() : middle.y() < previous.y()))
            return u"out of order: "_s + describe(widget) + u" (\""_s + name + u"\")"_s;
        // Stores a left edge together with a middle height, matching the two comparisons above; it
        // is not a real corner of the widget.
        previous = QPoint(at.x(), middle.y());
    }
    return {};
}

// A stereo 16-bit WAV file of a sine tone (stereo: a mono file arrives at half level on a stereo sink).
bool writeTone(const QString& path, double seconds, double frequency, double amplitude)
{
    // Builds the whole file in memory: 48000 frames a second with 4 bytes each, so 20 seconds come
    // to 960000 frames and 3840000 bytes of samples.
    const int rate = 48000;
    const int frames = int(seconds * rate);
    QByteArray data;
    data.resize(qsizetype(frames) * 4);
    for (int i = 0; i < frames; ++i) {
        // The amplitude is a share of full scale: 0.5 peaks near 16384. It has to stay between 0
        // and 1, as a larger value would not fit into 16 bits.
        const auto sample
            = qint16(std::lround(amplitude * 32767.0 * std::sin(2 * M_PI * frequency * i / rate)));
        // The same sample goes to the left and the right channel. Frame 10 fills bytes 40 and 41
        // with the left sample and bytes 42 and 43 with the right one.
        qToLittleEndian(sample, data.data() + qsizetype(i) * 4);
        qToLittleEndian(sample, data.data() + qsizetype(i) * 4 + 2);
    }
    QByteArray header;
    // WAV numbers are little-endian whatever the host's byte order, so the header is assembled
    // through these two helpers and not by copying integers.
    const auto u32 = [&header](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        header.append(b, 4);
    };
    const auto u16 = [&header](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        header.append(b, 2);
    };
    header.append("RIFF");
    // The RIFF size leaves out the first 8 bytes of the file. With a 44-byte header that makes 36
    // plus the samples: 3840036 for a 20-second tone.
    u32(quint32(36 + data.size()));
    header.append("WAVEfmt ");
    // The format block is 16 bytes long: PCM (1), two channels, the sample rate, 192000 bytes per
    // second, 4 bytes per frame and 16 bits per sample. The last three follow from the frame
    // layout above and have to change together with it.
    u32(16);
    u16(1);
    u16(2);
    u32(rate);
    u32(rate * 4);
    u16(4);
    u16(16);
    header.append("data");
    u32(quint32(data.size()));
    QFile file(path);
    // A file that cannot be opened and a partial write both give false. The QFile closes on
    // return, so a player started afterwards finds the complete tone.
    return file.open(QIODevice::WriteOnly) && file.write(header + data) == header.size() + data.size();
}

// An echo in the test sound server: what the speakers play comes back into the virtual
// microphone `latencyMs` later and `gainDb` quieter (the loopback's own volume). Removed when
// destroyed.
class InjectedEcho {
public:
    // Works in three steps: load the loopback, find the playback stream that belongs to it, then
    // set that stream's volume. If a step fails, isReady() stays false and the test has to stop,
    // since the echo would be missing or at the wrong level.
    InjectedEcho(int latencyMs, double gainDb)
    {
        using mebrix::testing::runTool;
        // pactl prints the index of the module it loaded. It is needed twice: to recognise the
        // module's stream below and to unload it in the destructor. The two dont_move options keep
        // both ends of the loopback where they were put.
        m_module = runTool(u"pactl"_s,
            { u"load-module"_s, u"module-loopback"_s, u"source=speakers.monitor"_s, u"sink=micfeed"_s,
                u"latency_msec=%1"_s.arg(latencyMs), u"source_dont_move=true"_s, u"sink_dont_move=true"_s,
                u"remix=false"_s });
        // No index means nothing was loaded, so there is no stream to look for and nothing to
        // remove later.
        if (m_module.isEmpty())
            return;
        // The loopback's playback into micfeed is the sink input this module owns.
        const QString inputs = runTool(u"pactl"_s, { u"list"_s, u"sink-inputs"_s });
        // The listing is a series of blocks, each opened by a "Sink Input #" line with the owner
        // further down. `input` remembers the block being read, and `owned` takes its number once
        // the owner matches. The prefix is 12 characters long, so "Sink Input #42" leaves "42".
        QString input;
        QString owned;
        for (const QString& line : inputs.split(u'\n')) {
            const QString trimmed = line.trimmed();
            if (trimmed.startsWith(u"Sink Input #"_s))
                input = trimmed.mid(12);
            else if (trimmed == u"Owner Module: "_s + m_module)
                owned = input;
        }
        // The volume is passed as a linear factor converted from decibels: -12 dB becomes
        // 0.251189, -6 dB 0.501187 and -32 dB 0.025119. Fixed notation with six decimals keeps the
        // decimal point, so pactl does not take the value for an integer volume.
        bool ok = false;
        if (!owned.isEmpty())
            runTool(u"pactl"_s,
                { u"set-sink-input-volume"_s, owned, QString::number(std::pow(10.0, gainDb / 20.0), 'f', 6) },
                &ok);
        // Stays false when no stream was found, because `ok` is then never set by the volume
        // command.
        m_ready = ok;
    }
    // Unloads the module whenever one was loaded, even if the volume step failed. A loopback left
    // behind would feed an echo into the tests that run after this one.
    ~InjectedEcho()
    {
        if (!m_module.isEmpty())
            mebrix::testing::runTool(u"pactl"_s, { u"unload-module"_s, m_module });
    }
    // The object owns the loaded module; a copy would unload the same index a second time.
    InjectedEcho(const InjectedEcho&) = delete;
    InjectedEcho& operator=(const InjectedEcho&) = delete;
    bool isReady() const { return m_ready; }

private:
    // Index of the loaded module as text; empty when loading failed.
    QString m_module;
    // True once the loopback runs at the requested volume.
    bool m_ready = false;
};

// Fails as a computer without any microphone does.
class NoMicrophoneEchoAudio final : public system_audio::EchoCheckAudio {
public:
    // Overrides the real player and ignores both arguments, so the card's handling of the failure
    // is tested without touching the sound server.
    QCoro::Task<system_audio::EchoCheckTracks> playAndRecord(
        std::vector<std::int16_t>, std::optional<QString>) override
    {
        // The co_return below is never reached, but it makes this function a coroutine. The
        // exception therefore travels in the task and surfaces where the card awaits it, not at
        // the call itself.
        throw system_audio::EchoCheckFailure(system_audio::EchoCheckFailure::Kind::noMicrophone, "keines");
        co_return {};
    }
};

} // namespace

// One emulator, one store and one settings service serve the whole run, while each test builds its
// own cards and windows. Qt Test calls init() before every test and every data row, so a test may
// leave the account or the language changed; microphone, theme and transcript language are not
// reset there.
class TestSettingsCards : public QObject {
    Q_OBJECT

    std::unique_ptr<Emulator> m_emulator;
    // Shared with the settings service, so that tests can look up what was really stored and not
    // just what the service reports.
    std::shared_ptr<settings::InMemoryKeyValueStore> m_store;
    // The cards take this service by reference. It has to outlive them, which holds because the
    // windows that own the cards are local to the tests.
    std::unique_ptr<settings::SettingsService> m_settings;
    // Holds the generated tone file and is deleted together with the test object.
    QTemporaryDir m_dir;

    // Describes how to reach the emulator as `username`. Without a token it asks the emulator for
    // one; a test that must keep using the same sign-in, such as passwordSuccess, passes its own.
    transport::PinnedConnection connectionFor(const QString& username, const QString& token = {})
    {
        // Port and certificate fingerprint belong to the running emulator, so this works only
        // after initTestCase has started it.
        return { u"127.0.0.1"_s, m_emulator->port(), std::nullopt, m_emulator->fingerprint(),
            token.isEmpty() ? m_emulator->tokenFor(username) : token };
    }

    // Reads a user through the emulator's control interface, so a saved value is confirmed
    // independently of the client code under test. An unknown user gives an empty object, whose
    // values read as empty strings.
    QJsonObject userRecord(const QString& username)
    {
        const QJsonArray users
            = m_emulator->control("GET", u"/users"_s).body.toObject().value(u"users"_s).toArray();
        for (const QJsonValue& user : users) {
            if (user.toObject().value(u"username"_s).toString() == username)
                return user.toObject();
        }
        return {};
    }

    // A top-level window holding `card` at the settings column's width.
    template <typename Card> std::unique_ptr<QWidget> windowWith(Card* card, int width = 640)
    {
        // The window becomes the card's parent and deletes it, so cards are created with plain new
        // and the pointer is valid only as long as the returned window. The caller has to keep the
        // result in a variable; dropping it destroys the card at once.
        auto window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(16, 16, 16, 16);
        card->setParent(window.get());
        layout->addWidget(card);
        // The stretch takes up spare height so that the card keeps its natural size at the top.
        layout->addStretch(1);
        window->resize(width, std::max(200, window->sizeHint().height()));
        // isVisible() is true only inside a shown window, and the tab order check and the
        // microphone meter both depend on it.
        window->show();
        // Keyboard focus goes to widgets of the active window, so the tests make theirs active
        // explicitly before they type.
        QApplication::setActiveWindow(window.get());
        return window;
    }

    static void type(controls::AppTextField* field, const QString& text)
    {
        // Focus comes first because key clicks should arrive as they would from a user; clearing
        // afterwards makes the call replace earlier text instead of adding to it.
        field->lineEdit()->setFocus();
        field->lineEdit()->clear();
        // Key clicks send UTF-16 units one by one: characters beyond them are inserted whole.
        bool latin = true;
        // "ü" (U+00FC) is still typed key by key. A fox emoji consists of two units above 0x100,
        // so a text containing one is inserted in a single step. An empty text is just the
        // clearing done above.
        for (const QChar c : text)
            latin = latin && c.unicode() < 0x100;
        if (latin)
            QTest::keyClicks(field->lineEdit(), text);
        else
            field->lineEdit()->insert(text);
    }

    void fillPassword(PasswordCard* card, const QString& current, const QString& next, const QString& repeat)
    {
        // Fills the fields in the order a user would and leaves the focus in the repetition, where
        // several tests then press Enter.
        type(card->currentField(), current);
        type(card->newField(), next);
        type(card->repeatField(), repeat);
    }

private Q_SLOTS:
    // Order matters: the emulator has to run before any connection is made, and the settings
    // service has to be loaded before it is published to the scope and the active language, which
    // are handed a plain pointer to it.
    void initTestCase()
    {
        m_emulator = std::make_unique<Emulator>();
        // A failure here ends initTestCase, and Qt Test then skips the remaining tests, so they
        // need not check for a running emulator.
        QVERIFY2(m_emulator->start(), qPrintable(m_emulator->error()));
        m_store = std::make_shared<settings::InMemoryKeyValueStore>();
        // Loading is a coroutine; waitFor runs the event loop until it has finished.
        m_settings = QCoro::waitFor(settings::SettingsService::load(m_store));
        settings::SettingsScope::install(m_settings.get());
        l10n::ActiveLanguage::instance().follow(m_settings.get());
    }

    void cleanupTestCase()
    {
        // The language and the scope are global and were given a plain pointer to the service.
        // They are detached before it is destroyed, otherwise they would point at freed memory.
        l10n::ActiveLanguage::instance().follow(nullptr);
        settings::SettingsScope::install(nullptr);
        m_settings.reset();
        m_emulator.reset();
    }

    void init()
    {
        // Earlier tests change the password, lock the account, rename the user and add faults; the
        // expectations below assume the emulator's starting state.
        m_emulator->reset();
        // Undoes the bindAccount call of tilesStoreTheirChoice, whose catalogue would otherwise
        // keep narrowing the choices.
        m_settings->forgetAccount();
        // Expected texts are German unless a test switches, and many tests end in English.
        m_settings->setAppLanguage(settings::AppLanguage::german);
    }

    // "Change password" is offered only for a change that can succeed.
    void passwordEnableRule_data()
    {
        // The two error columns are separate from `enabled` because the button can be off without
        // an error: an empty field is merely unfinished, not wrong.
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("repeat");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("tooShort");
        QTest::addColumn<bool>("mismatch");
        QTest::newRow("all fine") << u"alt"_s << u"Neues-Passwort-1"_s << u"Neues-Passwort-1"_s << true
                                  << false << false;
        QTest::newRow("empty current")
            << QString() << u"Neues-Passwort-1"_s << u"Neues-Passwort-1"_s << false << false << false;
        // An empty new password blocks the button but is not called too short, so the user is not
        // met with an error before typing.
        QTest::newRow("empty new") << u"alt"_s << QString() << QString() << false << false << false;
        // Seven characters against a minimum of ten. The repetition matches, so the length alone
        // is the reason.
        QTest::newRow("too short") << u"alt"_s << u"Kurz-12"_s << u"Kurz-12"_s << false << true << false;
        // Ten characters: the minimum itself is accepted.
        QTest::newRow("exactly the minimum")
            << u"alt"_s << u"Genau-10ZZ"_s << u"Genau-10ZZ"_s << true << false << false;
        // Nine characters that take 18 UTF-16 units: still too short for the device.
        QTest::newRow("too short in characters")
            << u"alt"_s << u"🦊🦊🦊🦊🦊🦊🦊🦊🦊"_s
            << u"🦊🦊🦊🦊🦊🦊🦊🦊🦊"_s << false << true << false;
        QTest::newRow("repeat off by one character")
            << u"alt"_s << u"Neues-Passwort-1"_s << u"Neues-Passwort-2"_s << false << false << true;
        // A repetition that is a correct beginning of the new password already counts as a
        // mismatch; the check does not wait until both have the same length.
        QTest::newRow("repeat one character short")
            << u"alt"_s << u"Neues-Passwort-1"_s << u"Neues-Passwort-"_s << false << false << true;
        // Only an empty repetition is spared the mismatch text, although the button stays off.
        QTest::newRow("repeat still empty")
            << u"alt"_s << u"Neues-Passwort-1"_s << QString() << false << false << false;
    }
    // Types the three values of a row and checks button and error texts without waiting, which
    // requires the card to validate while the user types and not after an answer from the device.
    void passwordEnableRule()
    {
        QFETCH(QString, current);
        QFETCH(QString, next);
        QFETCH(QString, repeat);
        QFETCH(bool, enabled);
        QFETCH(bool, tooShort);
        QFETCH(bool, mismatch);
        // The 10 is the minimum length the card is told; the length rows and the hint text below
        // depend on it.
        auto* card = new PasswordCard(connectionFor(QString::fromLatin1(kUser)), 10);
        auto window = windowWith(card);
        fillPassword(card, current, next, repeat);
        QCOMPARE(card->changeButton()->isEnabled(), enabled);
        QCOMPARE(card->newField()->errorText().has_value(), tooShort);
        if (tooShort)
            QCOMPARE(*card->newField()->errorText(), u"Das neue Passwort ist zu kurz."_s);
        QCOMPARE(card->repeatField()->errorText().has_value(), mismatch);
        if (mismatch)
            QCOMPARE(
                *card->repeatField()->errorText(), u"Die beiden neuen Passwörter stimmen nicht überein."_s);
        QVERIFY(card->minimumHint()->isVisible());
        QCOMPARE(card->minimumHint()->text(), u"Mindestens 10 Zeichen."_s);
        // Enter in the repetition changes nothing while the button is off.
        QTest::keyClick(card->repeatField()->lineEdit(), Qt::Key_Return);
        // Enter may start a change exactly when the button would. An enabled row is busy at once,
        // a disabled one is not.
        QCOMPARE(card->isBusy(), enabled);
        // Lets the request that was started finish before the window and the card are destroyed.
        // How it ends does not matter here.
        if (enabled)
            QTRY_VERIFY_WITH_TIMEOUT(!card->isBusy(), 15000);
    }

    // Each failure shows the friendly title and hint on two lines; the password stays.
    void passwordFailures_data()
    {
        // An empty `current` stands for the account's real password, which the test looks up from
        // the emulator. The attempts column says how many wrong tries are sent before the one that
        // is judged.
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("next");
        QTest::addColumn<int>("earlierWrongAttempts");
        QTest::addColumn<QString>("expected");
        QTest::newRow("wrong current password")
            << u"Falsch-1234"_s << u"Neues-Passwort-1"_s << 0
            << u"Das aktuelle Passwort stimmt nicht.\nBitte erneut eingeben. Fehlversuche zählen in dieselbe Sperre wie beim Anmelden."_s;
        // Seventeen letters without a digit: long enough for the card's own check, so the refusal
        // has to come from the device.
        QTest::newRow("rejected password")
            << QString() << u"nurbuchstabenlang"_s << 0
            << u"Das neue Passwort erfüllt die Anforderungen des Geräts nicht.\nDas Passwort muss Buchstaben und Ziffern enthalten."_s;
        // After five wrong attempts even the correct password is refused, which separates the lock
        // from an ordinary wrong password.
        QTest::newRow("locked out")
            << QString() << u"Neues-Passwort-1"_s << 5
            << u"Das Konto ist vorübergehend gesperrt, weil es zu viele Fehlversuche gab.\nBitte etwa 15 Minuten warten. Weitere Versuche verlängern die Sperre."_s;
    }
    // Runs one failing change against the emulator, after the earlier wrong attempts if the row
    // asks for them, and checks that the card explains the failure and the device keeps the old
    // password.
    void passwordFailures()
    {
        QFETCH(QString, current);
        QFETCH(QString, next);
        QFETCH(int, earlierWrongAttempts);
        QFETCH(QString, expected);
        const QString user = QString::fromLatin1(kUser);
        // Remembered before anything is sent, both to fill an empty `current` and to prove at the
        // end that the password did not change.
        const QString password = m_emulator->passwordOf(user);
        if (current.isEmpty())
            current = password;
        auto* card = new PasswordCard(connectionFor(user), 10);
        auto window = windowWith(card);
        // Each attempt has to finish before the next, because the button is off while a change is
        // running and a click on it would do nothing.
        for (int i = 0; i < earlierWrongAttempts; ++i) {
            fillPassword(card, u"Falsch-1234"_s, next, next);
            card->changeButton()->click();
            QTRY_VERIFY_WITH_TIMEOUT(!card->isBusy(), 15000);
        }
        fillPassword(card, current, next, next);
        QVERIFY(card->changeButton()->isEnabled());
        card->changeButton()->click();
        // Checked straight after the click: the card has to turn busy and switch the button off
        // before the device answers, so a second click cannot send the change twice.
        QVERIFY(card->isBusy());
        QVERIFY(!card->changeButton()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!card->isBusy(), 15000);
        QVERIFY(card->failure()->isVisible());
        QCOMPARE(card->failure()->text(), expected);
        // Part of the message can come from the device, so it must not be read as markup.
        QCOMPARE(card->failure()->textFormat(), Qt::PlainText);
        QVERIFY(!card->result()->isVisible());
        QCOMPARE(m_emulator->passwordOf(user), password);
        // The fields stay for a correction; the failure goes with the next attempt.
        QCOMPARE(card->newField()->text(), next);
        // The wording follows the language.
        m_settings->setAppLanguage(settings::AppLanguage::english);
        // Tells the rows apart by their data: earlier attempts mean the lock, and a `current`
        // equal to the real password means the new one was refused. What remains is the wrong
        // current password. An empty `current` has been replaced by the real one by now.
        QVERIFY(
            card->failure()->text().startsWith(earlierWrongAttempts ? u"The account is temporarily locked"_s
                    : current == password                           ? u"The new password does not meet"_s
                                          : u"The current password is not correct."_s));
    }

    // The result counts the sign-ins the device ended elsewhere; this device stays signed in.
    void passwordSuccess_data()
    {
        // Zero, one and several signed-out devices each have their own sentence, so there is a row
        // for every wording.
        QTest::addColumn<int>("others");
        QTest::addColumn<QString>("german");
        QTest::addColumn<QString>("english");
        QTest::newRow("none") << 0 << u"Passwort geändert. Es waren keine anderen Geräte angemeldet."_s
                              << u"Password changed. No other devices were signed in."_s;
        QTest::newRow("one") << 1 << u"Passwort geändert. Ein anderes Gerät wurde abgemeldet."_s
                             << u"Password changed. One other device was signed out."_s;
        QTest::newRow("three") << 3 << u"Passwort geändert. 3 andere Geräte wurden abgemeldet."_s
                               << u"Password changed. 3 other devices were signed out."_s;
    }
    // Creates the sign-ins first, changes the password through the card and then tries every token
    // against the device.
    void passwordSuccess()
    {
        QFETCH(int, others);
        QFETCH(QString, german);
        QFETCH(QString, english);
        const QString user = QString::fromLatin1(kUser);
        const QString old = m_emulator->passwordOf(user);
        // Fetched once and reused, so that the card and the later check are the same sign-in.
        // Another tokenFor call would add a device to the count.
        const QString mine = m_emulator->tokenFor(user);
        QStringList elsewhere;
        // Each call is a further sign-in of the same user and plays the part of another device.
        for (int i = 0; i < others; ++i)
            elsewhere.append(m_emulator->tokenFor(user));
        auto* card = new PasswordCard(connectionFor(user, mine), 10);
        auto window = windowWith(card);
        // Has to exist before Enter is pressed, since a spy records only signals sent after it was
        // created.
        QSignalSpy changed(card, &PasswordCard::passwordChanged);
        fillPassword(card, old, u"Neues-Passwort-7"_s, u"Neues-Passwort-7"_s);
        // Enter in the repetition submits.
        QTest::keyClick(card->repeatField()->lineEdit(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(card->result()->isVisible(), 15000);
        QCOMPARE(card->result()->text(), german);
        QVERIFY(!card->failure()->isVisible());
        QCOMPARE(changed.size(), 1);
        // The signal carries the number of other sign-ins that were ended, the same figure the
        // sentence shows.
        QCOMPARE(changed.first().first().toInt(), others);
        // After a success the card empties its fields, unlike after a failure. That alone switches
        // the button off again, as the next check shows.
        for (auto* field : { card->currentField(), card->newField(), card->repeatField() })
            QVERIFY(field->text().isEmpty());
        QVERIFY(!card->changeButton()->isEnabled());
        QCOMPARE(m_emulator->passwordOf(user), u"Neues-Passwort-7"_s);
        // This device's sign-in still works; the others do not.
        QCOMPARE(mebrix::testing::run(rights::RightsClient(connectionFor(user, mine)).me()).username, user);
        // appFailureOf yields a value when the call was refused, so every other token has to have
        // stopped working.
        for (const QString& token : elsewhere)
            QVERIFY(mebrix::testing::appFailureOf(rights::RightsClient(connectionFor(user, token)).me())
                        .has_value());
        // The sentence on display is worded anew on a language switch and keeps its count.
        m_settings->setAppLanguage(settings::AppLanguage::english);
        QCOMPARE(card->result()->text(), english);
    }

    void passwordShowHide()
    {
        // No minimum is given, as from a device that does not state one; the hint then has nothing
        // to say and stays hidden.
        auto* card = new PasswordCard(connectionFor(QString::fromLatin1(kUser)), std::nullopt);
        auto window = windowWith(card);
        QVERIFY(!card->minimumHint()->isVisible());
        // The index of a visibility button follows the order of the fields: 0 is the current
        // password, 1 the new one, 2 the repetition.
        for (int i = 0; i < 3; ++i) {
            auto* edit = (i == 0 ? card->currentField()
                    : i == 1     ? card->newField()
                                 : card->repeatField())
                             ->lineEdit();
            QCOMPARE(edit->echoMode(), QLineEdit::Password);
            // The button is named after what the next click does, so its name has to change
            // together with the field's display.
            QCOMPARE(accessibleName(card->visibilityButton(i)), u"Passwort anzeigen"_s);
            card->visibilityButton(i)->click();
            QCOMPARE(edit->echoMode(), QLineEdit::Normal);
            QCOMPARE(accessibleName(card->visibilityButton(i)), u"Passwort verbergen"_s);
            card->visibilityButton(i)->click();
            QCOMPARE(edit->echoMode(), QLineEdit::Password);
        }
        // Without a stated minimum any non-empty password may be tried.
        fillPassword(card, u"a"_s, u"b"_s, u"b"_s);
        QVERIFY(card->changeButton()->isEnabled());
    }

    // Typing a display name and Enter saves it on the device; the shell gets the new rights.
    void profileSave()
    {
        const QString user = QString::fromLatin1(kUser);
        const auto connection = connectionFor(user);
        const rights::UserRights rights = mebrix::testing::run(rights::RightsClient(connection).me());
        // The card treats rights without an id as a device that does not support profiles, so the
        // rest of the test would be meaningless without one.
        QVERIFY(rights.id.has_value());
        // Collects every set of rights the card hands out. Its size serves as the count of
        // completed saves: 1 after the name, 2 after the symbol.
        QList<rights::UserRights> handed;
        auto* card = new ProfileCard(
            connection, rights, [&handed](const rights::UserRights& r) { handed.append(r); });
        auto window = windowWith(card);
        QCOMPARE(card->shownName()->text(), u"Anna Schmidt"_s);
        QCOMPARE(card->loginName()->text(), u"Anmeldename: anna.schmidt"_s);
        QCOMPARE(card->displayNameField()->text(), u"Anna Schmidt"_s);
        QVERIFY(!card->noProfileNote()->isVisible());
        QVERIFY(!card->savedNote()->isVisible());
        // Markup from the device or the user is shown as typed.
        const QString name = u"  <b>Anna</b> S.  "_s;
        // The spaces at both ends are cut off before saving while the tags are kept, so the device
        // ends up with "<b>Anna</b> S.".
        type(card->displayNameField(), name);
        QTest::keyClick(card->displayNameField()->lineEdit(), Qt::Key_Return);
        QVERIFY(card->isSaving());
        QTRY_VERIFY_WITH_TIMEOUT(card->isSaved(), 15000);
        QVERIFY(card->savedNote()->isVisible());
        QCOMPARE(card->savedNote()->text(), u"Profil gespeichert"_s);
        QCOMPARE(userRecord(user).value(u"display_name"_s).toString(), u"<b>Anna</b> S."_s);
        QCOMPARE(handed.size(), 1);
        QCOMPARE(handed.first().displayName.value_or(QString()), u"<b>Anna</b> S."_s);
        QCOMPARE(handed.first().username, user);
        QCOMPARE(card->shownName()->text(), u"<b>Anna</b> S."_s);
        // Without plain text the label would show a bold name instead of the characters that were
        // typed.
        QCOMPARE(card->shownName()->textFormat(), Qt::PlainText);
        // Only the changed value went to the device.
        const QJsonArray requests = m_emulator->requests();
        // Counts only PATCH requests, because the emulator's record also holds the GET that loaded
        // the rights.
        int patches = 0;
        for (const QJsonValue& request : requests) {
            const QJsonObject r = request.toObject();
            if (r.value(u"method"_s).toString() == u"PATCH"_s) {
                ++patches;
                QCOMPARE(r.value(u"path"_s).toString(), u"/api/v1/me"_s);
            }
        }
        QCOMPARE(patches, 1);

        // Choosing a symbol saves it at once.
        auto* otter = card->avatarPicker()->button(u"otter"_s);
        // button() may find nothing; checking first gives a test failure instead of a crash on the
        // click below.
        QVERIFY(otter);
        otter->click();
        // The callback runs after the device has answered, so a second entry means the symbol was
        // saved and not merely selected.
        QTRY_VERIFY_WITH_TIMEOUT(handed.size() == 2, 15000);
        QCOMPARE(handed.last().avatar.value_or(QString()), u"otter"_s);
        // Asks the device again, so the symbol is known to be stored there and not just echoed to
        // the card.
        QCOMPARE(mebrix::testing::run(rights::RightsClient(connection).me()).avatar.value_or(QString()),
            u"otter"_s);
        QCOMPARE(card->avatarPicker()->current().value_or(QString()), u"otter"_s);
        QCOMPARE(card->avatar()->glyph(), widgets::avatarGlyph(u"otter"_s, QString()));
        // The typed name was not sent again with the symbol.
        QCOMPARE(handed.last().displayName.value_or(QString()), u"<b>Anna</b> S."_s);
    }

    // A refused save must not look like a successful one: no saved note, no new rights for the
    // shell, and the picker back on the stored symbol.
    void profileSaveFailure()
    {
        const QString user = QString::fromLatin1(kUser);
        const auto connection = connectionFor(user);
        const rights::UserRights rights = mebrix::testing::run(rights::RightsClient(connection).me());
        int handed = 0;
        auto* card = new ProfileCard(connection, rights, [&handed](const rights::UserRights&) { ++handed; });
        auto window = windowWith(card);
        // The fault is added after the rights were loaded and matches only PATCH on this path, so
        // nothing but the save is answered with 503.
        m_emulator->addFault(
            { { u"match"_s, QJsonObject { { u"path"_s, u"/api/v1/me"_s }, { u"method"_s, u"PATCH"_s } } },
                { u"respond"_s, QJsonObject { { u"status"_s, 503 } } } });
        // Choosing a symbol is itself the save, so no further step is needed to trigger the fault.
        card->avatarPicker()->button(u"eule"_s)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!card->isSaving(), 15000);
        QVERIFY(card->failure()->isVisible());
        QVERIFY(!card->failure()->text().isEmpty());
        QVERIFY(!card->isSaved());
        QCOMPARE(handed, 0);
        // The picker shows what the device holds.
        QCOMPARE(card->avatarPicker()->current().value_or(QString()), u"fuchs"_s);
    }

    // Rights without a user id: a device that does not know profiles yet.
    void profileUnknownToDevice()
    {
        const QString user = QString::fromLatin1(kUser);
        const auto connection = connectionFor(user);
        rights::UserRights rights = mebrix::testing::run(rights::RightsClient(connection).me());
        // The emulator does know profiles; dropping the id from its answer gives the card the same
        // rights an older device would send.
        rights.id.reset();
        int handed = 0;
        auto* card = new ProfileCard(connection, rights, [&handed](const rights::UserRights&) { ++handed; });
        auto window = windowWith(card);
        QVERIFY(card->noProfileNote()->isVisible());
        QCOMPARE(card->noProfileNote()->text(),
            u"Dieses Gerät kennt das Profil noch nicht. Nach dem nächsten Update funktioniert es."_s);
        QVERIFY(!card->displayNameField()->isEnabled());
        QVERIFY(!card->saveButton()->isEnabled());
        QVERIFY(!card->avatarPicker()->isEnabled());
        // Forgets the requests made so far, so the loop at the end looks only at what the two
        // attempts below may have caused.
        m_emulator->clearRecords();
        // Calls the save directly, past the disabled button, so the card itself has to refuse it.
        // The click after it covers the disabled picker.
        card->saveDisplayName();
        card->avatarPicker()->button(u"eule"_s)->click();
        // There is no event to wait for when nothing is supposed to happen, so a short pause gives
        // an unwanted request time to show up in the record.
        QTest::qWait(200);
        QVERIFY(!card->isSaving());
        QCOMPARE(handed, 0);
        for (const QJsonValue& request : m_emulator->requests())
            QVERIFY(request.toObject().value(u"method"_s).toString() != u"PATCH"_s);
    }

    // A tile stores its choice at once; the catalogue narrows what is offered.
    void tilesStoreTheirChoice()
    {
        // Goes from choosing by mouse and keyboard, through storing and switching the interface
        // language, to a catalogue that offers less. The appearance window stays open throughout,
        // so that later steps can check its tiles change as well.
        auto* appearance = new AppearanceSection(*m_settings);
        auto window = windowWith(appearance);
        QCOMPARE(appearance->tiles()->tiles().size(), 3);
        QCOMPARE(appearance->tiles()->tiles()[0]->text(), u"Wie System"_s);
        QCOMPARE(appearance->tiles()->tiles()[1]->text(), u"Hell"_s);
        QCOMPARE(appearance->tiles()->tiles()[2]->text(), u"Dunkel"_s);
        // Nothing has stored a theme yet, so this relies on dark being the setting the service
        // starts with.
        QVERIFY(appearance->tiles()->tile(u"dark"_s)->isChecked());
        QTest::mouseClick(appearance->tiles()->tile(u"light"_s), Qt::LeftButton);
        QCOMPARE(m_settings->themeMode(), settings::ThemeMode::light);
        // The service holds the new value at once but writes it to the store in the background, so
        // the store is polled while the service is compared directly.
        QTRY_COMPARE(m_store->values().value(QString(settings::keys::themeMode)), u"light"_s);
        QVERIFY(appearance->tiles()->tile(u"light"_s)->isChecked());
        QVERIFY(!appearance->tiles()->tile(u"dark"_s)->isChecked());
        // Space on a focused tile chooses it too.
        appearance->tiles()->tile(u"system"_s)->setFocus();
        QTest::keyClick(appearance->tiles()->tile(u"system"_s), Qt::Key_Space);
        QCOMPARE(m_settings->themeMode(), settings::ThemeMode::system);
        QTRY_COMPARE(m_store->values().value(QString(settings::keys::themeMode)), u"system"_s);

        // Opened beside the appearance section to show that a language switch reaches cards other
        // than the one that caused it.
        auto* language = new LanguageSection(*m_settings);
        auto languageWindow = windowWith(language);
        QCOMPARE(language->tiles()->tiles().size(), 3);
        auto* english = language->tiles()->tile(u"en"_s);
        QVERIFY(english);
        QCOMPARE(english->text(), u"Englisch"_s);
        QTest::mouseClick(english, Qt::LeftButton);
        QCOMPARE(m_settings->appLanguage(), settings::AppLanguage::english);
        QTRY_COMPARE(m_store->values().value(QString(settings::keys::appLanguage)), u"en"_s);
        // The interface switches at once, the tiles with it.
        QCOMPARE(l10n::ActiveLanguage::instance().language(), settings::AppLanguage::english);
        QCOMPARE(language->tiles()->tile(u"en"_s)->text(), u"English"_s);
        QCOMPARE(appearance->tiles()->tile(u"light"_s)->text(), u"Light"_s);
        QCOMPARE(language->note()->text(),
            u"Applies to the interface only. The transcript language is set under Recording."_s);

        // An account whose device offers only light and dark.
        const auto catalog
            = settings::PreferenceCatalog::tryFrom(QJsonObject { { u"keys"_s, QJsonArray { u"theme"_s } },
                { u"choices"_s, QJsonObject { { u"theme"_s, QJsonArray { u"dark"_s, u"light"_s } } } } });
        QVERIFY(catalog.has_value());
        // Binding the account rebuilds the open tiles. Two remain, in the app's own order of light
        // and dark and not in the catalogue's.
        m_settings->bindAccount(catalog, std::nullopt);
        QCOMPARE(appearance->tiles()->tiles().size(), 2);
        QCOMPARE(appearance->tiles()->tiles()[0]->value(), u"light"_s);
        QCOMPARE(appearance->tiles()->tiles()[1]->value(), u"dark"_s);
        m_settings->setAppLanguage(settings::AppLanguage::german);
    }

    void recordingCardStoresTranscriptLanguage()
    {
        auto* card = new RecordingCard(*m_settings, connectionFor(QString::fromLatin1(kUser)));
        auto window = windowWith(card);
        QComboBox* combo = card->transcriptLanguage();
        QCOMPARE(combo->count(), 3);
        QCOMPARE(combo->itemText(0), u"Automatisch"_s);
        QCOMPARE(combo->itemText(1), u"Deutsch"_s);
        QCOMPARE(combo->itemText(2), u"Englisch"_s);
        // Entry 1 is German, the starting value of the transcript language. One press of Down then
        // leads to entry 2, English.
        QCOMPARE(combo->currentIndex(), 1);
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_Down);
        QCOMPARE(m_settings->transcriptLanguage(), settings::TranscriptLanguage::english);
        QTRY_COMPARE(m_store->values().value(QString(settings::keys::transcriptLanguage)), u"en"_s);
        QCOMPARE(card->transcriptLanguageHint()->text(),
            u"Eine feste Sprache liefert deutlich bessere Transkripte als die automatische Erkennung."_s);
        // The model list comes from the device.
        QTRY_VERIFY_WITH_TIMEOUT(card->modelPicker()->catalog().has_value(), 15000);
        // More than one entry shows that models from the device's catalogue have arrived in the
        // list.
        QVERIFY(card->modelPicker()->comboBox()->count() > 1);
        // init() resets the interface language but not this one, and the card expects German at
        // its start.
        m_settings->setTranscriptLanguage(settings::TranscriptLanguage::german);
    }

    void microphonePicker()
    {
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            QSKIP("needs the test sound server (scripts/with-test-services)");
        // An id that no device has, as if the chosen microphone had been unplugged since.
        m_settings->setMicrophoneId(u"unplugged-usb-mic"_s);
        auto* card = new MicrophoneCard(*m_settings, std::make_unique<recording::QtMicRecorder>());
        auto window = windowWith(card);
        QComboBox* picker = card->picker();
        QCOMPARE(picker->itemText(0), u"Systemstandard"_s);
        // The first entry carries no id, which is how "no particular microphone" is told apart
        // from a real one.
        QVERIFY(!picker->itemData(0).isValid());
        // findData gives -1 for a missing entry and 0 is the system default, so the virtual
        // microphone has to sit above 0.
        QCOMPARE(picker->findData(u"mic"_s) > 0, true);
        QCOMPARE(picker->itemText(picker->findData(u"mic"_s)), u"TestMicrophone"_s);
        // A stored microphone that is gone: the system default, and why.
        QCOMPARE(picker->currentIndex(), 0);
        QVERIFY(card->notice()->isVisible());
        QCOMPARE(card->notice()->text(),
            u"Das zuletzt gewählte Mikrofon ist nicht mehr angeschlossen. Es wird der Systemstandard verwendet."_s);
        picker->setFocus();
        const int mic = picker->findData(u"mic"_s);
        // Starting at entry 0, one press moves one entry: with the microphone at index 2 it takes
        // two. Entries passed on the way are selected too, and the last press decides what is
        // stored.
        for (int i = 0; i < mic; ++i)
            QTest::keyClick(picker, Qt::Key_Down);
        QCOMPARE(m_settings->microphoneId().value_or(QString()), u"mic"_s);
        QTRY_COMPARE(m_store->values().value(QString(settings::keys::microphoneId)), u"mic"_s);
        QVERIFY(!card->notice()->isVisible());
        QCOMPARE(card->picker()->currentData().toString(), u"mic"_s);
        // init() does not clear the microphone, and a later test should start from the system
        // default.
        m_settings->setMicrophoneId(std::nullopt);
    }

    // The level of the chosen microphone shows while the card is shown; hidden, the microphone is closed.
    void meterRunsOnlyWhileShown()
    {
        // The meter test counts real record streams and plays a real tone, so it cannot run
        // without the sound server.
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            QSKIP("needs the test sound server (scripts/with-test-services)");
        m_settings->setMicrophoneId(u"mic"_s);
        const QString tone = m_dir.filePath(u"tone.wav"_s);
        // Twenty seconds, because the tone has to keep sounding while the card is hidden and shown
        // again for the second measurement.
        QVERIFY(writeTone(tone, 20, 440, 0.5));
        // Only this process's record streams count (other tests record at the same time); those
        // of cards of earlier tests may still be closing.
        const auto sourceOutputs = [] { return mebrix::testing::ownRecordStreams(); };
        // Starting from zero makes the counts below belong to this card alone.
        QTRY_COMPARE_WITH_TIMEOUT(sourceOutputs(), 0, 10000);
        const int before = 0;
        auto* card = new MicrophoneCard(*m_settings, std::make_unique<recording::QtMicRecorder>());
        auto window = windowWith(card);
        QTRY_VERIFY_WITH_TIMEOUT(card->isMeterRunning(), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(sourceOutputs(), before + 1, 10000);
        QProcess play;
        // Plays into the sink that feeds the virtual microphone, not into the speakers. A small
        // latency makes the tone arrive soon.
        play.start(u"paplay"_s, { u"--device=micfeed"_s, u"--latency-msec=30"_s, tone });
        QVERIFY(play.waitForStarted());
        // A 0.5 sine is about -6 dBFS; silence stays at the bottom.
        QTRY_VERIFY_WITH_TIMEOUT(card->meter()->lastPeakDbfs() > -12.0, 20000);
        QVERIFY(card->meter()->share() > 0.7);
        QVERIFY(card->meteredBlocks() > 0);

        // The meter stops and drops to zero at once, but the sound server closes the stream a
        // little later. That is why the stream count is polled and the other two are not.
        card->hide();
        QVERIFY(!card->isMeterRunning());
        QCOMPARE(card->meter()->share(), 0.0);
        QTRY_COMPARE_WITH_TIMEOUT(sourceOutputs(), before, 10000);
        // If blocks were still arriving, the count would have grown after half a second.
        const int blocks = card->meteredBlocks();
        QTest::qWait(500);
        QCOMPARE(card->meteredBlocks(), blocks);

        // Shown again, it measures again; a window that goes away takes it along.
        card->show();
        QTRY_VERIFY_WITH_TIMEOUT(card->isMeterRunning(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(card->meter()->lastPeakDbfs() > -12.0, 20000);
        // Hides the window and not the card, so the card has to react to becoming invisible
        // through its parent as well.
        window->hide();
        QVERIFY(!card->isMeterRunning());
        QTRY_COMPARE_WITH_TIMEOUT(sourceOutputs(), before, 10000);
        // The tone would otherwise go on playing into the microphone other tests listen to.
        play.kill();
        play.waitForFinished();
        m_settings->setMicrophoneId(std::nullopt);
    }

    // "Check echo" on the test sound server: the speakers' sound comes back into the virtual
    // microphone through a loopback of known delay and level, or not at all. The loopback's
    // latency is a target the sound server keeps within about 10 ms once settled; the stated
    // tolerances (delay ±15 ms, level ±4 dB) cover that and the alignment of the two recordings.
    void echoCheckHearsTheInjectedEcho_data()
    {
        // A latency of 0 means that no loopback is created. The level is kept as an int so that
        // the column needs no registered type, and the minus in the texts is the typographic sign
        // U+2212, not a hyphen.
        QTest::addColumn<int>("latencyMs");
        QTest::addColumn<double>("gainDb");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("german");
        QTest::addColumn<QString>("english");
        using Level = system_audio::EchoVerdict::Level;
        QTest::newRow("no echo") << 0 << 0.0 << int(Level::none) << u"Kein hörbares Echo"_s
                                 << u"No audible echo"_s;
        QTest::newRow("clear, 60 ms, -12 dB")
            << 60 << -12.0 << int(Level::clear)
            << u"Deutliches Echo (\u221212 dB, 60 ms): Ein Headset verbessert das Transkript."_s
            << u"Clear echo (\u221212 dB, 60 ms): a headset improves the transcript."_s;
        QTest::newRow("clear, 150 ms, -6 dB")
            << 150 << -6.0 << int(Level::clear)
            << u"Deutliches Echo (\u22126 dB, 150 ms): Ein Headset verbessert das Transkript."_s
            << u"Clear echo (\u22126 dB, 150 ms): a headset improves the transcript."_s;
        // Much quieter than the other two, so it covers the middle verdict: an echo that is found
        // but called harmless.
        QTest::newRow("faint, 100 ms, -32 dB")
            << 100 << -32.0 << int(Level::faint)
            << u"Leises Echo (\u221232 dB, 100 ms): Für das Transkript kein Problem."_s
            << u"Faint echo (\u221232 dB, 100 ms): no problem for the transcript."_s;
    }
    // Runs the card's echo check against a loopback of known delay and level and compares verdict,
    // figures and wording in both languages. Without a loopback the same path has to end with no
    // figures at all.
    void echoCheckHearsTheInjectedEcho()
    {
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            QSKIP("needs the test sound server (scripts/with-test-services)");
        QFETCH(int, latencyMs);
        QFETCH(double, gainDb);
        QFETCH(int, level);
        QFETCH(QString, german);
        QFETCH(QString, english);
        m_settings->setMicrophoneId(u"mic"_s);
        // Left empty when the row wants no echo. When it is filled, leaving the test by any path,
        // including a failed check, removes the loopback.
        std::optional<InjectedEcho> echo;
        if (latencyMs > 0) {
            echo.emplace(latencyMs, gainDb);
            QVERIFY2(echo->isReady(), "the loopback from the speakers into the microphone");
        }
        auto* card = new MicrophoneCard(
            *m_settings, std::make_unique<recording::QtMicRecorder>(), system_audio::createEchoCheckAudio());
        auto window = windowWith(card);
        QVERIFY(card->echoButton());
        QCOMPARE(card->echoButton()->label(), u"Echo prüfen"_s);
        QVERIFY(card->echoButton()->isEnabled());
        QVERIFY(!card->echoResult()->isVisible());
        QSignalSpy finished(card, &MicrophoneCard::echoCheckFinished);
        if (echo) {
            // A fresh loopback starts with a longer delay and settles on its target while sound
            // passes through it: checks run until two in a row agree on the delay (at most six),
            // then the next one is judged.
            std::optional<double> previous;
            // With delays of 74, 63 and 61 ms the loop stops after the third check, as 63 and 61
            // are within 5 ms. If six checks never agree it simply goes on, and the judged check
            // below decides.
            for (int settling = 0; settling < 6; ++settling) {
                // Cleared before every check so that a count of 1 means this check and not an
                // earlier one.
                finished.clear();
                card->checkEcho();
                QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
                qInfo() << "settling check:" << card->echoResult()->text();
                // A check that found no echo has no delay. It is then stored as empty, so two
                // neighbouring checks with a delay are needed before the loop can stop.
                const std::optional<double> delay
                    = card->echoVerdict() ? card->echoVerdict()->delayMs : std::optional<double>();
                if (previous && delay && std::abs(*previous - *delay) <= 5.0)
                    break;
                previous = delay;
            }
            // The settling checks have sent this signal too; the judged check has to start from
            // zero.
            finished.clear();
        }
        QTest::mouseClick(card->echoButton(), Qt::LeftButton);
        // While it runs: the state in words, and no second check.
        QCOMPARE(card->echoState(), MicrophoneCard::EchoState::running);
        QVERIFY(!card->echoButton()->isEnabled());
        QCOMPARE(card->echoResult()->text(), u"Echo wird geprüft …"_s);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
        QCOMPARE(card->echoState(), MicrophoneCard::EchoState::done);
        const auto verdict = card->echoVerdict();
        QVERIFY(verdict);
        // Written to the log for judging tolerances; NAN stands for a figure the verdict does not
        // have.
        qInfo() << "echo check:" << card->echoResult()->text() << verdict->levelDb.value_or(NAN)
                << verdict->delayMs.value_or(NAN);
        QCOMPARE(int(verdict->level), level);
        if (latencyMs > 0) {
            // An echo verdict has to carry both figures, which are dereferenced below.
            QVERIFY(verdict->levelDb && verdict->delayMs);
            QVERIFY2(std::abs(*verdict->delayMs - latencyMs) <= 15.0,
                qPrintable(QString::number(*verdict->delayMs)));
            QVERIFY2(
                std::abs(*verdict->levelDb - gainDb) <= 4.0, qPrintable(QString::number(*verdict->levelDb)));
            // The words carry the measured figures; the test's own figures show when they round alike.
            const QString measured = u"\u2212%1 dB, %2 ms"_s.arg(std::lround(-*verdict->levelDb))
                                         .arg(std::lround(*verdict->delayMs));
            // Example: a measured -11.6 dB and 63.4 ms read "−12 dB, 63 ms", while the row's text
            // says "−12 dB, 60 ms". The level is negated before rounding because the minus sign is
            // already part of the pattern.
            const QString stated = u"\u2212%1 dB, %2 ms"_s.arg(std::lround(-gainDb)).arg(latencyMs);
            // Swaps the row's figures for the measured ones, so the wording is compared exactly
            // and the numbers only within the tolerances above.
            QCOMPARE(card->echoResult()->text(), QString(german).replace(stated, measured));
            m_settings->setAppLanguage(settings::AppLanguage::english);
            QCOMPARE(card->echoResult()->text(), QString(english).replace(stated, measured));
        } else {
            // With no echo there is nothing to measure, and the text has no figures to replace.
            QVERIFY(!verdict->levelDb && !verdict->delayMs);
            QCOMPARE(card->echoResult()->text(), german);
            m_settings->setAppLanguage(settings::AppLanguage::english);
            QCOMPARE(card->echoResult()->text(), english);
        }
        QVERIFY(card->echoResult()->isVisible());
        QCOMPARE(card->echoResult()->textFormat(), Qt::PlainText);
        QVERIFY(card->echoButton()->isEnabled());
        m_settings->setMicrophoneId(std::nullopt);
    }

    // A check that cannot hear or play says so in words: a computer without a microphone, or
    // speakers that play nothing (muted).
    void echoCheckFailures_data()
    {
        QTest::addColumn<bool>("noMicrophone");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        using Kind = system_audio::EchoCheckFailure::Kind;
        QTest::newRow("no microphone")
            << true << int(Kind::noMicrophone)
            << u"Kein Mikrofon gefunden. Schließen Sie eines an und prüfen Sie erneut."_s;
        QTest::newRow("nothing played")
            << false << int(Kind::noOutput)
            << u"Es wurde kein Ton abgespielt: Kein Lautsprecher und kein Kopfhörer erreichbar."_s;
    }
    // Provokes one kind of failure per row, with a substitute player or a muted speaker, and
    // checks that the card ends in the failed state with the matching text and can be used again.
    void echoCheckFailures()
    {
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            QSKIP("needs the test sound server (scripts/with-test-services)");
        QFETCH(bool, noMicrophone);
        QFETCH(int, kind);
        QFETCH(QString, text);
        using mebrix::testing::runTool;
        m_settings->setMicrophoneId(u"mic"_s);
        std::unique_ptr<system_audio::EchoCheckAudio> audio;
        // Declared out here so that it lives until the test ends: a failed check returns early,
        // and the shared speakers must not stay muted. The std::function gives the guard a type
        // that can be named before the lambda exists.
        std::optional<QScopeGuard<std::function<void()>>> unmute;
        if (noMicrophone) {
            // A stand-in: the shared test sound server always has a microphone, and taking its
            // default input away would pull it from under other tests. The real player's side of
            // it (a monitor is no microphone) is echoCheckRefusesAMonitorAsMicrophone.
            audio = std::make_unique<NoMicrophoneEchoAudio>();
        } else {
            bool ok = false;
            runTool(u"pactl"_s, { u"set-sink-mute"_s, u"speakers"_s, u"1"_s }, &ok);
            // Checked before the guard is set up: if muting failed, there is nothing to undo.
            QVERIFY(ok);
            unmute.emplace(std::function<void()>([] {
                runTool(u"pactl"_s, { u"set-sink-mute"_s, u"speakers"_s, u"0"_s });
            }));
            audio = system_audio::createEchoCheckAudio();
        }
        auto* card
            = new MicrophoneCard(*m_settings, std::make_unique<recording::QtMicRecorder>(), std::move(audio));
        auto window = windowWith(card);
        QSignalSpy finished(card, &MicrophoneCard::echoCheckFinished);
        card->checkEcho();
        // A check that cannot start ends at once.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
        QCOMPARE(card->echoState(), MicrophoneCard::EchoState::failed);
        QCOMPARE(int(card->echoFailure().value_or(system_audio::EchoCheckFailure::Kind::noOutput)), kind);
        QCOMPARE(card->echoResult()->text(), text);
        QCOMPARE(card->echoResult()->property("role").toString(), u"error"_s);
        // The failure is not final; the user can plug something in and try again.
        QVERIFY(card->echoButton()->isEnabled());
        m_settings->setMicrophoneId(std::nullopt);
    }

    // Without a microphone the sound server's default input is often the speakers' own monitor,
    // which would hear the sound perfectly: the player takes no monitor for a microphone.
    void echoCheckRefusesAMonitorAsMicrophone()
    {
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            QSKIP("needs the test sound server (scripts/with-test-services)");
        // Uses the real player without a card, because what is tested is its own choice of input.
        const auto audio = system_audio::createEchoCheckAudio();
        QString other;
        // Passes the monitor explicitly instead of making it the server's default, which other
        // tests share. An error of a different type lands in `other` and is shown if the expected
        // one does not come.
        const auto failure = mebrix::testing::failureOf<system_audio::EchoCheckFailure>(
            audio->playAndRecord(system_audio::echoCheckSound(), u"speakers.monitor"_s), &other);
        QVERIFY2(failure, qPrintable(other));
        QCOMPARE(int(failure->kind()), int(system_audio::EchoCheckFailure::Kind::noMicrophone));
    }

    // A recording holds the microphone: the check waits, and says why.
    void echoCheckWaitsForARecording()
    {
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            QSKIP("needs the test sound server (scripts/with-test-services)");
        auto* card = new MicrophoneCard(
            *m_settings, std::make_unique<recording::QtMicRecorder>(), system_audio::createEchoCheckAudio());
        auto window = windowWith(card);
        QVERIFY(card->echoButton()->isEnabled());
        // Turns the button off and shows the reason in the place of the result, without a check
        // having run.
        card->setRecordingRunning(true);
        QVERIFY(!card->echoButton()->isEnabled());
        QCOMPARE(card->echoResult()->text(),
            u"Während einer Aufnahme ist das Mikrofon belegt. Prüfen Sie danach."_s);
        // Called past the disabled button: the card itself has to refuse, and staying idle shows
        // that no check was started.
        card->checkEcho();
        QCOMPARE(card->echoState(), MicrophoneCard::EchoState::idle);
        card->setRecordingRunning(false);
        QVERIFY(card->echoButton()->isEnabled());
        // The explanation goes away with the recording, as there is no earlier result to return
        // to.
        QVERIFY(!card->echoResult()->isVisible());
    }

    // Every control is named in both languages, and Tab goes top to bottom in each card.
    void accessibleNamesAndTabOrder_data()
    {
        QTest::addColumn<settings::AppLanguage>("language");
        QTest::newRow("de") << settings::AppLanguage::german;
        QTest::newRow("en") << settings::AppLanguage::english;
    }
    // Builds the cards one after the other in windows of their own, so that the focus chain of one
    // does not contain the controls of another.
    void accessibleNamesAndTabOrder()
    {
        QFETCH(settings::AppLanguage, language);
        m_settings->setAppLanguage(language);
        const bool de = language == settings::AppLanguage::german;
        const QString user = QString::fromLatin1(kUser);
        const auto connection = connectionFor(user);
        const rights::UserRights rights = mebrix::testing::run(rights::RightsClient(connection).me());

        // No callback is given; this test saves nothing.
        auto* profile = new ProfileCard(connection, rights, {});
        auto profileWindow = windowWith(profile);
        QStringList names;
        QString problem = checkNamesAndOrder(profile, &names);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        // Compares only the first three stops, since the remaining symbols follow the fox. value()
        // gives an empty string for a missing entry, so a short list fails the comparison instead
        // of crashing.
        QCOMPARE(names.value(0), de ? u"Anzeigename"_s : u"Display name"_s);
        QCOMPARE(names.value(1), de ? u"Speichern"_s : u"Save"_s);
        QCOMPARE(names.value(2), de ? u"Fuchs"_s : u"Fox"_s);

        auto* password = new PasswordCard(connection, 10);
        auto passwordWindow = windowWith(password);
        // The change button is off while the fields are empty, and a disabled button is not in the
        // Tab chain. Filling in a valid change makes it the seventh and last stop.
        fillPassword(password, u"alt"_s, u"Neues-Passwort-1"_s, u"Neues-Passwort-1"_s);
        // checkNamesAndOrder appends, so the names of the previous card have to go first.
        names.clear();
        problem = checkNamesAndOrder(password, &names);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const QString show = de ? u"Passwort anzeigen"_s : u"Show password"_s;
        // Every field is followed directly by its own show button, which is why that name appears
        // three times.
        QCOMPARE(names,
            (QStringList { de ? u"Aktuelles Passwort"_s : u"Current password"_s, show,
                de ? u"Neues Passwort"_s : u"New password"_s, show,
                de ? u"Neues Passwort wiederholen"_s : u"Repeat new password"_s, show,
                de ? u"Passwort ändern"_s : u"Change password"_s }));

        auto* appearance = new AppearanceSection(*m_settings);
        auto appearanceWindow = windowWith(appearance);
        names.clear();
        problem = checkNamesAndOrder(appearance, &names);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(names,
            de ? (QStringList { u"Wie System"_s, u"Hell"_s, u"Dunkel"_s })
               : (QStringList { u"Same as system"_s, u"Light"_s, u"Dark"_s }));

        auto* languageSection = new LanguageSection(*m_settings);
        auto languageWindow = windowWith(languageSection);
        names.clear();
        problem = checkNamesAndOrder(languageSection, &names);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(names,
            de ? (QStringList { u"Wie System"_s, u"Deutsch"_s, u"Englisch"_s })
               : (QStringList { u"Same as system"_s, u"German"_s, u"English"_s }));

        auto* recording = new RecordingCard(*m_settings, connection);
        auto recordingWindow = windowWith(recording);
        // The model picker is disabled until the device's list has arrived; checked earlier, it
        // would be missing from the chain.
        QTRY_VERIFY_WITH_TIMEOUT(recording->modelPicker()->comboBox()->isEnabled(), 15000);
        names.clear();
        problem = checkNamesAndOrder(recording, &names);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(names,
            (QStringList { de ? u"Transkriptsprache"_s : u"Transcript language"_s,
                de ? u"Modell für Zusammenfassungen"_s : u"Model for summaries"_s }));

        // Leaves out only the microphone part, so the other cards are checked without a sound
        // server too.
        if (!qEnvironmentVariableIsEmpty("PULSE_SERVER")) {
            auto* microphone = new MicrophoneCard(*m_settings, std::make_unique<recording::QtMicRecorder>(),
                system_audio::createEchoCheckAudio());
            auto microphoneWindow = windowWith(microphone);
            names.clear();
            problem = checkNamesAndOrder(microphone, &names);
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
            QCOMPARE(names,
                (QStringList {
                    de ? u"Mikrofon"_s : u"Microphone"_s, de ? u"Echo prüfen"_s : u"Check echo"_s }));
            // The meter is no Tab stop and does not appear in the list above, but it still needs a
            // name for assistive technology.
            QCOMPARE(accessibleName(microphone->meter()), de ? u"Eingangspegel"_s : u"Input level"_s);
        }
    }

    // Every card in both languages and themes, when MEBRIX_SHOTS_DIR is set.
    void screenshots()
    {
        const QString folder = qEnvironmentVariable("MEBRIX_SHOTS_DIR");
        // Writes pictures for a person to look at and is skipped in an ordinary run.
        if (folder.isEmpty())
            QSKIP("set MEBRIX_SHOTS_DIR to write the pictures");
        QDir().mkpath(folder);
        const QString user = QString::fromLatin1(kUser);
        // The echo check's longest result ("clear echo …"), to see how it wraps.
        std::optional<InjectedEcho> echo;
        // Created once for the four pictures, so the loopback stays in place across the language
        // and theme loops. Without the sound server there is neither an echo nor a microphone
        // card.
        if (!qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            echo.emplace(60, -12.0);
        for (const bool dark : { false, true }) {
            const theme::MebrixTheme look { dark ? theme::MebrixColors::dark() : theme::MebrixColors::light(),
                dark };
            // Set before the cards are built, so that they start out in the look being
            // photographed.
            theme::CurrentTheme::instance().setTheme(look);
            widgets::applyApplicationTheme(look);
            for (const auto language : { settings::AppLanguage::german, settings::AppLanguage::english }) {
                m_settings->setAppLanguage(language);
                // The emulator is reset for every picture, and the connection and its token are
                // fetched after that, so they belong to the state being shown.
                m_emulator->reset();
                const auto connection = connectionFor(user);
                const rights::UserRights rights = mebrix::testing::run(rights::RightsClient(connection).me());
                auto window = std::make_unique<QWidget>();
                auto* column = new QVBoxLayout(window.get());
                column->setContentsMargins(24, 24, 24, 24);
                column->setSpacing(24);
                auto* profile = new ProfileCard(connection, rights, {}, window.get());
                // Takes the minimum length from the device, so the hint shows the real figure and
                // not the fixed 10 of the other tests.
                auto* password = new PasswordCard(connection, rights.passwordMinLength, window.get());
                auto* appearance = new AppearanceSection(*m_settings, window.get());
                auto* languageSection = new LanguageSection(*m_settings, window.get());
                auto* recording = new RecordingCard(*m_settings, connection, window.get());
                // Stays null without the sound server, and the loop below leaves it out of the
                // column.
                MicrophoneCard* microphone = nullptr;
                if (!qEnvironmentVariableIsEmpty("PULSE_SERVER"))
                    microphone = new MicrophoneCard(*m_settings, std::make_unique<recording::QtMicRecorder>(),
                        system_audio::createEchoCheckAudio(), window.get());
                for (QWidget* card : { static_cast<QWidget*>(profile), static_cast<QWidget*>(password),
                         static_cast<QWidget*>(appearance), static_cast<QWidget*>(languageSection),
                         static_cast<QWidget*>(recording), static_cast<QWidget*>(microphone) })
                    if (card)
                        column->addWidget(card);
                // 688 pixels minus two margins of 24 leave 640 for the cards.
                window->resize(688, window->sizeHint().height());
                window->show();
                // A state with the hints: a too-short new password and a repetition that differs.
                fillPassword(password, u"alt"_s, u"kurz"_s, u"kurz1"_s);
                // The list of models has to be there, or the picture would show the recording card
                // still loading.
                QTRY_VERIFY_WITH_TIMEOUT(recording->modelPicker()->catalog().has_value(), 15000);
                if (microphone) {
                    QSignalSpy finished(microphone, &MicrophoneCard::echoCheckFinished);
                    // Waits for the check to end, so that its result and not the running state is
                    // in the picture.
                    microphone->checkEcho();
                    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
                }
                // Hints, models and the echo result have appeared since the window was first
                // sized. The pause lets the layout take them in, and the height is then computed
                // anew so that nothing is squeezed or cut off.
                QTest::qWait(300);
                window->resize(688, window->sizeHint().height());
                QTest::qWait(100);
                // Language and theme are part of the name, for example settings-cards-de-dark.png,
                // so the four pictures do not overwrite each other.
                const QString name = u"%1/settings-cards-%2-%3.png"_s.arg(folder,
                    language == settings::AppLanguage::german ? u"de"_s : u"en"_s,
                    dark ? u"dark"_s : u"light"_s);
                QVERIFY(window->grab().save(name));
            }
        }
        // The theme applies to the whole application, so the light one is restored after the dark
        // pictures.
        const theme::MebrixTheme light { theme::MebrixColors::light(), false };
        theme::CurrentTheme::instance().setTheme(light);
        widgets::applyApplicationTheme(light);
    }
};

// Supplies main() with an application object and runs the slots above. The class is declared in
// this source file, so the generated .moc has to be included after it for its signals and slots to
// be linked.
QTEST_MAIN(TestSettingsCards)
#include "test_settings_cards.moc"
