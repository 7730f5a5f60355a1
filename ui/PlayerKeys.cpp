/*
 * Turns key presses in the player's windows into actions by filtering the events of the whole
 * application. add() fills an ordered list of keys and actions; eventFilter() passes a press on
 * untouched when it belongs to another window or to a widget that needs it, and otherwise runs the
 * first matching action and swallows the press.
 */
#include "ui/PlayerKeys.h"

#include "desktop/ErrorBox.h"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

bool typesText(const QWidget *widget)
{
    // A read-only line edit does not count as typing, but the multi-line editors count even when
    // read-only. A combo box counts while its text can be edited.
    const auto *combo = qobject_cast<const QComboBox *>(widget);
    const auto *line = qobject_cast<const QLineEdit *>(widget);
    return (line && !line->isReadOnly()) || qobject_cast<const QTextEdit *>(widget)
           || qobject_cast<const QPlainTextEdit *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget)
           || (combo && combo->isEditable());
}

// Keys a focused widget of this kind needs for itself.
bool keptBy(const QWidget *widget, int key)
{
    // Only the key itself is compared, without modifiers, so a focused slider keeps Ctrl+Left as
    // well as Left.
    if (qobject_cast<const QAbstractSlider *>(widget))
        return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down
               || key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Home || key == Qt::Key_End;
    if (qobject_cast<const QAbstractItemView *>(widget))
        return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Home || key == Qt::Key_End
               || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Insert || key == Qt::Key_Delete;
    return false;
}

} // namespace

PlayerKeys::PlayerKeys(std::function<bool(const QWidget *window)> inOurWindow, QObject *parent)
    : QObject(parent), m_inOurWindow(std::move(inOurWindow))
{
    qApp->installEventFilter(this);
}

void PlayerKeys::add(const QKeySequence &keys, const std::function<void()> &action)
{
    m_keys.append({keys, action});
}

bool PlayerKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    const auto *target = static_cast<QWidget *>(watched);
    if (!m_inOurWindow(target->window()))
        return false;
    // The key arrives first at the widget that has the keyboard, then at its parents
    // while none takes it.
    const auto *key = static_cast<QKeyEvent *>(event);
    // Both widgets are checked because an unused press travels up to the parents: the target may
    // then be a plain panel while a text field still has the focus.
    for (const QWidget *owner : {target, static_cast<const QWidget *>(QApplication::focusWidget())})
        if (owner && (typesText(owner) || keptBy(owner, key->key())))
            return false;
    const QKeySequence pressed(key->keyCombination());
    for (const auto &[keys, action] : std::as_const(m_keys)) {
        // ExactMatch leaves out a sequence of several strokes of which this press is just the
        // first.
        if (keys.matches(pressed) == QKeySequence::ExactMatch) {
            guarded(action);
            return true;
        }
    }
    return false;
}
