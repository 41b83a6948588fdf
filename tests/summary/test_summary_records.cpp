/*
 * Checks how the summary feature's plain records are read from JSON, turned into display text and
 * combined into a view state, without network or widgets. Fixtures are JSON literals that go
 * through the parse and tryFrom functions; the results are compared as whole values where
 * possible. Parsing is lenient about optional fields and list entries, which are dropped or
 * emptied, and strict about the few fields a record cannot do without. The view tests join the
 * threads: a transcript flag, a job picture and an optional result go into SummaryView::from,
 * which decides what each part shows and which actions are open.
 */
#include "l10n/l.h"
#include "summary/insight.h"
#include "summary/model_catalog.h"
#include "summary/model_naming.h"
#include "summary/session_jobs.h"
#include "summary/summary_exception.h"
#include "summary/summary_request.h"
#include "summary/summary_result.h"
#include "summary/summary_run_start.h"
#include "summary/summary_view.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace mebrix::summary;
using mebrix::l10n::L;

// Test columns store their values as QVariant, so addColumn and QFETCH need these types known to
// the meta-type system.
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(SummaryPart)

namespace {

// Aborts on a malformed literal. Otherwise a typo in a fixture could pass for input that the
// parser under test had correctly rejected.
QJsonValue json(const char* text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text), &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad fixture: %s", text);
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

} // namespace

class TestSummaryRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void catalogue()
    {
        // Of the four entries only m1 survives: an empty name, a missing name and a non-object are
        // skipped without failing the catalogue. One model is already a choice, as the device
        // default stands beside it.
        const ModelCatalog oneModel
            = ModelCatalog::parse(json(R"({"models":[{"name":"m1","size":5},{"name":""},{"size":3},7]})"));
        QCOMPARE(oneModel.models.size(), 1);
        QVERIFY(oneModel.reachable);
        QVERIFY(oneModel.hasChoice());

        const ModelCatalog none = ModelCatalog::parse(json(R"({"models":[],"default":"m1","detail":""})"));
        // With no endpoint_reachable field, reachability follows from the list: empty means not
        // reachable. The default name is still kept, while an empty detail counts as absent.
        QVERIFY(!none.reachable);
        QVERIFY(!none.hasChoice());
        QCOMPARE(none.defaultModel, u"m1"_s);
        QCOMPARE(none.detail, std::nullopt);

        // The device's own word about reachability wins over the list.
        const ModelCatalog offline = ModelCatalog::parse(
            json(R"({"models":[{"name":"m1"}],"endpoint_reachable":false,"detail":"Dienst aus"})"));
        QVERIFY(!offline.hasChoice());
        QCOMPARE(offline.detail, u"Dienst aus"_s);

        const ModelCatalog notObject = ModelCatalog::parse(QJsonValue(u"models"_s));
        QVERIFY(notObject.models.isEmpty());
        QVERIFY(!notObject.reachable);
    }

    void modelSize_data()
    {
        QTest::addColumn<QJsonValue>("size");
        QTest::addColumn<std::optional<qint64>>("bytes");
        QTest::addColumn<std::optional<QString>>("shown");
        // The << of a data row needs the exact column type. The lambda's parameters convert plain
        // literals such as 0 or std::nullopt to QJsonValue and std::optional first.
        const auto row = [](const char* name, QJsonValue size, std::optional<qint64> bytes,
                             std::optional<QString> shown) { QTest::newRow(name) << size << bytes << shown; };
        // A size that is not a positive whole number counts as unknown. The number must also be a
        // JSON number, so digits in a string do not count.
        row("zero", 0, std::nullopt, std::nullopt);
        row("negative", -5, std::nullopt, std::nullopt);
        row("fraction", 1.5, std::nullopt, std::nullopt);
        row("text", u"4700000000"_s, std::nullopt, std::nullopt);
        // Units are decimal and KB is the smallest, so one byte is 0.001 KB and rounds to 0.
        row("one byte", 1, 1, u"0 KB"_s);
        row("950 KB", 950000, 950000, u"950 KB"_s);
        row("just under a megabyte", 999499, 999499, u"999 KB"_s);
        // Gigabytes below ten show one decimal, from ten on none: 12.4 becomes 12.
        row("4.7 GB", 4700000000.0, 4700000000LL, u"4.7 GB"_s);
        row("12 GB", 12400000000.0, 12400000000LL, u"12 GB"_s);
        row("10 GB", 1e10, 10000000000LL, u"10 GB"_s);
        // The unit is chosen after rounding. 999999 bytes are 999.999 KB, which would round to
        // "1000 KB", so the value moves up to 1 MB; 999499 above still rounds down to 999 KB.
        row("rounds up into megabytes", 999999, 999999, u"1 MB"_s);
        row("rounds up into gigabytes", 999600000, 999600000, u"1.0 GB"_s);
        // 9.96 GB rounds to 10.0 at one decimal, so it takes the form without decimals instead of
        // showing "10.0 GB".
        row("rounds up to ten gigabytes", 9960000000.0, 9960000000LL, u"10 GB"_s);
        row("320 MB", 320400000, 320400000, u"320 MB"_s);
        row("beyond exact doubles", 1e300, std::nullopt, std::nullopt);
    }
    void modelSize()
    {
        QFETCH(QJsonValue, size);
        QFETCH(std::optional<qint64>, bytes);
        QFETCH(std::optional<QString>, shown);
        // An unusable size costs the model only its size: tryFrom still returns the model in every
        // row.
        const auto model = LlmModel::tryFrom(QJsonObject { { u"name"_s, u"m"_s }, { u"size"_s, size } });
        QVERIFY(model);
        QCOMPARE(model->sizeBytes, bytes);
        QCOMPARE(formatModelSize(model->sizeBytes), shown);
    }

    void modelNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("display");
        QTest::addColumn<std::optional<QString>>("parameters");
        QTest::addColumn<QString>("label");
        const auto row = [](const char* tag, const char* name, const char* display,
                             std::optional<QString> parameters, const char* label) {
            QTest::newRow(tag) << QString::fromUtf8(name) << QString::fromUtf8(display) << parameters
                               << QString::fromUtf8(label);
        };
        // The display name comes from the part before the colon: separators become blanks, a
        // number is split from the word before it and the first letter is raised. The size comes
        // from the part after the colon, and the label joins the two.
        row("tagged", "llama3.1:8b-instruct-q4", "Llama 3.1", u"8B"_s, "Llama 3.1 · 8B");
        row("no colon", "mistral-nemo", "Mistral Nemo", std::nullopt, "Mistral Nemo");
        row("underscores and fraction", " qwen2_5:1.5b ", "Qwen 2 5", u"1.5B"_s, "Qwen 2 5 · 1.5B");
        // The tag is cut at hyphens and searched for a piece made of a number and b or m: "latest"
        // does not fit, "270m" does.
        row("millions, second piece", "phi:latest-270m", "Phi", u"270M"_s, "Phi · 270M");
        row("piece with blanks", "gemma:q4- 2b ", "Gemma", u"2B"_s, "Gemma · 2B");
        row("no size piece", "gemma:instruct-q4", "Gemma", std::nullopt, "Gemma");
        // Only the first letter of a word is changed, so "OSS" does not turn into "Oss".
        row("rest of word kept", "gpt-OSS:20b", "Gpt OSS", u"20B"_s, "Gpt OSS · 20B");
        row("digits only", "123:4b", "123", u"4B"_s, "123 · 4B");
        // Nothing is left of " _-" once the separators go, so the display name falls back to the
        // whole trimmed name. The size is still found and appended.
        row("only separators", " _-:7b", "_-:7b", u"7B"_s, "_-:7b · 7B");
        // The digit here is an Arabic-Indic three. QChar::isDigit would accept it, so this row
        // pins the size to ASCII digits.
        row("non-latin digit", "model:٣b", "Model", std::nullopt, "Model");
    }
    void modelNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, display);
        QFETCH(std::optional<QString>, parameters);
        QFETCH(QString, label);
        QCOMPARE(modelDisplayName(name), display);
        QCOMPARE(modelParameterSize(name), parameters);
        QCOMPARE(modelLabel(name), label);
    }

    void detailLine()
    {
        QCOMPARE(modelDetailLine(u"llama3.1:8b-instruct-q4"_s, 4700000000LL),
            u"llama3.1:8b-instruct-q4 · 4.7 GB"_s);
        // A raw name equal to its label is not repeated.
        QCOMPARE(modelDetailLine(u"Phi"_s, 950000), u"950 KB"_s);
        // With the name left out as a repetition and no size known, there is no line at all rather
        // than an empty one.
        QCOMPARE(modelDetailLine(u"Phi"_s, std::nullopt), std::nullopt);
    }

    void modelItems()
    {
        const ModelCatalog catalog = ModelCatalog::parse(json(
            R"({"models":[{"name":"llama3.1:8b-instruct-q4","size":4700000000},{"name":"Phi"}],"default":"Phi"})"));
        const auto de = summaryModelItems(catalog, L::forLocale(u"de"_s));
        QCOMPARE(de.size(), 3);
        // The first item stands for the device default: it has no value and names the default
        // model in brackets. The models follow in catalogue order.
        QCOMPARE(de[0], (SummaryModelItem { std::nullopt, u"Standard des Geräts (Phi)"_s, std::nullopt }));
        QCOMPARE(de[1],
            (SummaryModelItem {
                u"llama3.1:8b-instruct-q4"_s, u"Llama 3.1 · 8B"_s, u"llama3.1:8b-instruct-q4 · 4.7 GB"_s }));
        // "Phi" equals its own label and has no size, so its detail is absent.
        QCOMPARE(de[2], (SummaryModelItem { u"Phi"_s, u"Phi"_s, std::nullopt }));
        const auto en = summaryModelItems(ModelCatalog {}, L::forLocale(u"en"_s));
        QCOMPARE(en, (QList<SummaryModelItem> { { std::nullopt, u"Device default"_s, std::nullopt } }));

        // Returns the stored name only if the catalogue lists it exactly, case included. Otherwise
        // the result is the empty value of the default item.
        QCOMPARE(summaryModelValueIn(catalog, u"Phi"_s), u"Phi"_s);
        QCOMPARE(summaryModelValueIn(catalog, u"phi"_s), std::nullopt);
        QCOMPARE(summaryModelValueIn(catalog, std::nullopt), std::nullopt);
    }

    void requestBody_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("instructions");
        QTest::addColumn<QStringList>("parts");
        QTest::addColumn<QByteArray>("body");
        // Empty choices are left out of the body instead of being sent as empty strings, and
        // instructions of blanks alone count as empty.
        QTest::newRow("full run, defaults") << QString() << QString() << u"  \n "_s << QStringList()
                                            << QByteArray(R"({"transcript_artifact_id":"a-1"})");
        // Bodies are compared byte for byte, so the key order is part of the check. QJsonObject
        // would sort its keys and put custom_prompt first.
        QTest::newRow("all choices, in order")
            << u"de"_s << u"phi"_s << u"  Kurz halten. "_s << QStringList { u"tasks"_s }
            << QByteArray(
                   R"({"transcript_artifact_id":"a-1","language":"de","model":"phi","custom_prompt":"Kurz halten.","parts":["tasks"]})");
    }
    void requestBody()
    {
        QFETCH(QString, language);
        QFETCH(QString, model);
        QFETCH(QString, instructions);
        QFETCH(QStringList, parts);
        QFETCH(QByteArray, body);
        // The outer parentheses keep the commas inside the braces from being read as further macro
        // arguments.
        QCOMPARE((SummaryRequest { u"a-1"_s, language, model, instructions, parts }.toJson()), body);
    }

    void jobs()
    {
        const auto strict = SummaryJob::tryFrom(json(
            R"({"id":"j1","kind":"tasks","state":"failed","run_id":7,"error_code":"  llm_failed ","attempts":3})"));
        QVERIFY(strict);
        // The numeric run_id is read as an empty string, the error code is trimmed and the unknown
        // attempts field is ignored.
        QCOMPARE(*strict, (SummaryJob { u"j1"_s, u"tasks"_s, QString(), JobState::failed, u"llm_failed"_s }));
        // State names are case-sensitive, id must be a string and kind must be present; a breach
        // of any one rejects the job.
        QVERIFY(!SummaryJob::tryFrom(json(R"({"id":"j1","kind":"tasks","state":"Failed"})")));
        QVERIFY(!SummaryJob::tryFrom(json(R"({"id":1,"kind":"tasks","state":"done"})")));
        QVERIFY(!SummaryJob::tryFrom(json(R"({"id":"j","state":"done"})")));

        // For a part the kind is the key it was listed under, and an id is optional. Only the
        // state is still required, as the last check of this block shows.
        const auto part = SummaryJob::tryFromPart(
            u"summary"_s, json(R"({"state":"running","id":"  ","error_code":" "})"));
        QVERIFY(part);
        QCOMPARE(*part, (SummaryJob { QString(), u"summary"_s, QString(), JobState::running, std::nullopt }));
        QVERIFY(part->isBusy());
        QVERIFY(!SummaryJob::tryFromPart(u"summary"_s, json(R"({"id":"x"})")));

        // Retrying helps unless the same failure is certain.
        QVERIFY(strict->mayRetry());
        for (const char* code : { "llm_output_limit", "transcript_missing", "transcript_empty" }) {
            SummaryJob failed = *strict;
            failed.errorCode = QString::fromLatin1(code);
            QVERIFY2(!failed.mayRetry(), code);
        }
        // A failure without a code may be retried, but a job that has not failed may not.
        QVERIFY((SummaryJob { u"j"_s, u"tasks"_s, {}, JobState::failed, std::nullopt }.mayRetry()));
        QVERIFY(!part->mayRetry());
    }

    void jobPicture()
    {
        // Parts win over jobs.
        const SessionJobs withParts = SessionJobs::parse(json(R"({"run_id":"run-2","state":"running",
            "parts":{"summary":{"state":"done"},"tasks":{"state":"bogus"}},
            "jobs":[{"id":"j9","kind":"tasks","state":"running","run_id":"run-2"}]})"));
        QVERIFY(withParts.known);
        // The tasks part is dropped for its unknown state, yet the job list is not used to fill
        // the gap. So jobOf finds no tasks job although j9 is running, and the picture is not busy
        // although its own state says so.
        QCOMPARE(withParts.parts.size(), 1);
        QCOMPARE(withParts.jobOf(u"tasks"_s), std::nullopt);
        QVERIFY(!withParts.isBusy());
        QVERIFY(withParts.hasDetail());

        // Without parts only jobs of the current run count.
        const SessionJobs withJobs = SessionJobs::parse(json(R"({"run_id":"run-2","session_id":"m",
            "jobs":[{"id":"old","kind":"tasks","state":"failed","run_id":"run-1"},
                    {"id":"new","kind":"tasks","state":"done","run_id":"run-2"}]})"));
        QCOMPARE(withJobs.runId, u"run-2"_s);
        // The job of run-1 is filtered out, so its failure cannot hide the finished job of run-2.
        QCOMPARE(withJobs.current().size(), 1);
        QCOMPARE(withJobs.jobOf(u"tasks"_s)->id, u"new"_s);
        QCOMPARE(withJobs.jobOf(u"summary"_s), std::nullopt);

        const SessionJobs noRun = SessionJobs::parse(
            json(R"({"run_id":"  ","jobs":[{"id":"a","kind":"summary","state":"queued","run_id":"r"}]})"));
        // A blank run id counts as none. With no run to compare against, jobs are not filtered,
        // and the queued one makes the picture busy.
        QCOMPARE(noRun.runId, std::nullopt);
        QCOMPARE(noRun.current().size(), 1);
        QVERIFY(noRun.isBusy());

        // Without detail the picture's own state decides; absent is not busy.
        QVERIFY(SessionJobs::parse(json(R"({"state":"queued"})")).isBusy());
        QVERIFY(!SessionJobs::parse(json(R"({"state":"paused"})")).isBusy());
        // An answer of the wrong shape still counts as known but empty, in contrast to unknown(),
        // which stands for having no picture.
        const SessionJobs notObject = SessionJobs::parse(QJsonValue(3));
        QVERIFY(notObject.known);
        QVERIFY(!notObject.hasDetail());
        QVERIFY(!SessionJobs::unknown().known);
    }

    void runStartAndResult()
    {
        QVERIFY(!SummaryRunStart::tryFrom(json(R"({"jobs":[]})")));
        const auto start = SummaryRunStart::tryFrom(
            json(R"({"run_id":"r1","model":"m","jobs":[{"id":"a","kind":"summary","state":"queued"},{}]})"));
        QVERIFY(start);
        // The empty job object is skipped; only a missing run_id rejects the whole start.
        QCOMPARE(start->jobs.size(), 1);

        QVERIFY(!SummaryResult::tryFrom(json(R"({"summary":"x"})")));
        const auto result = SummaryResult::tryFrom(json(R"({"run_id":"r1","summary":"  Kurz.  ","stale":1,
            "decisions":[{"id":"d1","text":" Ja ","citations":[2,3.9,"4",-1]},{"id":"d2","text":"  "},{"text":"x"}],
            "tasks":{"id":"t"}})"));
        QVERIFY(result);
        QCOMPARE(result->summary, u"Kurz."_s);
        // The number 1 is not accepted as true: stale needs a JSON boolean.
        QVERIFY(!result->stale);
        QVERIFY(result->hasSummary());
        // d2 has only blanks as text and the third entry has no id, so both are dropped.
        QCOMPARE(result->decisions.size(), 1);
        // Citations keep numbers and cut fractions, so 3.9 becomes 3. The string "4" is skipped,
        // and -1 passes without a range check.
        QCOMPARE(result->decisions[0], (Insight { u"Ja"_s, { 2, 3, -1 }, QString(), QString() }));
        // An object where a list is expected gives an empty list, not a failed result.
        QVERIFY(result->tasks.isEmpty());

        const auto task = Insight::tryFrom(
            json(R"({"id":"t1","text":"Angebot","citations":"1","assignee":" Anna ","due":5})"));
        QCOMPARE(*task, (Insight { u"Angebot"_s, {}, u"Anna"_s, QString() }));
        QVERIFY(SummaryResult::tryFrom(json(R"({"run_id":"r","stale":true})"))->stale);
    }

    void view_data()
    {
        QTest::addColumn<bool>("hasTranscript");
        QTest::addColumn<QString>("picture"); // "unknown" or the jobs JSON
        QTest::addColumn<QString>("result"); // "" for none
        QTest::addColumn<SummaryPart>("summary");
        QTest::addColumn<SummaryPart>("decisions");
        QTest::addColumn<SummaryPart>("tasks");
        QTest::addColumn<QString>(
            "flags"); // the set flags by letter: K nothing-known, W both working,
                      // I no-insights, Y nothing-yet, S may-summarise, R may-rerun, B busy
        const QString full = uR"({"run_id":"r","summary":"Text","decisions":[{"id":"d","text":"D"}],
            "tasks":[{"id":"t","text":"T"}]})"_s;
        const QString bare = uR"({"run_id":"r","summary":"Text"})"_s;
        using P = SummaryPart;
        QTest::newRow("nothing known")
            << true << u"unknown"_s << QString() << P::hidden << P::hidden << P::hidden << u"K"_s;
        QTest::newRow("known, nothing yet")
            << true << u"{}"_s << QString() << P::hidden << P::hidden << P::hidden << u"YS"_s;
        // Differs from the row above only in the missing transcript, which takes away S and leaves
        // Y.
        QTest::newRow("no transcript: nothing to summarise")
            << false << u"{}"_s << QString() << P::hidden << P::hidden << P::hidden << u"Y"_s;
        QTest::newRow("result without picture")
            << true << u"unknown"_s << full << P::content << P::content << P::content << u"R"_s;
        QTest::newRow("result without insights")
            << true << u"{}"_s << bare << P::content << P::hidden << P::hidden << u"IR"_s;
        // With no parts or jobs to tell which part is running, all three show as working. Being
        // busy also rules out S and Y.
        QTest::newRow("busy without detail: every part works")
            << true << uR"({"state":"running"})"_s << QString() << P::working << P::working << P::working
            << u"WB"_s;
        // The queued state covers the old tasks while the other parts keep their content. W is not
        // set, as it needs decisions and tasks both working.
        QTest::newRow("rerun of tasks over a result")
            << true << uR"({"parts":{"summary":{"state":"done"},"tasks":{"state":"queued"}}})"_s << full
            << P::content << P::content << P::working << u"RB"_s;
        // The summary is reported done but there is no result to show, so it stays hidden. The
        // visible failure of the decisions is enough to clear Y, while S stays open.
        QTest::newRow("failed part beats old content, blocks nothing-yet")
            << true << uR"({"parts":{"summary":{"state":"done"},"decisions":{"state":"failed"}}})"_s
            << QString() << P::hidden << P::failed << P::hidden << u"S"_s;
        QTest::newRow("failed job of an old run is ignored")
            << true
            << uR"({"run_id":"r2","jobs":[{"id":"1","kind":"tasks","state":"failed","run_id":"r1"}]})"_s
            << QString() << P::hidden << P::hidden << P::hidden << u"YS"_s;
    }
    void view()
    {
        QFETCH(bool, hasTranscript);
        QFETCH(QString, picture);
        QFETCH(QString, result);
        QFETCH(SummaryPart, summary);
        QFETCH(SummaryPart, decisions);
        QFETCH(SummaryPart, tasks);
        QFETCH(QString, flags);
        const SessionJobs jobs = picture == u"unknown"_s
            ? SessionJobs::unknown()
            : SessionJobs::parse(QJsonDocument::fromJson(picture.toUtf8()).object());
        const auto loaded = result.isEmpty()
            ? std::nullopt
            : SummaryResult::tryFrom(QJsonDocument::fromJson(result.toUtf8()).object());
        // Catches a result fixture that tryFrom rejects; it would otherwise run silently as a row
        // without a result.
        QCOMPARE(result.isEmpty(), !loaded.has_value());
        const SummaryView view = SummaryView::from(hasTranscript, jobs, loaded);
        QCOMPARE(view.summary, summary);
        QCOMPARE(view.decisions, decisions);
        QCOMPARE(view.tasks, tasks);
        QString set;
        // The order here must match the letter order in the rows' flags column, since the two are
        // compared as strings. A flag set unexpectedly fails the row just as a missing one does.
        const std::pair<bool, QChar> letters[] = { { view.nothingKnown, u'K' },
            { view.decisionsAndTasksWorking, u'W' }, { view.noInsights, u'I' }, { view.nothingYet, u'Y' },
            { view.maySummarise, u'S' }, { view.mayRerun, u'R' }, { view.busy, u'B' } };
        for (const auto& [on, letter] : letters) {
            if (on)
                set.append(letter);
        }
        QCOMPARE(set, flags);
    }

    void exceptionTexts()
    {
        // The message carries the HTTP status: a reply can succeed with 200 and still lack its
        // result. A run start without an id is reported with 202 instead.
        QCOMPARE(SummaryServerException::noResult().message(),
            u"Unerwartete Antwort der Appliance (HTTP 200): Antwort ohne Ergebnis."_s);
        QCOMPARE(SummaryServerException::noRunId().statusCode(), 202);
        // toString() adds advice to the message passed in, here to pick another model or the
        // default.
        QCOMPARE(SummaryUnknownModelException(u"Modell fehlt."_s).toString(),
            u"Modell fehlt. Ein anderes Modell waehlen oder den Standard nehmen."_s);
        QCOMPARE(SummaryNotReadyException().toString(),
            u"Zu diesem Meeting gibt es noch keine Zusammenfassung."_s);
    }
};

// Runs on a QCoreApplication, which is enough because nothing here creates a widget, so no display
// platform is needed.
QTEST_GUILESS_MAIN(TestSummaryRecords)
#include "test_summary_records.moc"
