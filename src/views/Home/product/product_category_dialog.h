#pragma once
// The dialog that creates a product category: one name field, Cancel and
// Save, on a card over the dimmed window; Save asks for confirmation, then
// creates the category on the server. A tap outside does not close it.
#include "platform/json.h"
#include "views/Home/product/product_screen_parts.h"

#include <QPointer>
#include <QWidget>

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
    // The notice's text key and the time it names; the name stays as sent
    // while the category may exist under it.
    QString m_noticeKey;
    QString m_checksAgainAt;
    bool m_working = false;
};
