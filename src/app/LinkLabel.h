#pragma once

#include <QLabel>

// A label that is clicked like a link: clicked() fires when the left button is released over
// it, after having been pressed on it. Its look (blue, underlined, pointer) is the layout's.
class LinkLabel : public QLabel
{
    Q_OBJECT
public:
    explicit LinkLabel(const QString &text, QWidget *parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_pressed = false;
};
