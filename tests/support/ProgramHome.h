// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The environment of the real program started by a test, with a home folder of the test's own.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

namespace corvane::test {

/// `base` with the program's home, config and data folders in `home`, US English, UTC and the
/// given Qt platform. No session bus: the password's key goes to a key file in this home, where
/// the test can read it too. The test process takes the same folders, so that its own settings
/// keeper reads the store the program writes.
inline QProcessEnvironment ProgramEnvironment(QProcessEnvironment base, const QString& home,
                                              const QString& platform)
{
    base.insert(QStringLiteral("HOME"), home);
    base.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    base.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    base.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    base.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
    base.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    base.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
        qputenv(name, base.value(QString::fromLatin1(name)).toLocal8Bit());
    }
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    return base;
}

} // namespace corvane::test
