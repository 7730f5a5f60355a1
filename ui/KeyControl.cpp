/*
 * Lays out two buttons around a label and passes their clicks on as signals; the key itself is not
 * stored, so the text changes only through showKey.
 */
#include "ui/KeyControl.h"

#include "core/KeyText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

KeyControl::KeyControl(QWidget *parent)
    : QWidget(parent), m_down(new QToolButton(this)), m_key(new QLabel(this)), m_up(new QToolButton(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    m_down->setObjectName(QStringLiteral("keyDown"));
    m_down->setText(QStringLiteral("降调"));
    m_down->setToolTip(QStringLiteral("降半音（Ctrl+↓）"));
    m_up->setObjectName(QStringLiteral("keyUp"));
    m_up->setText(QStringLiteral("升调"));
    m_up->setToolTip(QStringLiteral("升半音（Ctrl+↑）；Ctrl+0 回到原调"));
    m_key->setObjectName(QStringLiteral("keyShown"));
    m_key->setAlignment(Qt::AlignCenter);
    // Texts narrower than this leave the buttons where they are; a wider one still stretches the
    // label.
    m_key->setMinimumWidth(34);
    // White on the caption's blue, as the caption itself.
    setStyleSheet(QStringLiteral("QLabel, QToolButton { color: white; }"));
    for (QToolButton *button : {m_down, m_up}) {
        button->setAutoRaise(true);
        // A click leaves the keyboard focus with the widget that had it.
        button->setFocusPolicy(Qt::NoFocus);
    }
    row->addWidget(m_down);
    row->addWidget(m_key);
    row->addWidget(m_up);
    connect(m_down, &QToolButton::clicked, this, &KeyControl::downAsked);
    connect(m_up, &QToolButton::clicked, this, &KeyControl::upAsked);
    // The label starts at zero semitones, so it is not blank before the first outside call.
    showKey(0);
}

void KeyControl::showKey(int semitones)
{
    m_key->setText(keyText(semitones));
}
