/*
 * Builds the PDF in two passes. MeetingPdf first walks through title, summary and transcript and
 * lets PdfLayout turn them into text and rectangle operations, one list per page; then
 * buildMeetingPdf paints each list and adds header and footer, which can name the page total by
 * then. PdfLayout keeps a cursor that moves down the page and opens a new page when a line does
 * not fit. The layout measures with the same writer that is painted on, so the writer has to be
 * configured before the layout runs.
 */
#include "export/meeting_pdf.h"

#include "export/export_exception.h"
#include "export/export_text.h"
#include "export/pdf_fonts.h"
#include "l10n/l.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>
#include <variant>

using namespace Qt::StringLiterals;

namespace mebrix::exports {

namespace {

// Geometry in points (the writer runs at 72 dpi, so one device unit is one point).
constexpr qreal kPageWidth = 595.28;
constexpr qreal kPageHeight = 841.89;
constexpr qreal kMarginLeft = 48;
constexpr qreal kMarginTop = 48;
constexpr qreal kMarginRight = 48;
constexpr qreal kMarginBottom = 40;
// 595.28 - 48 - 48 = 499.28 points.
constexpr qreal kContentWidth = kPageWidth - kMarginLeft - kMarginRight;
constexpr qreal kLineSpacing = 2.5;

const QColor kText(0x15, 0x20, 0x1C);
const QColor kAccent(0x1E, 0x7A, 0x6B);
const QColor kMuted(0x5C, 0x6B, 0x65);
const QColor kRule(0xD8, 0xE2, 0xDD);

// The point is the left end of the baseline, as QPainter::drawText takes it, and not the top of
// the line.
struct TextOp {
    QPointF baseline;
    QFont font;
    QColor color;
    QString text;
};

struct RectOp {
    QRectF rect;
    QColor color;
};

using DrawOp = std::variant<TextOp, RectOp>;

// One wrapped line with its own metrics. height leaves out kLineSpacing, which the placing code
// adds.
struct Line {
    QString text;
    qreal ascent = 0;
    qreal descent = 0;
    qreal height() const { return ascent + descent; }
};

struct Style {
    QFont font;
    QColor color;
};

// Lays the document out into pages of drawing operations first, so the footer knows the count.
class PdfLayout {
public:
    PdfLayout(const PdfFonts& fonts, const QPaintDevice* device)
        : m_fonts(fonts)
        , m_device(device)
    {
        // From here on m_pages holds at least one page, which put relies on when it appends to the
        // last one.
        newPage();
    }

    QList<Line> wrap(const QString& text, const QFont& font, qreal width) const
    {
        // Passing the device makes the line breaks match the PDF's font metrics rather than the
        // screen's.
        QTextLayout layout(text, font, m_device);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        QList<Line> lines;
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            QString piece = text.mid(line.textStart(), line.textLength());
            while (!piece.isEmpty() && piece.back().isSpace())
                piece.chop(1);
            lines.append({ piece, line.ascent(), line.descent() });
        }
        layout.endLayout();
        // The result holds at least one line even for empty text, so callers may use first() and
        // an empty cell still has a height.
        if (lines.isEmpty()) {
            const QFontMetricsF metrics(font, m_device);
            lines.append({ QString(), metrics.ascent(), metrics.descent() });
        }
        return lines;
    }

    // Vertical space; swallowed at the top of a page, where it would only push the content down.
    void space(qreal points)
    {
        if (!m_atPageTop)
            m_y += points;
    }

    // Starts a new page unless `height` still fits on this one.
    void ensure(qreal height)
    {
        // At the top of a page a further one gains nothing: a block taller than the page would
        // just leave an empty page behind.
        if (!m_atPageTop && m_y + height > contentBottom())
            newPage();
    }

    // One block of wrapped text at `x` with `width`; lines may continue on the next page.
    void text(const QString& text, const Style& style, qreal x, qreal width)
    {
        for (const Line& line : wrap(text, style.font, width))
            placeLine(line, style, x);
    }

    void placeLine(const Line& line, const Style& style, qreal x)
    {
        // The spacing after the line may reach past the bottom, so only the line's own height is
        // tested.
        ensure(line.height());
        put(TextOp { { x, m_y + line.ascent }, style.font, style.color, line.text });
        m_y += line.height() + kLineSpacing;
        m_atPageTop = false;
    }

    // A short block (a transcript row, a bullet item) moves to the next page as a whole rather
    // than leaving a line behind; a long one flows line by line.
    void keepTogether(qreal height, qreal firstLine)
    {
        // The limit is a quarter of the text area, (789.89 - 48 - footer height) / 4, so a little
        // under 185.5 points. A taller block just needs room for its first line, and placeLine
        // breaks pages inside it.
        ensure(height <= (contentBottom() - kMarginTop) / 4 ? height : firstLine);
    }

    // Neither moves the cursor nor checks the room left; the caller reserves space first.
    void rect(const QRectF& rect, const QColor& color) { put(RectOp { rect, color }); }

    void advance(qreal points)
    {
        // Accepts negative values, which callers use to take back the spacing that placeLine left
        // after the last line. It does not break the page; the next ensure does that.
        m_y += points;
        m_atPageTop = false;
    }

    qreal y() const { return m_y; }
    qreal contentBottom() const { return kPageHeight - kMarginBottom - footerHeight() - 12; }
    qreal footerHeight() const
    {
        const QFontMetricsF strong(m_fonts.strong(8), m_device);
        const QFontMetricsF regular(m_fonts.regular(8), m_device);
        // Has to use the fonts and sizes that drawFooter uses, or the content could run into the
        // footer.
        return std::max(strong.ascent() + strong.descent(), regular.ascent() + regular.descent());
    }

    void put(DrawOp op) { m_pages.last().append(std::move(op)); }

    void newPage()
    {
        m_pages.append(QList<DrawOp>());
        // The first page starts at 48; later ones leave room for the header that drawHeader paints
        // there.
        m_y = kMarginTop;
        if (m_pages.size() > 1)
            m_y += headerHeight();
        m_atPageTop = true;
    }

    qreal headerHeight() const
    {
        const QFontMetricsF metrics(m_fonts.regular(8.5), m_device);
        // Mirrors drawHeader: the text, 6 points, the 0.5 rule, and then 14 points of air before
        // the content.
        return metrics.ascent() + metrics.descent() + 6 + 0.5 + 14;
    }

    const QList<QList<DrawOp>>& pages() const { return m_pages; }

private:
    const PdfFonts& m_fonts;
    const QPaintDevice* m_device;
    QList<QList<DrawOp>> m_pages;
    qreal m_y = kMarginTop;
    // True until something moves the cursor on this page. While it is set, space and ensure do
    // nothing.
    bool m_atPageTop = true;
};

// The height of lines stacked with the base line spacing between them.
qreal blockHeight(const QList<Line>& lines)
{
    qreal height = 0;
    for (const Line& line : lines)
        height += line.height() + kLineSpacing;
    // Three lines of 12 points give 3 * 14.5 - 2.5 = 41.
    return lines.isEmpty() ? 0 : height - kLineSpacing;
}

// Turns the meeting data into calls on one PdfLayout. It keeps references to data, texts and
// fonts, so these have to outlive it. build is meant to run once: a second call would append the
// document again.
class MeetingPdf {
public:
    MeetingPdf(const MeetingExportData& data, const l10n::L& texts, const PdfFonts& fonts,
        const QPaintDevice* device)
        : m_data(data)
        , m_l(texts)
        , m_texts(ExportTexts::of(texts))
        , m_fonts(fonts)
        , m_layout(fonts, device)
        , m_body { fonts.regular(10.5), kText }
    {
    }

    void build()
    {
        titleBlock();
        if (m_data.choice.summary)
            summarySection();
        if (m_data.choice.transcript)
            transcriptSection();
    }

    const PdfLayout& layout() const { return m_layout; }

private:
    void titleBlock()
    {
        m_layout.text(m_data.meeting.title, { m_fonts.strong(20), kText }, kMarginLeft, kContentWidth);
        // The line spacing after the last title line is not part of the gap below it.
        m_layout.advance(10 - kLineSpacing);
        m_layout.rect(QRectF(kMarginLeft, m_layout.y(), 56, 2), kAccent);
        m_layout.advance(2 + 14);
        metaRow(m_texts.date, formatExportDate(m_data.meeting.createdAt));
        if (m_data.projectName && !m_data.projectName->trimmed().isEmpty())
            metaRow(m_texts.project, m_data.projectName->trimmed());
        if (m_data.ownerName && !m_data.ownerName->trimmed().isEmpty())
            metaRow(m_texts.organizer, m_data.ownerName->trimmed());
        // With the 3 points after the last row and the 18 a heading adds, the first section on
        // this page starts 43 points below the rows.
        m_layout.advance(22);
    }

    // Label and value side by side; the value wraps within its column.
    void metaRow(const QString& label, const QString& value)
    {
        constexpr qreal labelWidth = 92;
        twoColumnRow(
            label, { m_fonts.regular(9.5), kMuted }, labelWidth, value, { m_fonts.regular(9.5), kText });
        m_layout.advance(3);
    }

    // A row whose left cell is one line and whose right cell wraps; both share the first baseline.
    void twoColumnRow(const QString& left, const Style& leftStyle, qreal leftWidth, const QString& right,
        const Style& rightStyle)
    {
        const qreal rightX = kMarginLeft + leftWidth;
        const QList<Line> lines = m_layout.wrap(right, rightStyle.font, kContentWidth - leftWidth);
        // Only the first line of the left cell is drawn below, so its text has to fit leftWidth.
        const QList<Line> leftLines = m_layout.wrap(left, leftStyle.font, leftWidth);
        const Line& first = lines.first();
        // The larger ascent sets the baseline for both cells: with ascents of 8 and 10 both texts
        // sit at y + 10.
        const qreal ascent = std::max(first.ascent, leftLines.first().ascent);
        const qreal descent = std::max(first.descent, leftLines.first().descent);
        const qreal rest = lines.size() > 1 ? kLineSpacing + blockHeight(lines.mid(1)) : 0;
        // Comes before the baseline is read, because put does not break pages and a new page
        // changes y.
        m_layout.keepTogether(ascent + descent + rest, ascent + descent);
        const qreal baseline = m_layout.y() + ascent;
        // A transcript row without a time mark leaves this column empty, and its text stays
        // aligned with the other rows.
        if (!left.isEmpty())
            m_layout.put(TextOp {
                { kMarginLeft, baseline }, leftStyle.font, leftStyle.color, leftLines.first().text });
        m_layout.put(TextOp { { rightX, baseline }, rightStyle.font, rightStyle.color, first.text });
        m_layout.advance(ascent + descent + kLineSpacing);
        for (qsizetype i = 1; i < lines.size(); ++i)
            m_layout.placeLine(lines.at(i), rightStyle, rightX);
        // The spacing after the last line belongs to the row gap the caller adds.
        m_layout.advance(-kLineSpacing);
    }

    // A heading never stays alone at the bottom of a page: it moves on with its first line.
    void heading(const QString& text)
    {
        // If ensure opens a new page below, this space is lost with the old cursor position and
        // the heading starts right at the top.
        m_layout.space(18);
        const QFont font = m_fonts.strong(13);
        const QList<Line> lines = m_layout.wrap(text, font, kContentWidth);
        // The "X" just supplies the height of a body line. With a heading line of 16 points and a
        // body line of 13, 8 + 13 + 18.5 - 2.5 = 37 points are reserved: heading, gap and first
        // line.
        qreal needed = 8 + m_layout.wrap(u"X"_s, m_body.font, kContentWidth).first().height();
        for (const Line& line : lines)
            needed += line.height() + kLineSpacing;
        m_layout.ensure(needed - kLineSpacing);
        for (const Line& line : lines)
            m_layout.placeLine(line, { font, kAccent }, kMarginLeft);
        m_layout.advance(8 - kLineSpacing);
    }

    void nothingYet()
    {
        m_layout.text(m_texts.nothingYet, { m_fonts.regular(10), kMuted }, kMarginLeft, kContentWidth);
        m_layout.advance(-kLineSpacing);
    }

    void summarySection()
    {
        // The placeholder is for a summary that is absent; one that is present but empty draws
        // nothing, as in the Markdown.
        if (!m_data.summary) {
            heading(m_texts.summary);
            nothingYet();
            return;
        }
        const summary::SummaryResult& result = *m_data.summary;
        const QStringList paragraphs = summaryParagraphs(result.summary);
        if (!paragraphs.isEmpty()) {
            heading(m_texts.summary);
            for (const QString& paragraph : paragraphs) {
                m_layout.text(paragraph, m_body, kMarginLeft, kContentWidth);
                m_layout.advance(6 - kLineSpacing);
            }
        }
        if (!result.decisions.isEmpty()) {
            heading(m_texts.decisions);
            for (const summary::Insight& decision : result.decisions)
                bullet(decision.text, {});
        }
        if (!result.tasks.isEmpty()) {
            heading(m_texts.tasks);
            for (const summary::Insight& task : result.tasks)
                bullet(task.text, taskNote(task, m_l, u"   "_s));
        }
    }

    void bullet(const QString& text, const QString& note)
    {
        constexpr qreal dotLeft = 2;
        constexpr qreal dotTop = 5;
        constexpr qreal dotSize = 3;
        // 2 + 3 + 8 = 13, so text and note both start 13 points in and wrap at 486.28.
        constexpr qreal textIndent = dotLeft + dotSize + 8;
        const qreal x = kMarginLeft + textIndent;
        const qreal width = kContentWidth - textIndent;
        const QList<Line> lines = m_layout.wrap(text, m_body.font, width);
        const QList<Line> noteLines
            = note.isEmpty() ? QList<Line>() : m_layout.wrap(note, m_fonts.regular(8.5), width);
        const qreal noteHeight = noteLines.isEmpty() ? 0 : kLineSpacing + blockHeight(noteLines);
        // Has to come before the dot: it makes sure the first line fits here, so placeLine does
        // not move that line to another page than its dot.
        m_layout.keepTogether(blockHeight(lines) + noteHeight, lines.first().height());
        m_layout.rect(QRectF(kMarginLeft + dotLeft, m_layout.y() + dotTop, dotSize, dotSize), kAccent);
        for (const Line& line : lines)
            m_layout.placeLine(line, m_body, x);
        for (const Line& line : noteLines)
            m_layout.placeLine(line, { m_fonts.regular(8.5), kMuted }, x);
        m_layout.advance(6 - kLineSpacing);
    }

    void transcriptSection()
    {
        heading(m_texts.transcript);
        if (m_data.transcript.isEmpty()) {
            nothingYet();
            return;
        }
        const Style mark { m_fonts.mono(8.5), kMuted };
        for (const meetings::TranscriptFragment& fragment : m_data.transcript) {
            twoColumnRow(formatExportTime(fragment.offsetSeconds), mark, 46, fragment.text, m_body);
            m_layout.advance(4);
        }
    }

    const MeetingExportData& m_data;
    const l10n::L& m_l;
    ExportTexts m_texts;
    const PdfFonts& m_fonts;
    PdfLayout m_layout;
    Style m_body;
};

void drawText(QPainter& painter, const TextOp& op)
{
    painter.setFont(op.font);
    painter.setPen(op.color);
    painter.drawText(op.baseline, op.text);
}

void drawHeader(QPainter& painter, const PdfFonts& fonts, const QString& title)
{
    const QFont font = fonts.regular(8.5);
    const QFontMetricsF metrics(font, painter.device());
    // Line breaks in the title are flattened, and a title wider than the content ends in an
    // ellipsis.
    const QString clipped = metrics.elidedText(title.simplified(), Qt::ElideRight, kContentWidth);
    drawText(painter, { { kMarginLeft, kMarginTop + metrics.ascent() }, font, kMuted, clipped });
    const qreal ruleY = kMarginTop + metrics.ascent() + metrics.descent() + 6;
    painter.fillRect(QRectF(kMarginLeft, ruleY, kContentWidth, 0.5), kRule);
}

void drawFooter(QPainter& painter, const PdfFonts& fonts, const QString& pageText)
{
    const QFont brand = fonts.strong(8);
    const QFont regular = fonts.regular(8);
    const QFontMetricsF brandMetrics(brand, painter.device());
    const QFontMetricsF regularMetrics(regular, painter.device());
    // The larger descent of the two fonts decides, so both can share a baseline without reaching
    // into the bottom margin.
    const qreal descent = std::max(brandMetrics.descent(), regularMetrics.descent());
    const qreal baseline = kPageHeight - kMarginBottom - descent;
    drawText(painter, { { kMarginLeft, baseline }, brand, kAccent, u"Mebrix"_s });
    const qreal width = regularMetrics.horizontalAdvance(pageText);
    drawText(painter, { { kPageWidth - kMarginRight - width, baseline }, regular, kMuted, pageText });
}

} // namespace

QByteArray buildMeetingPdf(const MeetingExportData& data, const l10n::L& texts)
{
    const PdfFonts& fonts = PdfFonts::shared();

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    // No page margins here, because the layout's coordinates start at the paper's edge and include
    // the margins.
    writer.setPageLayout(QPageLayout(
        QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
    writer.setTitle(data.meeting.title);
    writer.setCreator(u"Mebrix"_s);

    MeetingPdf document(data, texts, fonts, &writer);
    document.build();
    const QList<QList<DrawOp>>& pages = document.layout().pages();

    QPainter painter;
    if (!painter.begin(&writer))
        throw ExportException(u"Der PDF-Schreiber ließ sich nicht öffnen."_s);
    painter.setRenderHint(QPainter::Antialiasing);
    const int pageCount = int(pages.size());
    for (int index = 0; index < pageCount; ++index) {
        // begin has opened the first page already, so newPage is called from the second one on.
        if (index > 0 && !writer.newPage())
            throw ExportException(u"Der PDF-Schreiber konnte keine neue Seite anlegen."_s);
        // The fill covers the whole page, so it has to come before header, content and footer.
        painter.fillRect(QRectF(0, 0, kPageWidth, kPageHeight), Qt::white);
        if (index > 0)
            drawHeader(painter, fonts, data.meeting.title);
        for (const DrawOp& op : pages.at(index)) {
            if (const auto* text = std::get_if<TextOp>(&op))
                drawText(painter, *text);
            else if (const auto* rect = std::get_if<RectOp>(&op))
                painter.fillRect(rect->rect, rect->color);
        }
        drawFooter(painter, fonts, pageFooter(texts, index + 1, pageCount));
    }
    // end writes the rest of the PDF into the buffer; bytes is complete only after it.
    if (!painter.end())
        throw ExportException(u"Das PDF ließ sich nicht abschließen."_s);
    return bytes;
}

} // namespace mebrix::exports
