/*
 * Declares the box that answers reads from a keystore in memory and stores its records through one
 * backend. The store creates it and awaits initialize before handing it out; reads, writes and
 * compaction then share that keystore and backend until close, after which the object cannot be
 * opened again.
 */
#pragma once
#include "record_store/box/box.h"
#include "record_store/box/keystore.h"

#include <functional>
#include <memory>

namespace record_store {

class DorvekImpl;
class StorageBackendVm;

using CompactionStrategy = std::function<bool(qsizetype entries, int deletedEntries)>;
// More than 60 obsolete frames, and more than 15 % of the records.
bool defaultCompactionStrategy(qsizetype entries, int deletedEntries);

// Must be owned by a std::shared_ptr: its coroutines call shared_from_this, which throws
// std::bad_weak_ptr otherwise.
class BoxImpl final : public Box, public std::enable_shared_from_this<BoxImpl>
{
public:
    BoxImpl(QString name, DorvekImpl *store, std::shared_ptr<StorageBackendVm> backend,
            CompactionStrategy strategy = defaultCompactionStrategy);
    ~BoxImpl() override;

    QString name() const override { return m_name; }
    bool isOpen() const override { return m_open; }
    bool lazy() const override { return false; }
    std::optional<QString> path() const override;

    void checkOpen() const override;
    bool containsKey(const Key &key) const override;
    qsizetype length() const override;
    bool isNotEmpty() const override { return length() > 0; }
    std::vector<Key> keys() const override;
    std::optional<StoredValue> get(const Key &key) const override;

    QCoro::Task<> put(Key key, StoredValue value) override;
    QCoro::Task<> putAll(Entries entries) override;
    QCoro::Task<> deleteAll(std::vector<Key> keys) override;
    QCoro::Task<int> clear() override;
    QCoro::Task<> compact() override;
    QCoro::Task<> flush() override;
    QCoro::Task<> close() override;

    int watch(ChangeNotifier::Listener listener) override;
    void unwatch(int id) override;

    // Lock, load and recovery of the box file.
    QCoro::Task<> initialize();
    QCoro::Task<> performCompactionIfNeeded();
    // The live frames in key order (diagnostics).
    std::vector<FramePtr> getFrames() const;
    int deletedEntries() const { return m_keystore.deletedEntries(); }
    Keystore &keystore() { return m_keystore; }
    StorageBackendVm &backend() { return *m_backend; }

private:
    // The common end of putAll and deleteAll; an empty list changes nothing.
    QCoro::Task<> writeFrames(std::vector<FramePtr> frames);

    QString m_name;
    // Not owned, and may be null; close then skips unregistering.
    DorvekImpl *m_store;
    CompactionStrategy m_strategy;
    std::shared_ptr<StorageBackendVm> m_backend;
    // Declared before m_keystore, whose constructor takes it: members are initialized in this
    // order.
    std::shared_ptr<ChangeNotifier> m_notifier;
    Keystore m_keystore;
    // True from construction, even before initialize has run; close turns it false.
    bool m_open = true;
};

} // namespace record_store
