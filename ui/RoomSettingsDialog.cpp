#include "ui/RoomSettingsDialog.h"

#include "desktop/ErrorBox.h"
#include "ui/RoomScreens.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

RoomSettingsDialog::RoomSettingsDialog(RoomScreens &screens, QWidget *parent)
    : QDialog(parent), m_screens(screens), m_tvWindow(new QCheckBox(this)), m_tvScreen(new QComboBox(this)),
      m_tvPreview(new QCheckBox(this))
{
    setWindowTitle(QStringLiteral("房间设置"));
    const RoomSettings &room = m_screens.room();
    m_tvWindow->setObjectName(QStringLiteral("tvWindow"));
    m_tvWindow->setText(QStringLiteral("第二个屏幕是电视：视频在电视上全屏播放"));
    m_tvWindow->setChecked(room.tvWindow);
    m_tvScreen->setObjectName(QStringLiteral("tvScreen"));
    m_tvScreen->addItem(QStringLiteral("自动（最后一个非主屏幕）"), QString());
    for (const QScreen *screen : QGuiApplication::screens()) {
        if (screen == QGuiApplication::primaryScreen())
            continue;
        m_tvScreen->addItem(QStringLiteral("%1（%2×%3）")
                                .arg(screen->name())
                                .arg(screen->geometry().width())
                                .arg(screen->geometry().height()),
                            screen->name());
    }
    // A screen chosen before and switched off now stays the choice.
    if (!room.tvScreen.isEmpty() && m_tvScreen->findData(room.tvScreen) < 0)
        m_tvScreen->addItem(QStringLiteral("%1（未连接）").arg(room.tvScreen), room.tvScreen);
    m_tvScreen->setCurrentIndex(qMax(0, m_tvScreen->findData(room.tvScreen)));
    m_tvScreen->setEnabled(room.tvWindow);
    connect(m_tvWindow, &QCheckBox::toggled, m_tvScreen, &QWidget::setEnabled);
    m_tvPreview->setObjectName(QStringLiteral("tvPreview"));
    m_tvPreview->setText(QStringLiteral("主窗口的视频区显示电视画面"));
    m_tvPreview->setChecked(room.tvPreview);
    m_tvPreview->setEnabled(room.tvWindow);
    connect(m_tvWindow, &QCheckBox::toggled, m_tvPreview, &QWidget::setEnabled);

    auto *form = new QFormLayout(this);
    form->addRow(m_tvWindow);
    form->addRow(QStringLiteral("电视屏幕："), m_tvScreen);
    form->addRow(m_tvPreview);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void RoomSettingsDialog::accept()
{
    RoomSettings room = m_screens.room();
    room.tvWindow = m_tvWindow->isChecked();
    room.tvScreen = m_tvScreen->currentData().toString();
    room.tvPreview = m_tvPreview->isChecked();
    // Put in force even when it cannot be saved: the room goes on with it tonight.
    m_screens.setRoom(room);
    guarded([&room] { room.saveScreen(); });
    QDialog::accept();
}
