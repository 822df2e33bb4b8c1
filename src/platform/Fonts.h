#pragma once
// Fonts the window may need to bring along where the system lacks them.
#include <QStringList>

// Font files with the metrics of Tahoma, the window's font, to load when no font of
// that name is installed: on Debian, Wine's own Tahoma (package fonts-wine), kept
// outside the folders the system's font configuration searches. Only those that
// exist; none on Windows, which has Tahoma.
QStringList tahomaFallbackFiles();
