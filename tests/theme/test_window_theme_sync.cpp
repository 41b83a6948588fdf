#include "embedding/messenger.h"
#include "theme/window_theme_sync.h"

#include <QTest>

using namespace mebrix;
using namespace Qt::StringLiterals;

namespace {

const QString kChannel = QString::fromLatin1(theme::kWindowThemeChannel);

// Calls on one channel arrive in order: once a marker sent last has arrived, everything sent
// before it has too.
void flush(embedding::Messenger& messenger)
{
    bool done = false;
    QObject context;
    messenger.send(
        kChannel, u"marker"_s, {}, &context, [&done](const embedding::MethodResult&) { done = true; });
    QTRY_VERIFY(done);
}

} // namespace

// A real messenger with a handler that plays the host's window theme channel.
class TestWindowThemeSync : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sendsOncePerBrightnessChange()
    {
        embedding::Messenger messenger;
        QList<QVariant> sent;
        messenger.setHandler(
            kChannel, [&](QString method, QVariant arguments) -> QCoro::Task<embedding::MethodResult> {
                if (method == u"setDark"_s)
                    sent << arguments;
                co_return embedding::MethodResult::success();
            });
        theme::WindowThemeSync sync(messenger);
        QVERIFY(!sync.lastSent());

        // First frame dark, then rebuilds that keep the brightness.
        sync.sync(true);
        sync.sync(true);
        sync.sync(true);
        flush(messenger);
        QCOMPARE(sent, QList<QVariant>({ true }));
        QCOMPARE(sent.first().typeId(), QMetaType::Bool);

        // The desktop (theme "system") turns light, then dark again.
        sync.sync(false);
        sync.sync(false);
        sync.sync(true);
        flush(messenger);
        QCOMPARE(sent, QList<QVariant>({ true, false, true }));
        QCOMPARE(sync.lastSent(), std::optional<bool>(true));
    }

    void failuresStayQuiet_data()
    {
        QTest::addColumn<int>("reply"); // 0 no handler, 1 error reply, 2 not implemented, 3 throws
        QTest::newRow("no host handler") << 0;
        QTest::newRow("error reply") << 1;
        QTest::newRow("not implemented") << 2;
        QTest::newRow("handler throws") << 3;
    }

    void failuresStayQuiet()
    {
        QFETCH(int, reply);
        embedding::Messenger messenger;
        int calls = 0;
        if (reply != 0) {
            messenger.setHandler(
                kChannel, [&](QString method, QVariant) -> QCoro::Task<embedding::MethodResult> {
                    if (method != u"setDark"_s)
                        co_return embedding::MethodResult::success();
                    ++calls;
                    if (reply == 3)
                        throw std::runtime_error("host gone");
                    co_return reply == 1 ? embedding::MethodResult::error(u"E"_s, u"kein Fenster"_s)
                                         : embedding::MethodResult::notImplemented();
                });
        }
        theme::WindowThemeSync sync(messenger);
        sync.sync(false);
        sync.sync(true);
        flush(messenger);
        QCOMPARE(calls, reply == 0 ? 0 : 2);
        // A failed send is not retried on the next rebuild: the caption is cosmetic.
        sync.sync(true);
        flush(messenger);
        QCOMPARE(calls, reply == 0 ? 0 : 2);
    }

    void syncOutlivedByPendingCall()
    {
        // The sync may be gone (root rebuilt) before the host answers.
        embedding::Messenger messenger;
        QList<bool> answered;
        messenger.setHandler(
            kChannel, [&](QString method, QVariant arguments) -> QCoro::Task<embedding::MethodResult> {
                if (method == u"setDark"_s)
                    answered << arguments.toBool();
                co_return embedding::MethodResult::success();
            });
        {
            theme::WindowThemeSync sync(messenger);
            sync.sync(true);
            sync.sync(false);
        }
        flush(messenger);
        QCOMPARE(answered, QList<bool>({ true, false }));
    }
};

QTEST_MAIN(TestWindowThemeSync)
#include "test_window_theme_sync.moc"
