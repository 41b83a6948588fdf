/*
 * Pins the values of the light and dark theme and what is derived from them. Colours, elevation
 * and typography are compared with literal numbers, so a deliberate design change has to be made
 * here as well. The palette and the style sheet are instead compared with the theme they were
 * built from, which checks that each role lands in the right place whatever its value is.
 */
#include "theme/mebrix_app_theme.h"
#include "theme/mebrix_typography.h"
#include "theme/theme_palette.h"
#include "theme/theme_style_sheet.h"

#include <QTest>

using namespace mebrix::theme;
using namespace Qt::StringLiterals;

class TestThemeTokens : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void colours_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QColor>("actual");
        QTest::addColumn<QString>("expected");
        const MebrixColors light = MebrixAppTheme::light().colors;
        const MebrixColors dark = MebrixAppTheme::dark().colors;
        // Pairs role i with text i, so the expected colours must be listed in exactly the order of
        // the roles, one for each; a shorter list would be read past its end.
        const auto rows = [](bool isDark, const MebrixColors& c, const QStringList& hex) {
            const QList<std::pair<const char*, QColor>> roles { { "accent", c.accent },
                { "onAccent", c.onAccent }, { "background", c.background },
                { "surfaceRaised", c.surfaceRaised }, { "text", c.text }, { "textMuted", c.textMuted },
                { "border", c.border }, { "success", c.success }, { "warning", c.warning },
                { "error", c.error }, { "onError", c.onError }, { "info", c.info } };
            for (int i = 0; i < roles.size(); ++i)
                QTest::addRow("%s %s", isDark ? "dark" : "light", roles[i].first)
                    << isDark << QString::fromLatin1(roles[i].first) << roles[i].second << hex[i];
        };
        rows(false, light,
            { u"#ff1e7a6b"_s, u"#ffffffff"_s, u"#fffafcfb"_s, u"#ffeff4f1"_s, u"#ff0b1613"_s, u"#ff566b62"_s,
                u"#ffdae5df"_s, u"#ff1e7a5b"_s, u"#ff8a5a0a"_s, u"#ffa3261e"_s, u"#ffffffff"_s,
                u"#ff2e6da4"_s });
        // 20 % of 255 rounds to 51 (0x33).
        rows(true, dark,
            { u"#ff8fd6ae"_s, u"#ff0a100e"_s, u"#ff0a100e"_s, u"#ff142320"_s, u"#ffffffff"_s, u"#ff9cbcad"_s,
                u"#338fd6ae"_s, u"#ff8fd6ae"_s, u"#ffdca94a"_s, u"#ffe97a72"_s, u"#ff260c0a"_s,
                u"#ff7fb2e5"_s });
    }

    void colours()
    {
        QFETCH(QColor, actual);
        QFETCH(QString, expected);
        // HexArgb writes the alpha first, as in #338fd6ae. The default name format leaves alpha
        // out, and the translucent dark border would then look the same as the opaque accent.
        QCOMPARE(actual.name(QColor::HexArgb), expected);
    }

    void darkFlagAndElevation()
    {
        const MebrixTheme light = MebrixAppTheme::light();
        const MebrixTheme dark = MebrixAppTheme::dark();
        QVERIFY(!light.dark);
        QVERIFY(dark.dark);
        QCOMPARE(MebrixAppTheme::forBrightness(true), dark);
        // Light: the text colour at 6 %; dark: black at 6 %.
        QCOMPARE(light.elevation1().color.rgb(), light.colors.text.rgb());
        // rgb() reports the colour as opaque, so this compares only red, green and blue; the
        // transparency needs its own check.
        QCOMPARE(dark.elevation1().color.rgb(), QColor(Qt::black).rgb());
        // 6 % of 255 is 15.3, which ends up as 15.
        QCOMPARE(dark.elevation1().color.alpha(), 15);
        QCOMPARE(light.elevation1().offset, QPointF(0, 2));
        QCOMPARE(light.elevation1().blurRadius, 8.0);
        // A default-constructed theme is what screens see without a root: light, not dark.
        QCOMPARE(MebrixTheme {}, light);
    }

    void typography_data()
    {
        QTest::addColumn<TextStyle>("style");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("weight");
        QTest::addColumn<qreal>("spacing");
        QTest::addColumn<qreal>("lineHeight");
        QTest::addColumn<bool>("muted");
        QTest::newRow("display small") << TextStyle::DisplaySmall << 34 << 600 << 0.0 << 1.2 << false;
        QTest::newRow("title large") << TextStyle::TitleLarge << 22 << 600 << 0.0 << 1.3 << false;
        // A spacing of -1 is no real value: it marks a style that sets no letter spacing at all,
        // as opposed to 0, which is set explicitly.
        QTest::newRow("title medium") << TextStyle::TitleMedium << 16 << 600 << -1.0 << 1.4 << false;
        QTest::newRow("body medium") << TextStyle::BodyMedium << 15 << 400 << 0.1 << 1.5 << false;
        QTest::newRow("body small") << TextStyle::BodySmall << 13 << 400 << 0.15 << 1.4 << true;
        QTest::newRow("label large") << TextStyle::LabelLarge << 15 << 600 << 0.2 << 1.2 << false;
    }

    void typography()
    {
        QFETCH(TextStyle, style);
        QFETCH(int, size);
        QFETCH(int, weight);
        QFETCH(qreal, spacing);
        QFETCH(qreal, lineHeight);
        QFETCH(bool, muted);
        const QFont font = MebrixTypography::font(style);
        QCOMPARE(font.families().value(0), u"Montserrat"_s);
        // The order matters, since Qt tries the families one after another when the first is not
        // installed.
        QCOMPARE(font.families().mid(1),
            QStringList({ u"Segoe UI"_s, u"Roboto"_s, u"Helvetica Neue"_s, u"Arial"_s }));
        QCOMPARE(font.pixelSize(), size);
        QCOMPARE(font.weight(), QFont::Weight(weight));
        // Separates an unset spacing from a set one. Both may read 0 on the font, so the optional
        // in the metrics is what tells them apart.
        if (spacing < 0) {
            QVERIFY(!MebrixTypography::metrics(style).letterSpacing);
            QCOMPARE(font.letterSpacing(), 0.0);
        } else {
            QCOMPARE(font.letterSpacingType(), QFont::AbsoluteSpacing);
            // The metrics hold the exact number, while the font rounds it: 0.1 px is 6.4 steps of
            // 1/64, stored as 6 steps or 0.09375, hence the tolerance below.
            QCOMPARE(*MebrixTypography::metrics(style).letterSpacing, spacing);
            // The font keeps spacing in 1/64 px.
            QVERIFY(qAbs(font.letterSpacing() - spacing) <= 1.0 / 64);
        }
        QCOMPARE(MebrixTypography::metrics(style).lineHeight, lineHeight);
        // Text and muted text differ in this set (#ffffff and #9cbcad), so a style that picks the
        // wrong one is noticed.
        const MebrixColors c = MebrixColors::dark();
        QCOMPARE(MebrixTypography::color(style, c), muted ? c.textMuted : c.text);
    }

    void paletteFollowsColourScheme_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void paletteFollowsColourScheme()
    {
        QFETCH(bool, dark);
        const MebrixTheme theme = MebrixAppTheme::forBrightness(dark);
        const QPalette p = toPalette(theme);
        QCOMPARE(p.color(QPalette::Window), theme.colors.background);
        QCOMPARE(p.color(QPalette::WindowText), theme.colors.text);
        QCOMPARE(p.color(QPalette::Highlight), theme.colors.accent);
        QCOMPARE(p.color(QPalette::HighlightedText), theme.colors.onAccent);
        QCOMPARE(p.color(QPalette::PlaceholderText), theme.colors.textMuted);
        // A window that loses focus must keep its background, so the inactive group is looked up
        // explicitly; the calls above read the current group.
        QCOMPARE(p.color(QPalette::Inactive, QPalette::Window), theme.colors.background);
        // Disabled text stays readable but visibly weaker than muted text.
        QVERIFY(p.color(QPalette::Disabled, QPalette::Text) != theme.colors.text);
        // Has to be opaque in both themes, even though the dark border colour has an alpha of only
        // 51.
        QCOMPARE(p.color(QPalette::Mid).alpha(), 255);
    }

    // Qt Test finds the rows by the function's name plus _data, so this forwards to the table with
    // the same light and dark rows.
    void styleSheetIsFilledIn_data() { paletteFollowsColourScheme_data(); }

    void styleSheetIsFilledIn()
    {
        QFETCH(bool, dark);
        const MebrixTheme theme = MebrixAppTheme::forBrightness(dark);
        const QString sheet = styleSheet(theme);
        QVERIFY2(!sheet.contains(u'@'), "a colour placeholder was left in the style sheet");
        // Equal counts catch a rule that was cut off or left unclosed, though not braces in the
        // wrong order.
        QCOMPARE(sheet.count(u'{'), sheet.count(u'}'));
        // Matches the generated text literally, including spaces and the order of the two
        // properties, so reformatting that rule in the sheet means changing this string too.
        QVERIFY(sheet.contains(u"QPushButton[variant=\"primary\"] { color: "_s
            + cssColor(theme.colors.onAccent) + u"; background-color: "_s + cssColor(theme.colors.accent)));
        // Alpha is written on the 0 to 255 scale like the other channels: 51 stays 51 and does not
        // become 0.2.
        QCOMPARE(cssColor(QColor(0x8F, 0xD6, 0xAE, 51)), u"rgba(143, 214, 174, 51)"_s);
    }
};

// Fonts need a GUI application object, so the guiless main would not do here.
QTEST_MAIN(TestThemeTokens)
#include "test_theme_tokens.moc"
