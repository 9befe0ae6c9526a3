#pragma once
// Keyboard rules that hold on every screen: Enter presses the focused button
// as Space does (toolkits only do that inside their own dialogs).
class QObject;

// Installs the rules on the application once; later calls do nothing.
void installKeyboardBehaviour();

class QWidget;

// Puts the focus into `field` when `screen` is first shown, so typing starts
// in its first field (or its search).
void focusOnFirstShow(QWidget *screen, QWidget *field);
