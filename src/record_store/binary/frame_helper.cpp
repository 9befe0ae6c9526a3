#include "record_store/binary/frame_helper.h"

#include "record_store/binary/binary_reader_impl.h"
#include "record_store/binary/value_arena.h"
#include "record_store/box/keystore.h"

namespace record_store {

qint64 FrameHelper::framesFromBytes(QByteArrayView bytes, Keystore &keystore, const TypeRegistry &registry)
{
    qint64 recoveryOffset = -1;
    {
        // The decoded values take about as many bytes as the file holds.
        auto *arena = new detail::ValueArena(bytes.size());
        keystore.watchArena(arena);
        struct Finish
        {
            detail::ValueArena *arena;
            ~Finish() { arena->finish(); }
        } finish{arena};
        BinaryReaderImpl reader(bytes, registry);
        reader.setArena(arena);
        while (reader.availableBytes() > 0) {
            const qint64 offset = reader.position();
            FramePtr frame = reader.readFrame(offset);
            if (!frame) {
                recoveryOffset = offset;
                break;
            }
            frame->fromArena = true;
            keystore.insert(std::move(frame), false);
        }
    }
    // Records written more than once left their older values behind.
    keystore.settleArenas();
    return recoveryOffset;
}

} // namespace record_store
