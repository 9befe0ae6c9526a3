// libFuzzer target: decodes arbitrary bytes as a box file. Decoding errors
// are expected and caught; a crash, a sanitizer report or an offset outside
// the input is a finding.
#include "record_store/adapters/adapters.h"
#include "record_store/binary/frame_helper.h"
#include "record_store/box/keystore.h"
#include "record_store/crypto/crc32.h"
#include "record_store/registry/type_registry_impl.h"

#include <cstdint>
#include <cstdlib>
#include <exception>

using namespace record_store;

namespace {
TypeRegistryImpl &registry()
{
    static TypeRegistryImpl r = [] {
        TypeRegistryImpl reg;
        reg.registerAdapter(std::make_shared<DateTimeWithTimezoneAdapter>(), true);
        reg.registerAdapter(std::make_shared<DateTimeAdapter>(), true);
        reg.registerAdapter(std::make_shared<BigIntAdapter>(), true);
        reg.registerAdapter(std::make_shared<DurationAdapter>(), true);
        reg.registerAdapter(std::make_shared<ColorAdapter>());
        reg.registerAdapter(std::make_shared<TimeOfDayAdapter>());
        return reg;
    }();
    return r;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Keystore keystore(std::make_shared<ChangeNotifier>());
    // Random bytes rarely pass a CRC. When the first byte is odd, the rest is
    // wrapped as the key and value of a frame with a correct length and CRC,
    // so the key and value decoders see the bytes too.
    QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    if (size > 0 && (data[0] & 1)) {
        const QByteArray body = input.mid(1);
        const uint32_t length = uint32_t(body.size() + 8);
        input = QByteArray(reinterpret_cast<const char *>(&length), 4) + body;
        const uint32_t crc = Crc32::compute(input.constData(), 0, input.size());
        input.append(reinterpret_cast<const char *>(&crc), 4);
    }
    try {
        const qint64 offset = FrameHelper::framesFromBytes(input, keystore, registry());
        size = size_t(input.size());
        if (offset < -1 || offset >= qint64(size))
            std::abort();
        // Every decoded value must be printable and comparable.
        for (const FramePtr &frame : keystore.frames()) {
            (void)frame->toString();
            (void)frame->value.hash();
        }
    } catch (const std::exception &) {}
    return 0;
}
