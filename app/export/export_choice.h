#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace mebrix::exports {

// What an export can hold, in the order it appears in the document.
enum class ExportPart {
    summary, // summary, decisions and tasks
    transcript, // transcript with time marks
};

// The identifier the appliance's export audit knows the part by.
QString exportPartCode(ExportPart part);

// The file the export writes. The appliance hears about the parts only, never the format.
enum class ExportFormat {
    pdf,
    markdown,
};

// What the user chose in the export dialog.
struct ExportChoice {
    bool summary = true;
    bool transcript = true;
    ExportFormat format = ExportFormat::pdf;

    // The chosen parts in document order.
    QList<ExportPart> parts() const;
    QStringList partCodes() const;
    bool isEmpty() const { return !summary && !transcript; }

    friend bool operator==(const ExportChoice&, const ExportChoice&) = default;
};

// How an export ended.
enum class ExportOutcome {
    cancelled,
    failed,
    saved,
    savedWithoutLog, // the file is saved; the appliance was not told
};

// The appliance's answer to an export report.
enum class ExportReport {
    logged,
    forbidden,
    notSupported,
    failed,
};

} // namespace mebrix::exports
