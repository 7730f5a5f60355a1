/*
 * Lays out the strip's buttons and key label in one row and passes each click on as a signal of
 * its own. The strip acts on nothing itself and keeps no song or key state beyond what its widgets
 * show. Whoever owns it answers the signals and reports back through showKey, showVocal and
 * showSinging, so a click alone changes no text here.
 */
#include "ui/CaptionStrip.h"

#include "core/KeyText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

CaptionStrip::CaptionStrip(QWidget *parent)
    : QWidget(parent),
      m_find(new QToolButton(this)),
      m_queue(new QToolButton(this)),
      m_room(new QToolButton(this)),
      m_vocal(new QToolButton(this)),
      m_down(new QToolButton(this)),
      m_key(new QLabel(this)),
      m_up(new QToolButton(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    m_find->setObjectName(QStringLiteral("findSong"));
    m_find->setText(QStringLiteral("点歌"));
    m_find->setToolTip(QStringLiteral("查找歌曲：首字母、拼音、歌名或编号（Ctrl+F）"));
    m_queue->setObjectName(QStringLiteral("showQueue"));
    m_queue->setText(QStringLiteral("已点"));
    m_queue->setToolTip(QStringLiteral("已点歌曲（F2）"));
    m_room->setObjectName(QStringLiteral("roomSettings"));
    m_room->setText(QStringLiteral("房间"));
    m_room->setToolTip(QStringLiteral("房间设置：电视屏幕"));
    m_vocal->setObjectName(QStringLiteral("vocalToggle"));
    m_vocal->setText(QStringLiteral("原唱/伴唱"));
    m_down->setObjectName(QStringLiteral("keyDown"));
    m_down->setText(QStringLiteral("降调"));
    m_down->setToolTip(QStringLiteral("降半音（Ctrl+↓）"));
    m_up->setObjectName(QStringLiteral("keyUp"));
    m_up->setText(QStringLiteral("升调"));
    m_up->setToolTip(QStringLiteral("升半音（Ctrl+↑）；Ctrl+0 回到原调"));
    m_key->setObjectName(QStringLiteral("keyShown"));
    m_key->setAlignment(Qt::AlignCenter);
    // A minimum width keeps 升调 from shifting while the key texts are short enough to fit in it.
    m_key->setMinimumWidth(34);
    // White on the caption's blue, as the caption itself.
    setStyleSheet(QStringLiteral("QLabel, QToolButton { color: white; }"));
    // With no focus policy a click leaves the keyboard focus where it was, so keys go on reaching
    // the widget that had them.
    for (QToolButton *button : {m_find, m_queue, m_room, m_vocal, m_down, m_up}) {
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
    }
    row->addWidget(m_find);
    row->addWidget(m_queue);
    row->addSpacing(6);
    row->addWidget(m_room);
    row->addSpacing(6);
    row->addWidget(m_vocal);
    row->addSpacing(6);
    row->addWidget(m_down);
    row->addWidget(m_key);
    row->addWidget(m_up);
    connect(m_find, &QToolButton::clicked, this, &CaptionStrip::findAsked);
    connect(m_queue, &QToolButton::clicked, this, &CaptionStrip::queueAsked);
    connect(m_room, &QToolButton::clicked, this, &CaptionStrip::roomAsked);
    connect(m_vocal, &QToolButton::clicked, this, &CaptionStrip::vocalAsked);
    connect(m_down, &QToolButton::clicked, this, &CaptionStrip::downAsked);
    connect(m_up, &QToolButton::clicked, this, &CaptionStrip::upAsked);
    // Until the owner reports a song, the strip shows the key for 0 semitones and a disabled vocal
    // button.
    showKey(0);
    showVocal(false, QString());
}

void CaptionStrip::showVocal(bool switchable, const QString &what)
{
    // When nothing can be switched, `what` is ignored and the tooltip says why the button is
    // disabled.
    m_vocal->setEnabled(switchable);
    m_vocal->setToolTip(switchable ? what + QStringLiteral("（V）") : QStringLiteral("这首歌没有可切换的原唱/伴唱"));
}

void CaptionStrip::showSinging(const QString &heard)
{
    // An empty text brings back the neutral label the constructor set, so the last song's state
    // does not linger.
    m_vocal->setText(heard.isEmpty() ? QStringLiteral("原唱/伴唱") : heard);
}

void CaptionStrip::showKey(int semitones)
{
    m_key->setText(keyText(semitones));
}
