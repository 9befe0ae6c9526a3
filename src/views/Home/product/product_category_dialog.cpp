#include "views/Home/product/product_category_dialog.h"

#include "platform/async.h"
#include "shared/localization/localization.h"
#include "shared/toast/toast_message.h"
#include "shared/widgets/textfield_theme.h"
#include "shared/widgets/widget_theme.h"
#include "views/Home/product/product_form_service.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

CreateCategoryDialog::CreateCategoryDialog(QWidget *parent, const QString &title, const QString &initialName,
                                           YesNoQuestion confirmation, QuestionHandler ask)
    : QDialog(parent ? parent->window() : nullptr), m_confirmation(std::move(confirmation)), m_ask(std::move(ask))
{
    const WidgetTheme &theme = WidgetTheme::current();
    setWindowTitle(title);
    setModal(true);
    setFixedWidth(400);
    setStyleSheet(QStringLiteral("QDialog { background: %1; } QLabel { color: %2; }")
                      .arg(theme.card.name(), theme.onSurface.name()));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(16);
    auto *heading = new QLabel(title, this);
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    heading->setFont(bold);
    column->addWidget(heading);

    TextfieldOptions options;
    options.onChanged = [this](const QString &) { refresh(); };
    options.onSubmitted = [this](const QString &) {
        if (m_save->isEnabled())
            async::spawn(trySave(), QStringLiteral("CreateCategoryDialog"));
    };
    m_name = new TextfieldTheme(tx("name") + QStringLiteral("*"), options, this);
    m_name->setText(initialName);
    column->addWidget(m_name);

    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(6);
    m_progress->hide();
    column->addWidget(m_progress);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancel = new QPushButton(tx("cancel"), this);
    m_cancel->setProperty("flat", true);
    m_save = new QPushButton(tx("save"), this);
    m_save->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    column->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this,
            [this] { async::spawn(trySave(), QStringLiteral("CreateCategoryDialog")); });
    refresh();
}

void CreateCategoryDialog::refresh()
{
    const bool empty = m_name->text().trimmed().isEmpty();
    m_name->setColorEmpty(empty);
    m_save->setEnabled(!empty && !m_working);
    m_save->setVisible(!m_working);
    m_cancel->setVisible(!m_working);
    m_progress->setVisible(m_working);
}

QCoro::Task<> CreateCategoryDialog::trySave()
{
    if (m_working || m_name->text().trimmed().isEmpty())
        co_return;
    QPointer<CreateCategoryDialog> self(this);
    const bool yes = co_await m_ask(this, m_confirmation);
    if (!self || !yes)
        co_return;
    const QString typed = m_name->text();
    m_working = true;
    refresh();
    const ActionResult result = co_await postProductCategory(ScreenContext(parentWidget()), typed);
    if (!self)
        co_return;
    m_working = false;
    if (json::boolean(result, "success")) {
        emit created(result.value("category", Json::object()), typed);
        accept();
        ToastMessage::show(parentWidget() ? parentWidget() : this, QStringLiteral("Categoría creada con éxito"),
                           ToastType::success);
        co_return;
    }
    refresh();
    QString message = json::text(result, "message");
    if (message.isEmpty())
        message = QStringLiteral("Error al crear");
    ToastMessage::show(this, message, ToastType::failure);
}
