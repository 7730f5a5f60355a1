#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class RoomScreens;

// 房间设置: whether a second screen is the room's TV, and which screen that is. What is
// chosen is saved in room.ini and put in force when the dialog is accepted.
class RoomSettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit RoomSettingsDialog(RoomScreens &screens, QWidget *parent = nullptr);

    void accept() override;

private:
    RoomScreens &m_screens;
    QCheckBox *m_tvWindow;
    QComboBox *m_tvScreen;
    QCheckBox *m_tvPreview;
};
