#pragma once
// The store front: knows the home directory, opens boxes by name (one object
// per name, also for concurrent openings) and is the store's type registry.
#include "record_store/backend/storage_backend_vm.h"
#include "record_store/box/box.h"
#include "record_store/object/reference_resolver.h"
#include "record_store/registry/type_registry_impl.h"
#include "record_store/util/shared_result.h"

#include <QHash>
#include <memory>
#include <optional>

namespace record_store {

class BoxImpl;

class DorvekImpl : public TypeRegistryImpl, public ReferenceResolver
{
public:
    // The file system is the one the boxes use (tests put a faulty one here).
    explicit DorvekImpl(std::shared_ptr<io::FileSystem> fileSystem = io::localFileSystem());
    ~DorvekImpl() override;

    void init(const QString &path);
    std::optional<QString> homePath() const { return m_homePath; }

    QCoro::Task<std::shared_ptr<Box>> openBox(QString name);
    bool isBoxOpen(const QString &name) const;
    std::shared_ptr<Box> box(const QString &name) const;
    void unregisterBox(const QString &name);
    std::shared_ptr<BoxImpl> getBoxWithoutCheckInternal(const QString &name) const;

    std::vector<StoredValue> resolveReferences(const QString &boxName, const std::vector<Key> &keys) override;

private:
    BackendManager &backendManager();

    std::shared_ptr<io::FileSystem> m_fs;
    std::optional<QString> m_homePath;
    std::unique_ptr<BackendManager> m_manager;
    std::unique_ptr<BackendManager> m_defaultManager;
    QHash<QString, std::shared_ptr<BoxImpl>> m_boxes;
    QHash<QString, SharedResult<std::shared_ptr<Box>>> m_openingBoxes;
};

// The process-wide store front.
DorvekImpl &Dorvek();

namespace DorvekX {
// The application's store folder: the user's documents directory, or the
// folder QUENFOLD_RECORD_STORE_DIR names (a demo or a second data set).
QString appHomePath();
// Prepares the store for the application: boxes live in appHomePath();
// registers the colour and time-of-day adapters once.
QCoro::Task<> initForApp(DorvekImpl &store);
} // namespace DorvekX

} // namespace record_store
