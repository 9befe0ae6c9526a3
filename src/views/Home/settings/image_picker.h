#pragma once
// Where the organisation form gets a new logo from: one image file, its bytes
// as they are on disk. The desktop asks with a file dialog; tests put in
// their own picker.
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

class QWidget;

class ImagePicker
{
public:
    virtual ~ImagePicker() = default;
    // The picked file's bytes, or nothing when the user picked none.
    virtual QCoro::Task<std::optional<QByteArray>> pickImage(QWidget *parent) = 0;
};

// An open-file dialog over the pictures folder, filtered to images.
class FileDialogImagePicker : public ImagePicker
{
public:
    QCoro::Task<std::optional<QByteArray>> pickImage(QWidget *parent) override;
};

// The picker new forms use; the desktop one unless replaced.
std::shared_ptr<ImagePicker> defaultImagePicker();
void setDefaultImagePicker(std::shared_ptr<ImagePicker> picker);
