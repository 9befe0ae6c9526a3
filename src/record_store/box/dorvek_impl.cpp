/*
 * Keeps the map from lower-case names to open boxes and gives concurrent openings of a name the
 * same object. The first opening builds the box, loads it and publishes it in m_boxes; later
 * callers wait on its entry in m_openingBoxes and then look the box up. A closing box takes itself
 * out through unregisterBox. The store also registers a set of adapters at construction and
 * answers reference lookups.
 */
#include "record_store/box/dorvek_impl.h"

#include "record_store/adapters/adapters.h"
#include "record_store/box/box_impl.h"
#include "record_store/util/dorvek_error.h"
#include "record_store/util/logger.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QThread>

namespace record_store {

DorvekImpl::DorvekImpl(std::shared_ptr<io::FileSystem> fileSystem)
    : m_fs(std::move(fileSystem))
{
    setReferenceResolver(this);
    registerAdapter(std::make_shared<DateTimeWithTimezoneAdapter>(), true);
    registerAdapter(std::make_shared<DateTimeAdapter>(), true);
    registerAdapter(std::make_shared<BigIntAdapter>(), true);
    registerAdapter(std::make_shared<DurationAdapter>(), true);
}

DorvekImpl::~DorvekImpl() = default;

void DorvekImpl::init(const QString &path)
{
    if (QCoreApplication::instance() && QThread::currentThread() != QCoreApplication::instance()->thread())
        Logger::info("WARNING: Dorvek is being initialized from a context that may not be safe for it.\n"
                     "Using the same boxes from several contexts at once can corrupt them.");
    m_homePath = path;
    m_manager = BackendManager::select(m_fs);
}

BackendManager &DorvekImpl::backendManager()
{
    if (m_manager)
        return *m_manager;
    // Reached when init has not run: the fallback is built once and kept, and a later init takes
    // precedence over it.
    if (!m_defaultManager)
        m_defaultManager = BackendManager::select(m_fs);
    return *m_defaultManager;
}

QCoro::Task<std::shared_ptr<Box>> DorvekImpl::openBox(QString name)
{
    // "Orders" and "orders" name one box; the lookups below lower their names in the same way.
    name = name.toLower();
    if (auto it = m_boxes.constFind(name); it != m_boxes.constEnd())
        co_return *it;
    if (auto it = m_openingBoxes.constFind(name); it != m_openingBoxes.constEnd()) {
        SharedResult<std::shared_ptr<Box>> pending = *it;
        co_await pending;
        // The opener fills m_boxes before it completes the result, so the box is found here unless
        // it was closed in the meantime, in which case box() throws.
        const std::shared_ptr<Box> result = box(name);
        co_return result;
    }

    SharedResult<std::shared_ptr<Box>> pending;
    // Entered before the first co_await, so another call for this name during loading waits
    // instead of opening the file a second time.
    m_openingBoxes.insert(name, pending);
    std::shared_ptr<BoxImpl> created;
    std::exception_ptr error;
    try {
        auto backend = backendManager().open(name, m_homePath);
        created = std::make_shared<BoxImpl>(name, this, backend);
        QCoro::Task<> initializing = created->initialize();
        co_await std::move(initializing);
        m_boxes.insert(name, created);
    } catch (...) {
        // Kept for later, since C++ allows no co_await inside a handler and the cleanup below
        // needs one.
        error = std::current_exception();
    }
    m_openingBoxes.remove(name);
    if (error) {
        // Release the half-opened box's handles and lock before the failure
        // is told, so that the name is free to try again at once.
        if (created) {
            try {
                QCoro::Task<> closing = created->close();
                co_await std::move(closing);
            } catch (...) {}
        }
        pending.fail(error);
        std::rethrow_exception(error);
    }
    pending.complete(created);
    co_return created;
}

bool DorvekImpl::isBoxOpen(const QString &name) const { return m_boxes.contains(name.toLower()); }

std::shared_ptr<Box> DorvekImpl::box(const QString &name) const
{
    const QString lower = name.toLower();
    auto it = m_boxes.constFind(lower);
    if (it == m_boxes.constEnd())
        throw DorvekError("Box not found. Did you forget to call openBox()?");
    return *it;
}

void DorvekImpl::unregisterBox(const QString &name)
{
    const QString lower = name.toLower();
    m_boxes.remove(lower);
    m_openingBoxes.remove(lower);
}

// Gives null for a name that is not in the map instead of throwing as box() does.
std::shared_ptr<BoxImpl> DorvekImpl::getBoxWithoutCheckInternal(const QString &name) const
{
    return m_boxes.value(name.toLower());
}

std::vector<StoredValue> DorvekImpl::resolveReferences(const QString &boxName, const std::vector<Key> &keys)
{
    std::vector<StoredValue> elements;
    std::shared_ptr<BoxImpl> target;
    for (const Key &key : keys) {
        // Looked up at the first key, so an empty key list needs no open box.
        if (!target)
            target = getBoxWithoutCheckInternal(boxName);
        if (!target)
            throw DorvekError("To use this list, you have to open the box \"" + boxName + "\" first.");
        target->checkOpen();
        // Absent keys are skipped and a present one throws, so a normal return is an empty list.
        if (target->containsKey(key))
            throw TypeError("type '" + target->get(key)->typeName() + "' is not a subtype of type 'DorvekObjectMixin'");
    }
    return elements;
}

DorvekImpl &Dorvek()
{
    // Built on the first call; C++ makes this initialization thread-safe.
    static DorvekImpl instance;
    return instance;
}

namespace DorvekX {
QString appHomePath()
{
    const QString chosen = qEnvironmentVariable("QUENFOLD_RECORD_STORE_DIR");
    if (!chosen.isEmpty())
        return chosen;
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QCoro::Task<> initForApp(DorvekImpl &store)
{
    store.init(appHomePath());
    // Checked first so that a second call on the same store does not register the adapter again.
    if (!store.isAdapterRegistered(200))
        store.registerAdapter(std::make_shared<ColorAdapter>());
    if (!store.isAdapterRegistered(201))
        store.registerAdapter(std::make_shared<TimeOfDayAdapter>());
    co_return;
}
} // namespace DorvekX

} // namespace record_store
