#include "views/Home/settings/image_picker.h"

#include <QFile>
#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>
#include <QCoro/QCoroSignal>

QCoro::Task<std::optional<QByteArray>> FileDialogImagePicker::pickImage(QWidget *parent)
{
    QPointer<QFileDialog> dialog = new QFileDialog(parent, QString(),
                                                   QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                                                   QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp *.gif *.webp)"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->open();
    const auto result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog || result != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        co_return std::nullopt;
    QFile file(dialog->selectedFiles().first());
    if (!file.open(QIODevice::ReadOnly))
        co_return std::nullopt;
    co_return file.readAll();
}

namespace {
std::shared_ptr<ImagePicker> &slot()
{
    static std::shared_ptr<ImagePicker> picker = std::make_shared<FileDialogImagePicker>();
    return picker;
}
} // namespace

std::shared_ptr<ImagePicker> defaultImagePicker() { return slot(); }
void setDefaultImagePicker(std::shared_ptr<ImagePicker> picker) { slot() = std::move(picker); }
