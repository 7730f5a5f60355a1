#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;
class RoomScreens;
class RoomServer;

// 房间设置: whether a second screen is the room's TV, and which screen that is; whether
// phones may request songs (扫码点歌), on which port, with the room's code and address
// and 换码 for a new party. What is chosen is saved in room.ini and put in force when
// the dialog is accepted; 换码 at once.
class RoomSettingsDialog : public QDialog {
    Q_OBJECT
public:
    RoomSettingsDialog(RoomScreens &screens, RoomServer &server, QWidget *parent = nullptr);

    void accept() override;

private:
    RoomScreens &m_screens;
    QCheckBox *m_tvWindow;
    QComboBox *m_tvScreen;
    QCheckBox *m_tvPreview;
    RoomServer &m_server;
    QCheckBox *m_web;
    QSpinBox *m_webPort;
    QLabel *m_code;
    QLabel *m_address;
    void showAddress();
};
