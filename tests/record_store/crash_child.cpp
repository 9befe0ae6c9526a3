// Helper process of the crash and lock tests.
//   crash_child append DIR  : appends and flushes batches until killed,
//                             printing "flushed N" after each flush returned
//   crash_child hold DIR    : opens the box, prints "ready", waits until killed
#include "platform/async.h"
#include "record_store/box/box.h"
#include "record_store/box/dorvek_impl.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdio>

using namespace record_store;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString mode = argv[1];
    DorvekImpl store;
    store.init(QString::fromLocal8Bit(argv[2]));
    std::shared_ptr<Box> box;
    try {
        box = async::waitFor(store.openBox("crash"));
    } catch (const std::exception &e) {
        std::printf("open failed: %s\n", e.what());
        std::fflush(stdout);
        return 3;
    }
    if (mode == "hold") {
        std::printf("ready\n");
        std::fflush(stdout);
        for (;;)
            QThread::msleep(100);
    }
    qint64 batch = box->containsKey("counter") ? box->get("counter")->toInt() + 1 : 0;
    for (;; ++batch) {
        Box::Entries entries;
        for (int j = 0; j < 20; ++j) {
            StoredMap record;
            record.insert("batch", StoredValue::integer(batch));
            record.insert("pad", StoredValue::text(QString(40 + j, 'x')));
            entries.emplace_back(Key(QString("b%1_%2").arg(batch).arg(j)), StoredValue::map(record));
        }
        // Rewritten every batch, so obsolete frames pile up and compaction runs.
        for (int j = 0; j < 10; ++j)
            entries.emplace_back(Key(QString("hot%1").arg(j)), StoredValue::integer(batch));
        entries.emplace_back(Key("counter"), StoredValue::integer(batch));
        async::waitFor(box->putAll(entries));
        async::waitFor(box->flush());
        std::printf("flushed %lld\n", batch);
        std::fflush(stdout);
    }
}
