/*
 * Runs the create-category dialog from opening to the server's answer. A save asks for
 * confirmation, sends the name and ends in one of three ways: created and closed, failed with the
 * name free to edit, or possibly created. In the last case m_pending keeps the outcome, which
 * locks the name, shows the notice and is handed to the next save so that it looks for the earlier
 * send. refresh() derives the state of the controls from m_working, m_pending and the text, so it
 * has to run after each change to them.
 */
#include "views/Home/product/product_category_dialog.h"

#include "platform/async.h"
#include "shared/format/notice_text.h"
#include "shared/localization/localization.h"
#include "shared/toast/toast_message.h"
#include "shared/widgets/modal_overlay.h"
#include "shared/widgets/outlined_field_frame.h"
#include "shared/widgets/own_text_style.h"
#include "shared/widgets/textfield_theme.h"
#include "shared/widgets/widget_theme.h"
#include "views/Home/product/product_form_service.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

CreateCategoryDialog *CreateCategoryDialog::open(QWidget *screen, const QString &title, const QString &initialName,
                                                 YesNoQuestion confirmation, QuestionHandler ask)
{
    auto *dialog = new CreateCategoryDialog(screen, title, initialName, std::move(confirmation), std::move(ask));
    auto *overlay = new ModalOverlay(screen, dialog, 420);
    overlay->setObjectName(QStringLiteral("createCategoryDialog"));
    // Escape does nothing during a save; Cancel is hidden then too, so the dialog stays to show
    // how the save ended.
    overlay->setEscapeAction([dialog] {
        if (!dialog->isWorking())
            dialog->dismiss();
    });
    overlay->open();
    dialog->nameField()->editor()->setFocus(Qt::OtherFocusReason);
    return dialog;
}

CreateCategoryDialog::CreateCategoryDialog(QWidget *screen, const QString &title, const QString &initialName,
                                           YesNoQuestion confirmation, QuestionHandler ask)
    : m_screen(screen)
    , m_confirmation(std::move(confirmation))
    , m_ask(std::move(ask))
{
    setObjectName(QStringLiteral("createCategoryContent"));
    const WidgetTheme &theme = WidgetTheme::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto *heading = new QLabel(title, this);
    heading->setProperty("role", "title");
    QFont bold = theme.titleLarge;
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);

    TextfieldOptions options;
    options.maxLines = 1;
    options.onChanged = [this](const QString &) { refresh(); };
    // Enter reaches the card, which presses Save (the default button).
    m_name = new TextfieldTheme(tx("name") + QStringLiteral("*"), options, this);
    m_name->setText(initialName);
    column->addWidget(m_name);

    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("categoryNotice"));
    m_notice->setWordWrap(true);
    m_notice->hide();
    column->addWidget(m_notice);

    m_progress = new QProgressBar(this);
    // An empty range makes the bar a busy indicator, as the length of a save is not known.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(6);
    m_progress->hide();
    column->addWidget(m_progress);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancel = new QPushButton(tx("cancel"), this);
    m_cancel->setObjectName(QStringLiteral("categoryCancel"));
    m_cancel->setProperty("flat", true);
    m_save = new QPushButton(tx("save"), this);
    m_save->setObjectName(QStringLiteral("categorySave"));
    m_save->setDefault(true);
    for (QPushButton *b : {m_cancel, m_save}) {
        b->setCursor(Qt::PointingHandCursor);
        b->setMinimumHeight(36);
    }
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    column->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &CreateCategoryDialog::dismiss);
    connect(m_save, &QPushButton::clicked, this,
            [this] { async::spawn(trySave(), QStringLiteral("CreateCategoryDialog")); });
    // The name locked to what was sent shows it.
    OutlinedFieldFrame::drawLockedFieldsAsLocked(this);
    // The notice is built from the language and coloured from the theme, so both are redone when
    // either changes.
    followThemeAndLanguage(this, [this] { showNotice(); });
    refresh();
}

// Found by walking up the parents, since the dialog keeps no pointer to the card that holds it;
// null when no overlay is among them.
ModalOverlay *CreateCategoryDialog::overlay() const
{
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *o = qobject_cast<ModalOverlay *>(w))
            return o;
    return nullptr;
}

// Does not look at m_working itself: Escape checks it first, and trySave() clears it before
// closing.
void CreateCategoryDialog::dismiss()
{
    if (ModalOverlay *o = overlay())
        o->dismiss();
}

void CreateCategoryDialog::refresh()
{
    const bool empty = m_name->text().trimmed().isEmpty();
    m_name->setColorEmpty(empty);
    // A name that may have made a category is looked for by the next save:
    // it stays as sent.
    m_name->setReadOnly(m_working || m_pending.has_value());
    // Only blank text disables Save. A locked name can still be saved, which is how a pending
    // create is looked for again.
    m_save->setEnabled(!empty && !m_working);
    m_save->setVisible(!m_working);
    m_cancel->setVisible(!m_working);
    m_progress->setVisible(m_working);
}

QCoro::Task<> CreateCategoryDialog::trySave()
{
    // Repeats the button's conditions because trySave() is public and can be called without the
    // button.
    if (m_working || m_name->text().trimmed().isEmpty())
        co_return;
    // The dialog can be destroyed during either wait below, so self is tested after each one
    // before any member is touched.
    QPointer<CreateCategoryDialog> self(this);
    const bool yes = co_await m_ask(m_screen ? m_screen.data() : this, m_confirmation);
    if (!self || !yes)
        co_return;
    // Read after the confirmation and kept as a copy: the same text is sent and later given to
    // created(). It goes out untrimmed, so " Drinks" keeps its space.
    const QString typed = m_name->text();
    m_working = true;
    refresh();
    const ScreenContext context(m_screen.data());
    // The send this dialog's earlier try waited on or left possibly done is
    // looked for, even once another dialog's answer settled its record.
    std::optional<api::PendingCatalogueWrite> awaited;
    if (m_pending)
        awaited = m_pending->awaited;
    const api::CatalogueOutcome outcome = co_await postProductCategory(context, typed, awaited);
    if (!self)
        co_return;
    // Cleared before the outcomes part, so that each path leaves the dialog usable or free to
    // close.
    m_working = false;
    // Signed out, or another session begun meanwhile: the dialog keeps what
    // it was told, and nothing is said over that session's screens.
    if (outcome.sessionEnded) {
        // Whether the outcome carries a recorded send, not how it ended, decides if the name stays
        // locked.
        m_pending.reset();
        if (outcome.recorded)
            m_pending = outcome;
        showNotice();
        refresh();
        co_return;
    }
    if (outcome.succeeded()) {
        // Chosen before dismiss(), and the screen is preferred, because the message has to outlast
        // the closing dialog.
        QWidget *toastHost = m_screen ? m_screen.data() : window();
        // Emitted before closing, while the dialog is still there as sender. Without a "category"
        // in the result, listeners get an empty object.
        emit created(outcome.result.value("category", Json::object()), typed);
        dismiss();
        ToastMessage::show(toastHost, QStringLiteral("Categoría creada con éxito"), ToastType::success);
        co_return;
    }
    // A category that may exist under the name sent is looked for by the
    // next Guardar: the notice under the field says so, in the form's
    // language, and the name stays as sent.
    m_pending.reset();
    // The newest outcome replaces the older one. When nothing is recorded, m_pending stays empty
    // and refresh() makes the name editable again.
    if (outcome.recorded)
        m_pending = outcome;
    showNotice();
    refresh();
    // With no fallback key given the text can come back empty; the general message then stands in.
    QString message = catalogueOutcomeText(outcome, QString());
    if (message.isEmpty())
        message = QStringLiteral("Error al crear");
    // Shown on the dialog itself, which stays open for another try.
    ToastMessage::show(this, message, ToastType::failure);
}

void CreateCategoryDialog::showNotice()
{
    // Without a pending outcome the label is only hidden; its old text is replaced the next time
    // it is shown.
    m_notice->setVisible(m_pending.has_value());
    if (!m_pending)
        return;
    m_notice->setText(noticeText(m_pending->notice, m_pending->checksAgainAt, m_pending->cause));
    setOwnTextColor(m_notice, WidgetTheme::current().error);
}
