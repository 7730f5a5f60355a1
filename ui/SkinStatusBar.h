#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

// A status bar of fixed-width text panels; the last panel takes the rest of the bar.
class SkinStatusBar : public QWidget {
    Q_OBJECT
public:
    explicit SkinStatusBar(QWidget *parent = nullptr);

    void setPanelWidths(const QList<int> &widths);
    QList<int> panelWidths() const { return m_widths; }
    int panelCount() const { return int(m_widths.size()); }

    QString panelText(int index) const;
    void setPanelText(int index, const QString &text);

    QRect panelRect(int index) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<int> m_widths;
    QStringList m_texts;
};
