#pragma once
// Qt input events to framework events. Positions are divided by the window's zoom factor, so
// widgets always see logical pixels.
#include <QKeyEvent>
#include <QWheelEvent>
#include <optional>

#include "vorn_ui/event.h"

namespace vorn_ui {

Modifiers to_modifiers(Qt::KeyboardModifiers m);
Key to_key(int qt_key);
std::optional<PointerButton> to_button(Qt::MouseButton b);
Point to_logical(QPointF widget_pos, double zoom);
KeyEvent translate_key(const QKeyEvent& e);
// Lines for a notched wheel (angle delta, 120 per notch, times the desktop's lines per notch);
// pixels when the device reports them (touchpads).
Wheel translate_wheel(const QWheelEvent& e, double zoom, int lines_per_notch);

}  // namespace vorn_ui
