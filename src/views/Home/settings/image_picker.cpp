/*
 * Lets the user choose one image file and returns its bytes undecoded. It also keeps the
 * process-wide picker that new forms take.
 */
#include "views/Home/settings/image_picker.h"

#include "shared/localization/localization.h"
#include "shared/widgets/dialog_answer.h"

#include <QFile>
#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>

QCoro::Task<std::optional<QByteArray>> FileDialogImagePicker::pickImage(QWidget *parent)
{
    QPointer<QFileDialog> dialog
        = new QFileDialog(parent, QString(), QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                          tx("imageFiles") + QStringLiteral(" (*.png *.jpg *.jpeg *.bmp *.gif *.webp)"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    QFileDialog *shown = dialog.data();
    const int answer = co_await openAndWaitForAnswer(shown);
    // Read before it goes: the picked file lives in the dialog.
    QStringList files;
    // The dialog may be destroyed with its parent during the wait; the list then stays empty and
    // nothing is returned.
    if (dialog) {
        files = dialog->selectedFiles();
        dialog->deleteLater();
    }
    if (answer != QDialog::Accepted || files.isEmpty())
        co_return std::nullopt;
    QFile file(files.first());
    // A file that cannot be opened counts as none picked.
    if (!file.open(QIODevice::ReadOnly))
        co_return std::nullopt;
    std::optional<QByteArray> bytes = file.readAll();
    co_return bytes;
}

namespace {
std::shared_ptr<ImagePicker> &imagePickerSlot()
{
    // Created at first use; getter and setter share this one slot, and forms holding the old
    // picker keep it.
    static std::shared_ptr<ImagePicker> picker = std::make_shared<FileDialogImagePicker>();
    return picker;
}
} // namespace

std::shared_ptr<ImagePicker> defaultImagePicker() { return imagePickerSlot(); }
void setDefaultImagePicker(std::shared_ptr<ImagePicker> picker) { imagePickerSlot() = std::move(picker); }
