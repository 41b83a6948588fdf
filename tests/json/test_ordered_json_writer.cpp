// Key order, value kinds and string escaping of the one ordered JSON writer.
#include "json/ordered_json_writer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <limits>

using namespace mebrix::json;
using namespace Qt::StringLiterals;

// Each test is a pair of slots: Qt Test fills the table from the _data slot, then runs its partner
// once per row. The first pair compares finished bytes; the second reads the JSON back through
// Qt's own parser.
class TestOrderedJsonWriter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void writesValues_data()
    {
        QTest::addColumn<QByteArray>("actual");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("empty") << OrderedJsonWriter().toJson() << QByteArray("{}");
        // The keys are out of alphabetical order on purpose: a writer that sorted them, as
        // QJsonObject does, would give a, m, z and fail here.
        QTest::newRow("keys keep their order")
            << OrderedJsonWriter().add(u"z", 1).add(u"a", 2).add(u"m", 3).toJson()
            << QByteArray("{\"z\":1,\"a\":2,\"m\":3}");
        QTest::newRow("bool stays a bool") << OrderedJsonWriter().add(u"t", true).add(u"f", false).toJson()
                                           << QByteArray("{\"t\":true,\"f\":false}");
        // The largest qint64 lies far above 2^53, so a detour through double would change its last
        // digits.
        QTest::newRow("integers") << OrderedJsonWriter()
                                         .add(u"i", -7)
                                         .add(u"l", std::numeric_limits<qint64>::max())
                                         .add(u"p", quint16(8443))
                                         .toJson()
                                  << QByteArray("{\"i\":-7,\"l\":9223372036854775807,\"p\":8443}");
        // JSON has no NaN, so null stands in for it, and 3.0 loses its empty fraction.
        QTest::newRow("doubles as QJsonDocument writes them")
            << OrderedJsonWriter().add(u"h", 2.5).add(u"w", 3.0).add(u"n", qQNaN()).toJson()
            << QByteArray("{\"h\":2.5,\"w\":3,\"n\":null}");
        QTest::newRow("text kinds and none")
            << OrderedJsonWriter()
                   .add(u"s", u"a"_s)
                   .add(u"v", QStringView(u"b"))
                   .add(u"l", "c"_L1)
                   .add(u"u", u"d")
                   .add(u"o", std::optional<QString>())
                   .addNull(u"x")
                   .toJson()
            << QByteArray("{\"s\":\"a\",\"v\":\"b\",\"l\":\"c\",\"u\":\"d\",\"o\":null,\"x\":null}");
        // Two orders meet in this row: the QJsonObject sorts b, a into a, b, while addRaw takes
        // finished JSON and leaves z before a. The umlaut is expected as its two UTF-8 bytes, not
        // as an escape.
        QTest::newRow("nested values")
            << OrderedJsonWriter()
                   .add(u"a", QJsonArray { 1, u"x\"y"_s, QJsonValue::Null, false })
                   .add(u"o", QJsonObject { { u"b"_s, 1 }, { u"a"_s, u"\u00e4"_s } })
                   .addRaw(u"r", OrderedJsonWriter().add(u"z", 1).add(u"a", 2).toJson())
                   .toJson()
            << QByteArray("{\"a\":[1,\"x\\\"y\",null,false],\"o\":{\"a\":\"\xc3\xa4\",\"b\":1},\"r\":{\"z\":"
                          "1,\"a\":2}}");
        QTest::newRow("escaped keys")
            << OrderedJsonWriter().add(u"\"k\n", 1).toJson() << QByteArray("{\"\\\"k\\n\":1}");
    }
    void writesValues()
    {
        QFETCH(QByteArray, actual);
        QFETCH(QByteArray, expected);
        QCOMPARE(actual, expected);
        // The byte comparison alone would accept a malformed text that was also expected, so the
        // result must parse too.
        QJsonParseError error;
        QJsonDocument::fromJson(actual, &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
    }

    void stringsRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("control characters") << u"\b\f\n\r\t\u0001\u001f\u007f"_s;
        QTest::newRow("quotes and backslashes") << u"\"\\\\\"\\"_s;
        // U+1F399 takes two UTF-16 units in a QString, so the pair must survive encoding as one
        // character.
        QTest::newRow("non-ASCII") << u"B\u00fcro \u4f1a\u8b70 \U0001F399 \u2028\u2029"_s;
    }
    void stringsRoundTrip()
    {
        QFETCH(QString, text);
        const QByteArray json = OrderedJsonWriter().add(u"k", text).toJson();
        QCOMPARE(QJsonDocument::fromJson(json).object().value(u"k"_s).toString(), text);
        // A string must come out the same whether it is encoded directly or as a QJsonValue.
        QCOMPARE(QString::fromUtf8(OrderedJsonWriter::encodeValue(QJsonValue(text))),
            QString::fromUtf8(OrderedJsonWriter::encodeString(text)));
        QCOMPARE(OrderedJsonWriter().add(u"k", text).text(), QString::fromUtf8(json));
    }
};

QTEST_GUILESS_MAIN(TestOrderedJsonWriter)
#include "test_ordered_json_writer.moc"
