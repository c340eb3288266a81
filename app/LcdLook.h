#pragma once

class QWidget;

// The look of the LCD panel: a dark display with large fixed-width digits that read from
// across a bench, the unit beside them, the function and range above, and soft keys whose
// two-line labels fit.
namespace LcdLook {

// Styles the panel's widgets (found by their object names under `panel`).
void apply(QWidget *panel);

} // namespace LcdLook
