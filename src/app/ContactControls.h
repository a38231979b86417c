#pragma once

#include <QObject>
#include <QPointer>

class AboutBox;
class LinkLabel;
class QPushButton;
class QWidget;

// The main window's "Info" button and its "Homepage" and "Email" links, with their handlers.
// Created as children of the form (which owns them, and this object).
//
// While the about box is open it is the one window that takes input: the form, disabled,
// hands its activation back to the box (a window manager activates a window clicked on, even
// a disabled one, and its keys would then be lost), and refuses to close.
class ContactControls : public QObject
{
    Q_OBJECT
public:
    explicit ContactControls(QWidget *form);
    ~ContactControls() override;

    // "Info": (1) disable the main window; (2) show the about box, not modal.
    void showAboutBox();

    // The open about box, or null.
    AboutBox *aboutBox() const;

    // Not owned: children of the form.
    QPushButton *const Command1;
    LinkLabel *const Label1;
    LinkLabel *const Label2;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool aboutBoxOpen() const;

    QWidget *const m_form; // not owned: our parent
    QPointer<AboutBox> m_aboutBox; // deletes itself on closing
};
