#pragma once
#include <QByteArrayView>

namespace record_store {

class Keystore;
class TypeRegistry;

class FrameHelper
{
public:
    // Decodes the bytes of a whole box file into the keystore (without change
    // events). Returns -1 when the bytes end right after an intact frame (or
    // are empty), else the offset of the first frame that is not intact.
    // An intact frame whose key or value cannot be decoded throws.
    static qint64 framesFromBytes(QByteArrayView bytes, Keystore &keystore, const TypeRegistry &registry);
};

} // namespace record_store
