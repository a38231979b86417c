#include "app/Links.h"

#include <QDesktopServices>
#include <QCursor>
#include <QGuiApplication>
#include <QUrl>

namespace {

bool desktopHandOff(QWidget *, const QString &link)
{
    // Tolerant: the link is taken as written, nothing is re-encoded on the way in.
    return QDesktopServices::openUrl(QUrl(link, QUrl::TolerantMode));
}

Links::HandOff &handOff()
{
    static Links::HandOff current = desktopHandOff;
    return current;
}

// The screen-wide busy pointer, restored however the hand-off ends (also if it throws).
class BusyPointer
{
public:
    BusyPointer() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~BusyPointer() { QGuiApplication::restoreOverrideCursor(); }
    BusyPointer(const BusyPointer &) = delete;
    BusyPointer &operator=(const BusyPointer &) = delete;
};

void handOver(QWidget *owner, const QString &link)
{
    const BusyPointer busy;
    handOff()(owner, link);
}

} // namespace

namespace Links {

void setHandOff(HandOff replacement)
{
    handOff() = replacement ? std::move(replacement) : HandOff(desktopHandOff);
}

void OpenHomepage(QWidget *owner)
{
    handOver(owner, QStringLiteral("http://") + HomepageAddress);
}

void OpenMailLink(QWidget *owner, const QString &address, const QString &subject)
{
    QString link = QStringLiteral("mailto:") + address;
    if (!subject.isEmpty())
        link += QStringLiteral("?subject=") + subject;
    handOver(owner, link);
}

} // namespace Links
