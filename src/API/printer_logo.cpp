#include "API/printer_logo.h"

#include "API/pos.h"

namespace {

// The last logo decoded, kept beside the organisation data it was read from.
struct DecodedLogo
{
    QByteArray bytes;
    QImage image;
};

DecodedLogo &decodedLogo()
{
    static DecodedLogo logo;
    return logo;
}

} // namespace

QImage printerLogoImage()
{
    if (!POS::printerLogo || POS::printerLogo->isEmpty())
        return {};
    DecodedLogo &logo = decodedLogo();
    if (logo.bytes != *POS::printerLogo) {
        logo.image = QImage::fromData(*POS::printerLogo);
        logo.bytes = *POS::printerLogo;
    }
    return logo.image;
}
