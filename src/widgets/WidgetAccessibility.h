#pragma once

// Lets assistive technology read the self-painted widgets with their true roles: the gauge as a
// progress bar with its value, the caption panel as a group named by its caption, the
// splitters' bars as separators. Safe to call more than once.
void InstallWidgetAccessibility();
