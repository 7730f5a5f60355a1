#pragma once

#include <QApplication>
#include <QTest>

// Runs the test program again inside a D-Bus session bus of its own (dbus-run-session):
// the player's name on it, playerctl and the test then meet nobody else, and the bus
// goes when the test ends. Returns at once inside that bus; when dbus-run-session cannot
// be started it says so and returns, and the test's checks of the bus fail.
namespace OwnSessionBus {
void enter(int argc, char **argv);
// Whether this process runs inside the bus enter() started.
bool entered();
} // namespace OwnSessionBus

// QTEST_MAIN for a test that needs a session bus.
#define VANTO_TEST_MAIN_ON_OWN_BUS(TestObject)                                                    \
    int main(int argc, char **argv)                                                               \
    {                                                                                             \
        OwnSessionBus::enter(argc, argv);                                                         \
        QApplication app(argc, argv);                                                             \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                  \
        TestObject test;                                                                          \
        QTEST_SET_MAIN_SOURCE_PATH                                                                \
        return QTest::qExec(&test, argc, argv);                                                   \
    }
