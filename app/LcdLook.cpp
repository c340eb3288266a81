/*
 * Gives the LCD panel its colours, fonts and sizes in one pass over widgets that already exist.
 * Colours come from a style sheet tied to object names, fonts and sizes from direct calls, so
 * renaming a widget in the form silently drops its styling. Widgets looked up by name are skipped
 * when absent.
 */
#include "LcdLook.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

namespace LcdLook {

namespace {

QFont sized(QFont font, int pixels, bool bold)
{
    // Pixels and not points, so that the text keeps its proportion to the pixel sizes set
    // elsewhere here. The font is a copy, so the caller's stays as it was.
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

template<class T>
T *child(QWidget *panel, const char *name)
{
    // Searches all levels below the panel and gives null when the name or the type does not match;
    // callers test for that.
    return panel->findChild<T *>(QLatin1String(name));
}

} // namespace

void apply(QWidget *panel)
{
    // A fixed-width face keeps the digits from jumping as the reading changes.
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setStyleHint(QFont::Monospace);
    // Taken before the style sheet is set, as the common base for all texts except the digits.
    const QFont plain = panel->font();

    // The panel keeps its height but takes the width of the dock column, which the record
    // tables below decide: a fixed width there cut the tables' Time column.
    panel->setMaximumWidth(QWIDGETSIZE_MAX);
    if (QWidget *dock = panel->parentWidget())
        if (dock->inherits("QDockWidget"))
            dock->setMaximumWidth(QWIDGETSIZE_MAX);

    // Replaces any sheet set on the panel before. The alarm rule depends on a dynamic property:
    // after changing it, the style must be polished again for the colour to follow. The selection
    // background equals the display background, so selected digits show no coloured box.
    panel->setStyleSheet(
        QStringLiteral("#dockWidgetContents_3 { background: #14191d; }"
                       "#frameHeader { background: #1f272d; border: none; border-radius: 3px; }"
                       "#frameFooter { background: #14191d; border: none; }"
                       "#dockWidgetContents_3 QLabel { color: #d6e2ea; }"
                       "#lblH1 { color: #7cc4ff; }"
                       "#dockWidgetContents_3 QLabel#lblH5 { color: #ffc857; font-weight: bold; }"
                       "#edtLCD { background: #14191d; color: #f4f8fb; border: none;"
                       " selection-background-color: #14191d; }"
                       "#edtLCD:disabled { color: #6c7a84; }"
                       "#edtLCD[alarm=\"true\"] { color: #ff5252; }"
                       "#frameFooter QPushButton { padding: 1px 2px; }"));

    if (auto *reading = child<QLineEdit>(panel, "edtLCD")) {
        reading->setFont(sized(mono, 36, true));
        // The field only displays, so clicking or tabbing must not put the keyboard focus into it.
        reading->setFocusPolicy(Qt::NoFocus);
        reading->setContextMenuPolicy(Qt::NoContextMenu);
    }
    if (auto *unit = child<QLabel>(panel, "lblUnit")) {
        // The font has to be set before the width is measured, because the metrics below are taken
        // from it.
        unit->setFont(sized(plain, 20, true));
        // Room for the widest unit ("mVDC", "dBm", "MHz") beside the digits.
        unit->setMinimumWidth(QFontMetrics(unit->font()).horizontalAdvance(QStringLiteral("mVDC"))
                              + 6);
        unit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    if (auto *h1 = child<QLabel>(panel, "lblH1"))
        h1->setFont(sized(plain, 14, true));
    if (auto *h2 = child<QLabel>(panel, "lblH2")) {
        h2->setFont(sized(plain, 11, false));
        h2->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    for (QPushButton *key : panel->findChildren<QPushButton *>()) {
        // The name prefix picks out the soft keys; other buttons under the panel keep their font
        // and height.
        if (key->objectName().startsWith(QLatin1String("btnFun"))) {
            key->setFont(sized(plain, 11, false));
            // Two lines of 11 pixel text take at least 22 pixels, which leaves room for line
            // spacing, padding and the border.
            key->setMinimumHeight(38);
        }
    }
}

} // namespace LcdLook
