#pragma once

#include <QWidget>

#include <array>

class Library;
class QPushButton;

// The record navigator: first, prior, next and last record of the library's table, side
// by side. A button moves the table and then reports which one was pressed. First and
// prior are disabled at the first record, next and last at the last one, all four while
// the table is closed; refresh() brings the buttons up to date after other changes.
class RecordNavigator : public QWidget {
    Q_OBJECT
public:
    enum Button { First, Prior, Next, Last };

    explicit RecordNavigator(QWidget *parent = nullptr);

    void setLibrary(Library *library);
    void refresh();

    QPushButton *button(Button which) const { return m_buttons[which]; }

signals:
    // After the table has moved.
    void clicked(RecordNavigator::Button which);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void move(Button which);

    Library *m_library = nullptr;
    std::array<QPushButton *, 4> m_buttons{};
};
