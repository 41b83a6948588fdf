/*
 * Asks GNOME's settings about animations and colour scheme and hands the answers to the
 * SystemAppearance object. Each question runs as its own child process and answers through a
 * callback, so the two can finish in either order. When a run fails, the callback reads the GTK
 * settings files instead; the dark choice then falls back to the platform palette and finally to
 * light.
 */
#include "theme/system_appearance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <functional>
#include <optional>

namespace mebrix::theme {

namespace {

// The GTK settings file is the fallback for desktops without GNOME's settings schema.
std::optional<bool> gtkSetting(const QString& key)
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    for (const char* folder : { "gtk-4.0", "gtk-3.0" }) {
        const QString path = QDir(config).filePath(QLatin1String(folder) + QStringLiteral("/settings.ini"));
        // A missing file, or one without the key, passes the question on to the next folder, so
        // gtk-4.0 wins over gtk-3.0.
        if (!QFile::exists(path))
            continue;
        const QSettings ini(path, QSettings::IniFormat);
        const QVariant value = ini.value(QStringLiteral("Settings/") + key);
        if (value.isValid()) {
            // A present value ends the search; anything but "true" or "1" counts as false.
            const QString text = value.toString().trimmed().toLower();
            return text == QLatin1String("true") || text == QLatin1String("1");
        }
    }
    return std::nullopt;
}

// Runs `gsettings get` without blocking; `done` gets the trimmed output, or none when it failed.
void gsettingsGet(const QString& schema, const QString& key, std::function<void(std::optional<QString>)> done)
{
    // Parented to the application so that a run still going at exit is ended and reaped there.
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProcessChannelMode(QProcess::SeparateChannels);
    // The child reads end-of-file instead of sharing the app's standard input.
    process->setStandardInputFile(QProcess::nullDevice());
    QObject::connect(
        process, &QProcess::finished, process, [process, done](int code, QProcess::ExitStatus status) {
            // Deferred deletion, because this runs inside the process's own signal; the output can
            // still be read below.
            process->deleteLater();
            if (status != QProcess::NormalExit || code != 0)
                return done(std::nullopt);
            done(QString::fromUtf8(process->readAllStandardOutput()).trimmed());
        });
    QObject::connect(
        process, &QProcess::errorOccurred, process, [process, done](QProcess::ProcessError error) {
            // Other errors are left alone: a crash also emits finished, and answering here too
            // would call done twice. A process that failed to start emits no finished.
            if (error == QProcess::FailedToStart) {
                process->deleteLater();
                done(std::nullopt);
            }
        });
    // Started only after both handlers are connected, so neither outcome is missed.
    process->start(QStringLiteral("gsettings"), { QStringLiteral("get"), schema, key });
}

} // namespace

void readPlatformAppearance(SystemAppearance& appearance)
{
    // The callbacks may run later, so they check this guarded pointer before using the object.
    QPointer<SystemAppearance> target(&appearance);
    const QString schema = QStringLiteral("org.gnome.desktop.interface");
    // A value fixed by the environment is not asked for, so no answer can overwrite it.
    if (!appearance.reducedMotionFixed()) {
        gsettingsGet(schema, QStringLiteral("enable-animations"), [target](std::optional<QString> out) {
            if (!target)
                return;
            if (out)
                target->setReducedMotion(*out == QLatin1String("false"));
            else if (const auto animations = gtkSetting(QStringLiteral("gtk-enable-animations")))
                target->setReducedMotion(!*animations);
        });
    }
    if (!appearance.darkFixed()) {
        gsettingsGet(schema, QStringLiteral("color-scheme"), [target](std::optional<QString> out) {
            if (!target)
                return;
            // gsettings prints strings in quotes, hence contains() and not equality. Any
            // successful answer without prefer-dark means light and ends the chain.
            if (out)
                target->setDark(out->contains(QLatin1String("prefer-dark")));
            else if (const auto dark = gtkSetting(QStringLiteral("gtk-application-prefer-dark-theme")))
                target->setDark(*dark);
            else if (const auto palette = target->platformPaletteDark())
                target->setDark(*palette); // neither gsettings nor a GTK settings file: the platform theme
            else
                target->setDark(false);
        });
    }
}

} // namespace mebrix::theme
