#pragma once
// Whether a window can be shown at all, decided before the application object is
// made: without a display Qt's platform plugin aborts the process, in English.

// True when the platform Qt would load finds its display: the one QT_QPA_PLATFORM
// names (any of a list), else X11 (DISPLAY) or Wayland (WAYLAND_DISPLAY). Always on
// Windows and macOS.
bool hasDisplay();
