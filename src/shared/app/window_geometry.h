#pragma once
// The main window's size and place: the first run fits it to the screen's
// free area (a 1366 x 768 laptop included); later runs open it where the
// user left it, as long as that still lies on a screen.
class QWidget;

// Sizes `window` before it is shown and keeps its geometry in the
// preferences store from then on.
void fitAndRememberWindow(QWidget *window);
