/*
 * Draws four buttons that step through the library's table and enables those that can lead
 * somewhere. A click goes through move(), which steps the table, emits clicked() and then calls
 * refresh() to read the position again. The library is not owned here, and without one the buttons
 * stay disabled.
 */
#include "ui/RecordNavigator.h"

#include "desktop/ErrorBox.h"
#include "library/Library.h"

#include <QPushButton>

namespace {

struct ButtonFace {
    const char *objectName;
    const char *glyph;
    const char *toolTip;
};

// The order must match the Button enum, since the constructor uses one index for the face, the
// enum value and the place in m_buttons.
constexpr std::array<ButtonFace, 4> faces{{
    {"first", "|◀", "第一条"},
    {"prior", "◀", "上一条"},
    {"next", "▶", "下一条"},
    {"last", "▶|", "最后一条"},
}};

} // namespace

RecordNavigator::RecordNavigator(QWidget *parent) : QWidget(parent)
{
    for (int i = 0; i < int(m_buttons.size()); ++i) {
        auto *button = new QPushButton(QString::fromUtf8(faces[i].glyph), this);
        button->setObjectName(QString::fromLatin1(faces[i].objectName));
        button->setToolTip(QString::fromUtf8(faces[i].toolTip));
        // Inside a dialog, Enter would otherwise be able to press one of these buttons.
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::NoFocus);
        const auto which = Button(i);
        connect(button, &QPushButton::clicked, this, [this, which] { move(which); });
        m_buttons[i] = button;
    }
    refresh();
}

void RecordNavigator::setLibrary(Library *library)
{
    m_library = library;
    refresh();
}

void RecordNavigator::move(Button which)
{
    // The signal comes after the step within the same guarded call, so a step that throws emits
    // nothing.
    guarded([this, which] {
        switch (which) {
        case First: m_library->firstRecord(); break;
        case Prior: m_library->priorRecord(); break;
        case Next: m_library->nextRecord(); break;
        case Last: m_library->lastRecord(); break;
        }
        emit clicked(which);
    });
    refresh();
}

void RecordNavigator::refresh()
{
    const bool open = m_library && m_library->isTableOpen();
    const int number = open ? m_library->recordNumber() : 0;
    const int count = open ? m_library->recordCount() : 0;
    // Record numbers count from 1. With 5 records, number 1 disables First and Prior, and number 5
    // disables Next and Last; number 0 of 0 disables all four.
    const bool atFirst = !open || number <= 1;
    const bool atLast = !open || number >= count;
    m_buttons[First]->setEnabled(!atFirst);
    m_buttons[Prior]->setEnabled(!atFirst);
    m_buttons[Next]->setEnabled(!atLast);
    m_buttons[Last]->setEnabled(!atLast);
}

void RecordNavigator::resizeEvent(QResizeEvent *)
{
    // Four equal buttons across the whole width; the last takes what the division leaves.
    const int each = width() / int(m_buttons.size());
    for (int i = 0; i < int(m_buttons.size()); ++i) {
        const int left = i * each;
        // At a width of 203 each button gets 50, and the last runs from 150 to 203, so it is 53
        // wide.
        const int right = i + 1 == int(m_buttons.size()) ? width() : left + each;
        m_buttons[i]->setGeometry(left, 0, right - left, height());
    }
}
