// A window's control found by its object name: the windows keep their widgets private and name
// the ones a test or a benchmark drives.
#pragma once

#include <QObject>
#include <QString>
#include <stdexcept>
#include <string>

namespace dopplix::test_support {

// The control of type Control named `name` anywhere below `window`. A missing one is a fault of
// the test, not of the window: it throws, so the test stops at the name instead of a null pointer.
template <typename Control>
Control* Named(const QObject& window, const char* name) {
    if (auto* control = window.findChild<Control*>(QString::fromLatin1(name))) return control;
    throw std::logic_error(std::string("no control named ") + name + " in " +
                           window.metaObject()->className());
}

}  // namespace dopplix::test_support
