#pragma once
// The dialog that creates a product category: one name field, Cancel and
// Save, on a card over the dimmed window; Save asks for confirmation, then
// creates the category on the server. A tap outside does not close it.
#include "API/catalogue_write.h"
#include "platform/json.h"
#include "views/Home/product/product_screen_parts.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class ModalOverlay;
class QLabel;
class QProgressBar;
class QPushButton;
class TextfieldTheme;

class CreateCategoryDialog : public QWidget
{
    Q_OBJECT
public:
    // Opens the dialog over `screen`'s window; it closes with the screen.
    static CreateCategoryDialog *open(QWidget *screen, const QString &title, const QString &initialName,
                                      YesNoQuestion confirmation, QuestionHandler ask = askYesNo);

    TextfieldTheme *nameField() const { return m_name; }
    // What a save that may have made the category left to say; hidden until then.
    QLabel *notice() const { return m_notice; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }
    bool isWorking() const { return m_working; }
    ModalOverlay *overlay() const;

    // Save as the button runs it.
    QCoro::Task<> trySave();
    // Closes the card (Cancel, Escape, or after the category was created).
    void dismiss();

signals:
    // The server's record and the name as typed; the dialog then closes.
    void created(const Json &category, const QString &typedName);

private:
    CreateCategoryDialog(QWidget *screen, const QString &title, const QString &initialName, YesNoQuestion confirmation,
                         QuestionHandler ask);
    void refresh();
    void showNotice();

    QPointer<QWidget> m_screen;
    YesNoQuestion m_confirmation;
    QuestionHandler m_ask;
    TextfieldTheme *m_name;
    QPushButton *m_save;
    QPushButton *m_cancel;
    QProgressBar *m_progress;
    QLabel *m_notice;
    // The last save's end while a category may exist under the name sent:
    // its notice is shown and the name stays as sent.
    std::optional<api::CatalogueOutcome> m_pending;
    bool m_working = false;
};
