#include "record_store/binary/frame_helper.h"

#include "record_store/binary/binary_reader_impl.h"
#include "record_store/box/keystore.h"

namespace record_store {

qint64 FrameHelper::framesFromBytes(QByteArrayView bytes, Keystore &keystore, const TypeRegistry &registry)
{
    BinaryReaderImpl reader(bytes, registry);
    while (reader.availableBytes() > 0) {
        const qint64 offset = reader.position();
        FramePtr frame = reader.readFrame(offset);
        if (!frame)
            return offset;
        keystore.insert(std::move(frame), false);
    }
    return -1;
}

} // namespace record_store
