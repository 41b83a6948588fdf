// The settings screen's summary model picker on the offscreen platform, loading its list from the
// emulator over pinned TLS.
#include "l10n/l.h"
#include "settings/key_value_store.h"
#include "settings/settings_service.h"
#include "status/reachability.h"
#include "support/coro_test.h"
#include "support/emulator.h"
#include "widgets/summary_model_picker.h"

#include <QApplication>
#include <QComboBox>
#include <QJsonObject>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;
using mebrix::l10n::L;
using mebrix::testing::Emulator;
using mebrix::widgets::SummaryModelPicker;

// One emulator serves the whole class, while the settings are rebuilt for each test. The pickers
// are locals of the test functions, so they are gone before cleanup() destroys the settings they
// were given by reference.
class TestSummaryModelPicker : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY2(m_emulator.start(), qPrintable(m_emulator.error())); }
    void init()
    {
        // The request count at the end of loadsOnceAndFollowsTheSetting presumes that nothing from
        // an earlier test is still counted.
        m_emulator.reset();
        mebrix::status::Reachability::instance().resetForTesting();
        // load() is a coroutine; run() drives it to its result here. The fresh in-memory store
        // keeps a model chosen in one test out of the next.
        m_settings = mebrix::testing::run(mebrix::settings::SettingsService::load(
            std::make_shared<mebrix::settings::InMemoryKeyValueStore>()));
    }
    void cleanup() { m_settings.reset(); }

    void loadsOnceAndFollowsTheSetting()
    {
        m_settings->setSummaryModel(u"phi3:3.8b-nicht-da"_s);
        SummaryModelPicker picker(connection(), *m_settings);
        // Before the first show nothing has been requested, so the box holds just the default
        // entry, without a model name, and is disabled.
        QCOMPARE(picker.comboBox()->count(), 1);
        QVERIFY(!picker.comboBox()->isEnabled());
        QCOMPARE(
            picker.comboBox()->itemText(0), L::active().text(u"Standard des Geräts"_s, u"Device default"_s));
        picker.show();
        QTRY_VERIFY(picker.catalog().has_value());

        // The default entry plus the four models of the emulator's list.
        QCOMPARE(picker.comboBox()->count(), 5);
        QVERIFY(picker.comboBox()->isEnabled());
        QCOMPARE(picker.comboBox()->itemText(0),
            L::active().text(u"Standard des Geräts (llama3.1:8b-instruct-q4)"_s,
                u"Device default (llama3.1:8b-instruct-q4)"_s));
        // A stored name the device does not list shows as the device default.
        QCOMPARE(picker.comboBox()->currentIndex(), 0);
        QVERIFY(picker.note()->text().startsWith(L::active().text(u"Größere Modelle"_s, u"Larger models"_s)));

        // A choice is stored at once; the device default stores none.
        const QString second = picker.comboBox()->itemData(2).toString();
        QVERIFY(!second.isEmpty());
        // QComboBox emits activated for user choices, not for setCurrentIndex, so the test emits
        // it by hand. That alone does not move the box: index 2 below is reached because the
        // picker follows the setting it has just stored.
        Q_EMIT picker.comboBox()->activated(2);
        QCOMPARE(m_settings->summaryModel(), second);
        QCOMPARE(picker.comboBox()->currentIndex(), 2);
        Q_EMIT picker.comboBox()->activated(0);
        QCOMPARE(m_settings->summaryModel(), std::nullopt);

        // A change from elsewhere is followed.
        m_settings->setSummaryModel(second);
        QCOMPARE(picker.comboBox()->currentIndex(), 2);

        // Showing again must reuse the loaded catalog. The wait gives a second request time to
        // reach the emulator before the count is taken.
        picker.hide();
        picker.show();
        QTest::qWait(200);
        QCOMPARE(m_emulator.requests().size(), 1);
    }

    void unavailableListLeavesTheDefault()
    {
        m_emulator.addFault({ { u"match"_s, QJsonObject { { u"path"_s, u"/api/v1/models"_s } } },
            { u"respond"_s, QJsonObject { { u"status"_s, 503 }, { u"json"_s, QJsonObject {} } } } });
        SummaryModelPicker picker(connection(), *m_settings);
        picker.show();
        // The catalog gets a value after a failed load too, so waiting for it works here as in the
        // successful case.
        QTRY_VERIFY(picker.catalog().has_value());
        QCOMPARE(picker.comboBox()->count(), 1);
        QVERIFY(!picker.comboBox()->isEnabled());
        QCOMPARE(picker.note()->text(),
            L::active().text(
                u"Modellliste nicht abrufbar, es wird das Standardmodell des Geräts verwendet."_s,
                u"The model list is not available, the device default will be used."_s));
    }

    // The app's fonts are sized in pixels (or in points, as Qt's default): the note is a tenth
    // smaller either way, without Qt's warning about a point size of zero or less.
    void noteIsSmallerInEitherFontUnit_data()
    {
        QTest::addColumn<bool>("pixels");
        QTest::newRow("pixel-sized") << true;
        QTest::newRow("point-sized") << false;
    }
    void noteIsSmallerInEitherFontUnit()
    {
        QFETCH(bool, pixels);
        const QFont before = QApplication::font();
        QFont font = before;
        // QFont keeps one unit at a time: setting pixels leaves the point size at -1 and the other
        // way round. Scaling the unset unit would give a negative size and raise the warning
        // caught below.
        if (pixels)
            font.setPixelSize(20);
        else
            font.setPointSizeF(20.0);
        QApplication::setFont(font);
        QTest::failOnWarning(QRegularExpression(u"Point size"_s));
        {
            SummaryModelPicker picker(connection(), *m_settings);
            // A tenth off 20 is 18 in either unit, and the other unit must not be the one that was
            // scaled.
            const QFont note = picker.note()->font();
            if (pixels)
                QCOMPARE(note.pixelSize(), 18);
            else
                QCOMPARE(note.pointSizeF(), 18.0);
        }
        QApplication::setFont(before);
    }

    void destroyedWhileLoading()
    {
        // The delayed response headers keep the request in flight when the picker leaves its
        // scope.
        m_emulator.addFault({ { u"match"_s, QJsonObject { { u"path"_s, u"/api/v1/models"_s } } },
            { u"delay"_s, QJsonObject { { u"headers"_s, 1 } } } });
        {
            SummaryModelPicker picker(connection(), *m_settings);
            picker.show();
            QTest::qWait(100);
        }
        // The event loop keeps running past the destruction so that a late answer is still
        // delivered. There is nothing to compare: the test passes if no callback touches the
        // destroyed picker.
        QTest::qWait(1500);
    }

private:
    // Port, fingerprint and token come from the running emulator, so this is called inside the
    // tests, after initTestCase().
    mebrix::transport::PinnedConnection connection()
    {
        return { u"127.0.0.1"_s, m_emulator.port(), m_emulator.name(), m_emulator.fingerprint(),
            m_emulator.tokenFor(u"anna.schmidt"_s) };
    }

    Emulator m_emulator;
    std::unique_ptr<mebrix::settings::SettingsService> m_settings;
};

QTEST_MAIN(TestSummaryModelPicker)
#include "test_summary_model_picker.moc"
