#pragma once
// Qt's own texts (file dialogs, standard buttons, the text fields' menus)
// in the application's language, from the translations installed with Qt.

// Loads them for the current language now and again at every change of it.
void followLanguageWithQtTranslations();
