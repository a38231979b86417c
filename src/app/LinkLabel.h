#pragma once

#include <QLabel>

// A label that is used like a link: clicked() fires when the left button is released over
// it, after having been pressed on it, and when it is activated from the keyboard (Enter,
// Return or Space while it has the focus; it takes the focus with Tab only, and a click gives
// it up) or by
// assistive technology (its press action, see AccessibleLinkLabel). Its look (blue,
// underlined, pointer) is the layout's.
class LinkLabel : public QLabel
{
    Q_OBJECT
public:
    explicit LinkLabel(const QString &text, QWidget *parent = nullptr);

public slots:
    // Opens the link as a click does.
    void activate();

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_pressed = false;
};
