#pragma once

#include <QGroupBox>

// A group box that paints its own frame, with the same face Fusion gives one.
//
// Fusion reads that face from a PNG file each time a box is painted, by file name and
// without naming the format. Qt then loads every image-format plugin it has (JPEG, GIF and
// ICO, with libjpeg) to ask each whether it reads PNG: about 0.25 MiB resident for a
// picture of 98 x 38 pixels. Here it is read once, by the built-in PNG reader only.
class Frame : public QGroupBox
{
public:
    explicit Frame(QWidget *parent = nullptr);
    explicit Frame(const QString &title, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
