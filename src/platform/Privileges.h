#pragma once
// Who the program runs as, where it matters to what it may start.

// Whether the process runs as the superuser (root). Never on Windows, where the
// engine's sandbox does not depend on it.
bool runsAsSuperUser();
