#pragma once
// The organisation's logo (POS::printerLogo) as an image. Every ticket prints
// it, so the bytes are decoded once for each logo the organisation sets.
#include <QImage>

// A null image when there is no logo or its bytes do not decode.
QImage printerLogoImage();
