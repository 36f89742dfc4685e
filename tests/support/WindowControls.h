// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reaching the real window's controls as a user's tools do: by their object names.

#include <QObject>
#include <QString>
#include <stdexcept>
#include <string>

/// The window's child of the given type and object name ("txtAuthorID", "lvEvents", "StatusBar",
/// ...). Throws std::logic_error when it has none, which fails the test that asked.
template <class Child> Child* Control(const QObject& window, const char* name)
{
    auto* child = window.findChild<Child*>(QString::fromLatin1(name));
    if (child == nullptr) {
        throw std::logic_error(std::string("the window has no control named ") + name);
    }
    return child;
}
