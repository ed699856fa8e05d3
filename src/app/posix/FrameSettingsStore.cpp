#include "app/FrameSettingsStore.h"

#include "Version.h"
#include "platform/fs/RenameReplacing.h"
#include "views/NameText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {

// Ours stays below a kilobyte; a bigger file at that path is not ours.
constexpr qint64 kMaxSettingsSize = 64 * 1024;

// The file holds "[Group]" lines and "key=value" lines of plain text, and
// nothing else: unlike QSettings' own INI format it has no serialized values
// to decode, and a file with any other line is not ours and is read as empty.
bool ReadPlainSettings(QIODevice& device, QSettings::SettingsMap& map) {
    static const QRegularExpression group(QStringLiteral(R"(^\[([A-Za-z]+)\]$)"));
    static const QRegularExpression entry(QStringLiteral(R"(^([A-Za-z]+)=(.*)$)"));
    QString current;
    const QStringList lines = QString::fromUtf8(device.readAll()).split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (const QRegularExpressionMatch match = group.match(line); match.hasMatch()) {
            current = match.captured(1);
        } else if (const QRegularExpressionMatch pair = entry.match(line);
                   pair.hasMatch() && !current.isEmpty()) {
            map.insert(current + QLatin1Char('/') + pair.captured(1), pair.captured(2).trimmed());
        } else {
            map.clear();
            return false;
        }
    }
    return true;
}

bool WritePlainSettings(QIODevice& device, const QSettings::SettingsMap& map) {
    QString text;
    QString current;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QString group = it.key().section(QLatin1Char('/'), 0, 0);
        if (group != current) {
            text += (current.isEmpty() ? QString() : QStringLiteral("\n")) + QLatin1Char('[') +
                    group + QStringLiteral("]\n");
            current = group;
        }
        text += it.key().section(QLatin1Char('/'), 1) + QLatin1Char('=') + it.value().toString() +
                QLatin1Char('\n');
    }
    return device.write(text.toUtf8()) >= 0;
}

QSettings::Format PlainFormat() {
    // Qt keeps registered formats for the life of the process; one is enough.
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("conf"), &ReadPlainSettings, &WritePlainSettings);
    return format;
}

} // namespace

QString FrameSettingsPlace() {
    const QString configHome =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return configHome + QLatin1Char('/') + QCoreApplication::organizationName() + QLatin1Char('/') +
           QStringLiteral(SPACEWARDEN_NAME) + QStringLiteral(".conf");
}

FrameSettings LoadFrameSettings() {
    const FrameSettings defaults;
    const QString file = FrameSettingsPlace();
    const QFileInfo info(file);
    if (!info.exists() && !info.isSymLink())
        return defaults; // a first start
    // A FIFO would block the reader, a link to /dev/zero would never end.
    if (!info.isFile() || info.size() > kMaxSettingsSize) {
        ComplainAboutSettings(
            QStringLiteral("%1 is not a settings file; the window starts as new").arg(file));
        return defaults;
    }
    const QSettings settings(file, PlainFormat());
    if (settings.status() != QSettings::NoError) {
        ComplainAboutSettings(
            QStringLiteral("%1 does not read as settings; the window starts as new").arg(file));
        return defaults;
    }
    return ReadFrameSettings(settings);
}

bool SaveFrameSettings(const FrameSettings& saved) {
    const QString file = FrameSettingsPlace();
    const QFileInfo info(file);
    if ((info.exists() || info.isSymLink()) && !info.isFile()) {
        ComplainAboutSettings(
            QStringLiteral("%1 is not a settings file; the window's settings are not kept")
                .arg(file));
        return false;
    }
    // Written to a new file that replaces the old one: whatever the old one
    // holds, nothing of it is read or merged.
    QDir().mkpath(info.absolutePath());
    QTemporaryFile fresh(file + QStringLiteral(".XXXXXX"));
    bool written = fresh.open();
    if (written) {
        fresh.close();
        QSettings settings(fresh.fileName(), PlainFormat());
        WriteFrameSettings(settings, saved);
        settings.sync();
        written = settings.status() == QSettings::NoError &&
                  RenameReplacing(NameOfText(fresh.fileName()), NameOfText(file));
    }
    if (!written) {
        ComplainAboutSettings(QStringLiteral("cannot write the settings to %1").arg(file));
        return false;
    }
    fresh.setAutoRemove(false); // it is the settings file now
    return true;
}
