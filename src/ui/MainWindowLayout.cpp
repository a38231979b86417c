/*
 * Turns two static tables into the finished main window: one lists where each control sits and how
 * it looks, the other the order in which Tab visits them. applyMainWindowLayout() first settles
 * the form itself (title, icon, font, flags, size), then hands the rows to applyLayout() and
 * finally chains the tab order. Both tables refer to controls purely by objectName, so the code
 * that makes a control and the tables here must agree on that string. A name that matches nothing
 * stops neither pass: applyLayout() skips the row and returns its name, and the tab chain closes
 * over the gap. mainWindowLayout() gives read access to the same rows without touching a widget.
 */
#include "ui/MainWindowLayout.h"

#include "ui/Artwork.h"
#include "ui/Layout.h"
#include "ui/WindowPlacement.h"

#include <QWidget>

namespace {

using namespace Look;
// Marks a row whose control must already exist under the form when the table is applied.
// applyLayout() makes nothing for it; if the lookup fails, the name goes into the returned list.
constexpr auto Ours = Made::Elsewhere;
// Made by applyLayout() as a plain-text label when no widget of that name exists, and put beneath
// its siblings. The table counts on that stacking: Label22 spans 240 to 2775 twips, and Total1,
// from 960 to 2655 at the same top, has to lie over it.
constexpr auto Caption = Made::Caption;
// Rows are applied from top to bottom, so the row that makes a frame must stand above the rows
// that name it as their frame. If Slider2 came before Frame2, its parent would not be found on the
// first pass and Slider2 would be returned as missing although the slider exists.
constexpr auto Frame = Made::Frame;
// Colours both the face and the text, since lists, text boxes and drop-down lists paint from
// different palette roles. It can be joined with an alignment flag, as the two volume readouts do
// with RightAligned; without one the text stands at the left.
constexpr unsigned Display = GreenOnBlack;
// A look should carry a single colour flag: setColours() tests GreenOnBlack, then Blue, then
// Black, and applies the first it finds. Adding Blue to this one would therefore hide Black.
constexpr unsigned Heading = Bold | Centred | Black;
// LinkPointer changes just the mouse pointer, and the other three flags the text. None of them
// makes the label react to a click; that belongs to the control's own code.
constexpr unsigned Link = Blue | Underlined | Centred | LinkPointer;

// Line 2 is not a mirror of line 1: its rectangles (and its smaller transport buttons) are
// as listed, by design.
constexpr LayoutRow rows[] = {
    // name          frame        left   top  width height made     text                 font         look             accessible name            tooltip
    {"Label14",      nullptr,      360,    0, 2655,  255, Caption, "Songliste Player1", MsSansSerif, Heading,         nullptr,                   nullptr},
    {"Label15",      nullptr,     8280,    0, 2535,  255, Caption, "Songliste Player2", MsSansSerif, Heading,         nullptr,                   nullptr},
    {"File1",        nullptr,        0,  240, 3375, 3405, Ours,    nullptr,             MsSansSerif, Display,         "Line 1 files",            nullptr},
    {"File2",        nullptr,     7920,  240, 3495, 3405, Ours,    nullptr,             MsSansSerif, Display,         "Line 2 files",            nullptr},
    {"Drive1",       nullptr,     3360,    0, 2295,  315, Ours,    nullptr,             MsSansSerif, Display,         "Line 1 drive",            nullptr},
    {"Drive2",       nullptr,     5640,    0, 2295,  315, Ours,    nullptr,             MsSansSerif, Display,         "Line 2 drive",            nullptr},
    {"Dir1",         nullptr,     3360,  240, 2295, 3465, Ours,    nullptr,             MsSansSerif, Display,         "Line 1 directories",      nullptr},
    {"Dir2",         nullptr,     5640,  240, 2295, 3465, Ours,    nullptr,             MsSansSerif, Display,         "Line 2 directories",      nullptr},
    {"VolumeLine1",  nullptr,     2760, 3600,  675, 3015, Ours,    nullptr,             MsSansSerif, Plain,           "Line 1 volume",           nullptr},
    {"VolumeLine2",  nullptr,     7920, 3600,  555, 2895, Ours,    nullptr,             MsSansSerif, Plain,           "Line 2 volume",           nullptr},
    {"Line1Info",    nullptr,     3360, 3720, 2295, 2055, Ours,    "ID3-Info Player1",  MsSansSerif, Plain,           nullptr,                   nullptr},
    {"Line2Info",    nullptr,     5640, 3720, 2295, 2055, Ours,    "ID3-Info Player2",  MsSansSerif, Plain,           nullptr,                   nullptr},
    {"Artist1",      "Line1Info",  120,  240, 2055,  285, Ours,    nullptr,             MsSansSerif, Display,         "Line 1 artist",           nullptr},
    {"Artist2",      "Line2Info",  120,  240, 2055,  285, Ours,    nullptr,             MsSansSerif, Display,         "Line 2 artist",           nullptr},
    {"Title1",       "Line1Info",  120,  600, 2055,  285, Ours,    nullptr,             MsSansSerif, Display,         "Line 1 title",            nullptr},
    {"Title2",       "Line2Info",  120,  600, 2055,  285, Ours,    nullptr,             MsSansSerif, Display,         "Line 2 title",            nullptr},
    {"Album1",       "Line1Info",  120,  960, 2055,  285, Ours,    nullptr,             MsSansSerif, Display,         "Line 1 album",            nullptr},
    {"Album2",       "Line2Info",  120,  960, 2055,  285, Ours,    nullptr,             MsSansSerif, Display,         "Line 2 album",            nullptr},
    {"Year1",        "Line1Info",  120, 1320, 2055,  285, Ours,    nullptr,             MsSansSerif, Display,         "Line 1 year",             nullptr},
    {"Year2",        "Line2Info",  120, 1320, 2055,  285, Ours,    nullptr,             MsSansSerif, Display,         "Line 2 year",             nullptr},
    {"Comment1",     "Line1Info",  120, 1680, 2055,  285, Ours,    nullptr,             MsSansSerif, Display,         "Line 1 comment",          nullptr},
    {"Comment2",     "Line2Info",  120, 1680, 2055,  285, Ours,    nullptr,             MsSansSerif, Display,         "Line 2 comment",          nullptr},
    {"Label20",      nullptr,      120, 3720, 2655,  255, Caption, "Timer Player1",     MsSansSerif, Bold | Centred,  nullptr,                   nullptr},
    {"Label21",      nullptr,     8520, 3720, 2655,  255, Caption, "Timer Player2",     MsSansSerif, Bold | Centred,  nullptr,                   nullptr},
    {"Bar1",         nullptr,      120, 3960, 2655,  135, Ours,    nullptr,             MsSansSerif, Plain,           "Line 1 progress",         nullptr},
    {"Bar2",         nullptr,     8640, 3960, 2655,  135, Ours,    nullptr,             MsSansSerif, Plain,           "Line 2 progress",         nullptr},
    {"Label22",      nullptr,      240, 4320, 2535,  375, Caption, "Total:",            MsSansSerif, Plain,           nullptr,                   nullptr},
    // Line 2's three captions were designed 3135 wide, 240 twips past the window's right
    // edge; they end at the edge instead. Their texts sit at their left and are unchanged.
    {"Label25",      nullptr,     8520, 4320, 2895,  375, Caption, "Total:",            MsSansSerif, Plain,           nullptr,                   nullptr},
    {"Total1",       nullptr,      960, 4320, 1695,  285, Ours,    nullptr,             MsSansSerif, Display,         "Line 1 total",            nullptr},
    {"Total2",       nullptr,     9240, 4320, 1815,  285, Ours,    nullptr,             MsSansSerif, Display,         "Line 2 total",            nullptr},
    {"Label23",      nullptr,      240, 4680, 2535,  375, Caption, "Position:",         MsSansSerif, Plain,           nullptr,                   nullptr},
    {"Label26",      nullptr,     8520, 4680, 2895,  375, Caption, "Position:",         MsSansSerif, Plain,           nullptr,                   nullptr},
    {"Pos1",         nullptr,      960, 4680, 1695,  285, Ours,    nullptr,             MsSansSerif, Display,         "Line 1 position",         nullptr},
    {"Pos2",         nullptr,     9240, 4680, 1815,  285, Ours,    nullptr,             MsSansSerif, Display,         "Line 2 position",         nullptr},
    {"Label24",      nullptr,      240, 5040, 2535,  375, Caption, "Rest:",             MsSansSerif, Plain,           nullptr,                   nullptr},
    {"Label27",      nullptr,     8520, 5040, 2895,  375, Caption, "Rest:",             MsSansSerif, Plain,           nullptr,                   nullptr},
    {"Left1",        nullptr,      960, 5040, 1695,  285, Ours,    nullptr,             MsSansSerif, Display,         "Line 1 rest",             nullptr},
    {"Left2",        nullptr,     9240, 5040, 1815,  285, Ours,    nullptr,             MsSansSerif, Display,         "Line 2 rest",             nullptr},
    {"Label16",      nullptr,      120, 5520, 2655,  255, Caption, "Positionswahl",     MsSansSerif, Bold | Centred,  nullptr,                   nullptr},
    {"Label17",      nullptr,     8520, 5400, 2775,  255, Caption, "Positionswahl",     MsSansSerif, Bold | Centred,  nullptr,                   nullptr},
    {"PosLine1",     nullptr,      120, 5760, 2655,  255, Ours,    nullptr,             MsSansSerif, Plain,           "Line 1 position slider",  nullptr},
    {"PosLine2",     nullptr,     8640, 5640, 2535,  255, Ours,    nullptr,             MsSansSerif, Plain,           "Line 2 position slider",  nullptr},
    {"Line1Stop",    nullptr,      120, 6120,  855,  375, Ours,    "Stop",              MsSansSerif, Plain,           "Line 1 Stop",             nullptr},
    {"Line2Stop",    nullptr,    10320, 6120,  975,  255, Ours,    "Stop",              MsSansSerif, Plain,           "Line 2 Stop",             nullptr},
    {"Line1Pause",   nullptr,      960, 6120,  855,  375, Ours,    "Pause",             MsSansSerif, Plain,           "Line 1 Pause",            nullptr},
    {"Line2Pause",   nullptr,     9480, 6120,  855,  255, Ours,    "Pause",             MsSansSerif, Plain,           "Line 2 Pause",            nullptr},
    {"Line1Play",    nullptr,     1800, 6120,  975,  375, Ours,    "Start",             MsSansSerif, Plain,           "Line 1 Start",            nullptr},
    {"Line2Play",    nullptr,     8520, 6120,  975,  255, Ours,    "Start",             MsSansSerif, Plain,           "Line 2 Start",            nullptr},
    {"Positioner1",  nullptr,      720, 6600, 1335,  285, Ours,    nullptr,             MsSansSerif, Display | RightAligned, "Line 1 volume readout", nullptr},
    {"Positioner2",  nullptr,     9480, 6480, 1215,  285, Ours,    nullptr,             MsSansSerif, Display | RightAligned, "Line 2 volume readout", nullptr},
    // The vertical stroke of each points up at its line's volume slider.
    {"Label11",      nullptr,     2160, 6600, 1095,  255, Caption, "Line 1 ___|",       MsSansSerif, Bold | Blue,     nullptr,                   nullptr},
    {"Label12",      nullptr,     8160, 6480, 1095,  255, Caption, "|____ Line 2",      MsSansSerif, Bold | Blue,     nullptr,                   nullptr},
    {"Frame2",       nullptr,      120, 6840, 2535,  615, Frame,   "Balance",           Arial,       Bold,            nullptr,                   nullptr},
    {"Frame3",       nullptr,     8760, 6840, 2535,  615, Frame,   "Balance",           Arial,       Bold,            nullptr,                   nullptr},
    {"Slider2",      "Frame2",     360,  240, 1815,  255, Ours,    nullptr,             MsSansSerif, Plain,           "Line 1 balance",          nullptr},
    {"Slider3",      "Frame3",     360,  240, 1815,  255, Ours,    nullptr,             MsSansSerif, Plain,           "Line 2 balance",          nullptr},
    {"Label4",       "Frame2",     120,  240,  135,  255, Caption, "L",                 Arial,       Bold,            nullptr,                   nullptr},
    {"Label6",       "Frame3",     120,  240,  135,  255, Caption, "L",                 Arial,       Bold,            nullptr,                   nullptr},
    {"Label5",       "Frame2",    2280,  240,  135,  255, Caption, "R",                 Arial,       Bold,            nullptr,                   nullptr},
    {"Label7",       "Frame3",    2280,  240,  135,  255, Caption, "R",                 Arial,       Bold,            nullptr,                   nullptr},
    {"Frame1",       nullptr,     3360, 5760, 4575,  975, Frame,   "Mixer",             MsSansSerif, Bold,            nullptr,                   nullptr},
    {"Slider1",      "Frame1",     120,  240, 4335,  555, Ours,    nullptr,             MsSansSerif, Plain,           "Crossfader",              nullptr},
    {"Label2",       nullptr,     4440, 7200,  615,  255, Ours,    "Email",             MsSansSerif, Link,            "Email",                   nullptr},
    {"Command1",     nullptr,     5400, 7200,  615,  255, Ours,    "Info",              MsSansSerif, Plain,           "Info",                    nullptr},
    {"Label1",       nullptr,     6240, 7200, 1215,  255, Ours,    "Homepage",          MsSansSerif, Link,            "Homepage",                "weitere Programme"},
};

// Where controls share a top edge they go left to right; the readout boxes lie inside the
// volume slider's height and the tag frame's, after both of them.
constexpr const char *tabOrder[] = {
    "File1", "Drive1", "Dir1",
    "VolumeLine1",
    "Artist1", "Title1", "Album1", "Year1", "Comment1",
    "Total1", "Pos1", "Left1",
    "PosLine1",
    "Line1Stop", "Line1Pause", "Line1Play",
    "Positioner1",
    "Slider2",
    "Slider1",
    "Drive2", "Dir2", "File2",
    "VolumeLine2",
    "Artist2", "Title2", "Album2", "Year2", "Comment2",
    "Total2", "Pos2", "Left2",
    "PosLine2",
    "Line2Play", "Line2Pause", "Line2Stop",
    "Positioner2",
    "Slider3",
    "Label2", "Command1", "Label1",
};

// Links neighbours pairwise into one chain. Each name in tabOrder should appear once, because a
// control listed twice would be moved to its later place in the chain.
void applyTabOrder(QWidget *form)
{
    // The last control actually found, not the last name tried; it stays null until the first
    // match.
    QWidget *previous = nullptr;
    for (const char *name : tabOrder) {
        // The search is recursive, so controls inside a frame, such as Artist1 in Line1Info, are
        // found from the form as well.
        QWidget *control = form->findChild<QWidget *>(QString::fromLatin1(name));
        // Skipping before `previous` changes keeps the chain whole: with Drive1 absent, File1 is
        // linked straight to Dir1.
        if (!control)
            continue; // reported by applyLayout() with the row
        // The first control found has nothing before it to link from, so n controls found give n -
        // 1 links.
        if (previous)
            QWidget::setTabOrder(previous, control);
        previous = control;
    }
}

} // namespace

// The span points into the constant table, which lives as long as the program, so callers may keep
// it and need not free anything.
std::span<const LayoutRow> mainWindowLayout()
{
    return rows;
}

// Meant to run before the form is shown, since changing window flags hides a visible widget. The
// names returned are those of rows whose control or frame was not found; an empty list means every
// row was applied.
QStringList applyMainWindowLayout(QWidget *form)
{
    form->setWindowTitle(QString::fromLatin1(MainWindowTitle));
    form->setWindowIcon(programIcon());
    // Needed ahead of the form's own font on the next line; applyLayout() makes the same call, but
    // only after that font has been set.
    installFontSubstitutes();
    // The form's default, inherited by children without a font of their own; each row then sets
    // its control's font explicitly. 8.25 points become 8.25 * 96 / 72 = 11 pixels.
    form->setFont(layoutFont(Arial));
    // A fixed single border: the fixed size takes the resize handles, the missing hint the
    // maximize button.
    form->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                         | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                         | Qt::WindowCloseButtonHint);
    // Goes through the same rounding as the controls, so a control ending at the window's edge in
    // twips ends there in pixels too. A width of 11415 twips, where Label25 ends (8520 + 2895),
    // gives (11415 + 7) / 15 = 761 pixels.
    form->setFixedSize(twipsToPixels(0, 0, MainWindowWidthTwips, MainWindowHeightTwips).size());
    // Called once the size is fixed, so the form already has its final dimensions here.
    centreWhenShown(form);
    // Finds captions and frames by name before making them, so applying the table to the same form
    // again reuses them and adds no duplicates.
    const QStringList missing = applyLayout(form, rows);
    // Adds nothing to `missing`: the names in tabOrder also have rows in the table, so an absent
    // control is already in the list.
    applyTabOrder(form);
    return missing;
}
