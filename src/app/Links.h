#pragma once

#include <QString>

#include <functional>

class QWidget;

// The two contact links and the hand-off of a link to the desktop. The program does no
// networking itself: the desktop's URL handler picks the browser or the mail program.

// A bare host name, without scheme. The desktop's URL handler needs a scheme, so
// OpenHomepage hands over "http://" followed by this.
inline const QString HomepageAddress = QStringLiteral("tandeck.example.org");
inline const QString ContactAddress = QStringLiteral("info@tandeck.example.org");

namespace Links {

// Hands a link to the desktop on behalf of `owner`; false when the desktop could not open
// it. The result is not examined: the program reports nothing.
using HandOff = std::function<bool(QWidget *owner, const QString &link)>;

// Replaces the hand-off (tests record the links instead of opening a browser). An empty
// function puts the desktop's own back.
void setHandOff(HandOff handOff);

// The busy pointer shows for exactly the duration of the hand-off, also when it fails.
void OpenHomepage(QWidget *owner);

// "mailto:" + address, then "?subject=" + subject unless subject is empty. Nothing is
// percent-encoded: the subject goes out exactly as passed.
void OpenMailLink(QWidget *owner, const QString &address, const QString &subject);

} // namespace Links
