#pragma once

#include <QDialog>
#include <QPointer>

class LinkLabel;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The about box `Info1`: product name, version, notice and the two links, dismissed with OK.
//
// It is not modal: the caller disables its window before showing the box, and the box
// enables that window again however it closes (OK, Enter, Escape, a close request from the
// window manager or Alt+F4), so the window is never left disabled.
// Nothing blocks meanwhile: the caller's timers and players run on.
//
// A window of its own with no parent, so disabling the owner cannot disable the box too;
// it deletes itself when closed.
class AboutBox : public QDialog
{
    Q_OBJECT
public:
    explicit AboutBox(QWidget *owner);
    ~AboutBox() override;

    // OK, Enter (accept) and Escape or a close request (reject) all end here: (1) enable the
    // owner, (2) close the box, which deletes it.
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void enableOwner();

    QPointer<QWidget> m_owner; // not owned; may go first
    // Children of this box:
    QLabel *const picIcon;
    LinkLabel *const Label1;
    LinkLabel *const Label13;
    QPlainTextEdit *const lblDisclaimer;
    QPushButton *const cmdOK;
};
