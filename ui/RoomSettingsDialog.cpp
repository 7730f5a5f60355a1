/*
 * Fills the form from the room's present settings and, on OK, hands the edited ones to the screens
 * and the server and then saves them. Cancel leaves the settings untouched, but renewing the code
 * acts at once and is not undone by it. The code and address shown are the server's current ones,
 * read again by showAddress() each time the server reports a change, so an edited port has no
 * effect on them before OK.
 */
#include "ui/RoomSettingsDialog.h"

#include "desktop/ErrorBox.h"
#include "ui/RoomScreens.h"
#include "web/RoomCode.h"
#include "web/RoomServer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

RoomSettingsDialog::RoomSettingsDialog(RoomScreens &screens, RoomServer &server, QWidget *parent)
    : QDialog(parent), m_screens(screens), m_tvWindow(new QCheckBox(this)), m_tvScreen(new QComboBox(this)),
      m_tvPreview(new QCheckBox(this)), m_server(server), m_web(new QCheckBox(this)), m_webPort(new QSpinBox(this)),
      m_code(new QLabel(this)), m_address(new QLabel(this))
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
        // The label is for reading only; the screen's name goes along as the item's data, which
        // accept() reads back and findData() searches.
        m_tvScreen->addItem(QStringLiteral("%1（%2×%3）")
                                .arg(screen->name())
                                .arg(screen->geometry().width())
                                .arg(screen->geometry().height()),
                            screen->name());
    }
    // A screen chosen before and switched off now stays the choice.
    if (!room.tvScreen.isEmpty() && m_tvScreen->findData(room.tvScreen) < 0)
        m_tvScreen->addItem(QStringLiteral("%1（未连接）").arg(room.tvScreen), room.tvScreen);
    // findData() gives -1 for a name not in the list, and qMax turns that into 0, the automatic
    // entry.
    m_tvScreen->setCurrentIndex(qMax(0, m_tvScreen->findData(room.tvScreen)));
    // Set by hand because toggled reports only later changes; the connection below then follows
    // the box.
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

    m_web->setObjectName(QStringLiteral("webEnabled"));
    m_web->setText(QStringLiteral("开启扫码点歌：手机扫码点歌、切歌、调音量"));
    m_web->setChecked(room.webEnabled);
    m_webPort->setObjectName(QStringLiteral("webPort"));
    // The full range of a 16-bit port, so the cast to quint16 in accept() loses nothing.
    m_webPort->setRange(0, 65535);
    m_webPort->setValue(room.webPort);
    m_code->setObjectName(QStringLiteral("webCode"));
    m_code->setAlignment(Qt::AlignCenter);
    m_address->setObjectName(QStringLiteral("webAddress"));
    // Lets the address be marked with the mouse and copied.
    m_address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_address->setWordWrap(true);
    auto *renew = new QPushButton(QStringLiteral("换码"), this);
    renew->setObjectName(QStringLiteral("renewCode"));
    renew->setToolTip(QStringLiteral("新的一场：换一个点歌地址，旧的二维码和地址不再能用"));
    connect(renew, &QPushButton::clicked, this, [this] { guarded([this] { m_server.renewToken(); }); });
    // The server outlives neither check nor click here: the dialog as receiver ends the connection
    // when it is destroyed.
    connect(&m_server, &RoomServer::stateChanged, this, &RoomSettingsDialog::showAddress);
    form->addRow(m_web);
    form->addRow(QStringLiteral("端口："), m_webPort);
    form->addRow(m_code);
    form->addRow(m_address);
    form->addRow(renew);
    // Shows the state at opening, since stateChanged tells only of what happens afterwards.
    showAddress();
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    form->addRow(buttons);
    // accept() is virtual, so OK arrives in the override below.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void RoomSettingsDialog::accept()
{
    // Starts from a copy of the present settings, so whatever this form does not offer keeps its
    // value.
    RoomSettings room = m_screens.room();
    room.tvWindow = m_tvWindow->isChecked();
    room.tvScreen = m_tvScreen->currentData().toString();
    room.tvPreview = m_tvPreview->isChecked();
    room.webEnabled = m_web->isChecked();
    room.webPort = quint16(m_webPort->value());
    // Put in force even when it cannot be saved: the room goes on with it tonight.
    m_screens.setRoom(room);
    m_server.setRoom(room);
    guarded([&room] { room.saveChoices(); });
    QDialog::accept();
}

// With an address it shows code and text for it; without one, that requests are off, followed by
// the server's problem if it names one.
void RoomSettingsDialog::showAddress()
{
    const QString url = m_server.url();
    if (url.isEmpty()) {
        // Takes away the earlier code, so that nobody scans an address that is no longer served.
        m_code->setPixmap(QPixmap());
        m_address->setText(m_server.problem().isEmpty() ? QStringLiteral("扫码点歌没有开启")
                                                        : QStringLiteral("扫码点歌没有开启：%1").arg(m_server.problem()));
        return;
    }
    // Four pixels a module whatever the length of the address, so the label grows with the code:
    // 41 modules across give 164 px.
    m_code->setPixmap(QPixmap::fromImage(roomCode(url, 4)));
    m_address->setText(url);
}
