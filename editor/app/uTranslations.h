#pragma once
// Qt's own texts (file dialogs, standard buttons, a text field's context
// menu) in Japanese, from the translations the system installs for Qt.
// Returns false when they are not installed; the editor then runs on with
// Qt's English texts.
bool InstallQtTranslations();
