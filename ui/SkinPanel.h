#pragma once

#include <QWidget>

// A captioned panel: a blue caption band over a white face.
class SkinPanel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
public:
    static constexpr int CaptionHeight = 22;

    explicit SkinPanel(QWidget *parent = nullptr);

    QString caption() const { return m_caption; }
    void setCaption(const QString &caption);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_caption;
};
