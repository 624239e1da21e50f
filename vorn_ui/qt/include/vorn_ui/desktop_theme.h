#pragma once
// The theme the desktop asks for, read through the Qt back end.
#include "vorn_ui/theme.h"

namespace vorn_ui {

// VORN_UI_THEME=dark|light when set; else dark when the desktop prefers a dark colour scheme
// (freedesktop portal setting, else the GTK theme name); light otherwise. Needs a running
// application for the desktop query.
Theme desktop_theme();

}  // namespace vorn_ui
