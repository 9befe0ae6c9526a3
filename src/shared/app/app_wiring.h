#pragma once
// Connects the parts of the application that do not know each other: the
// screens the menu drawer opens, the session-change hooks of the catalogue
// synchronisations and the session end's way back to the login screen.
// The program and the end-to-end test compose the application through it.
void wireApplicationScreens();
