#pragma once
// The one way the application reads customers: pages from the server, kept
// per client in the box "bpartner_cache_v1" and answered from there.
#include "record_store/box/box.h"
#include "platform/http_response.h"
#include "record_store/util/shared_result.h"
#include "shared/session_ui.h"
#include "views/Home/bpartner/bpartner_record.h"

#include <QHash>
#include <QObject>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>

class BPartnerRepository : public QObject
{
    Q_OBJECT
public:
    using BoxOpener = std::function<QCoro::Task<std::shared_ptr<record_store::Box>>()>;
    static constexpr const char *kBoxName = "bpartner_cache_v1";

    static BPartnerRepository &instance();
    explicit BPartnerRepository(BoxOpener opener = {}, QObject *parent = nullptr);

    QCoro::Task<> initialize();

    QCoro::Task<BPartnerPage> getCustomers(ScreenContext context, qint64 pageIndex = 0, QString searchTerm = {});
    QCoro::Task<std::optional<BPartnerPage>> readCachedPage(qint64 pageIndex, QString searchTerm);
    QCoro::Task<BPartnerPage> refreshPage(ScreenContext context, qint64 pageIndex = 0, QString searchTerm = {});
    QCoro::Task<BPartnerPage> searchCustomers(ScreenContext context, QString text);
    QCoro::Task<QList<BPartnerRecord>> readCached(QString text);
    QCoro::Task<std::optional<BPartnerRecord>> readById(qint64 id);
    QCoro::Task<std::optional<BPartnerRecord>> refreshById(ScreenContext context, qint64 id);
    // Stores the customer of a read of one customer (bpartner::customerByIdUrl)
    // and gives it; nothing when the answer holds none. For the session the
    // read was sent under, while it is the one signed in.
    QCoro::Task<std::optional<BPartnerRecord>> storeReadById(HttpResponse response);
    QCoro::Task<bool> upsert(BPartnerRecord record, bool notify = true);
    void clearMemory();
    QCoro::Task<> clearCache();
    QCoro::Task<std::optional<qint64>> cacheSizeBytes();

    // "client:" + the client id (0 when unset).
    static QString clientNamespace();

signals:
    void changed();

private:
    QCoro::Task<BPartnerPage> _runRefresh(ScreenContext context, qint64 pageIndex, QString searchTerm, qint64 clientId);
    QCoro::Task<bool> _putIfChanged(QString key, Json value);
    QCoro::Task<bool> _upsert(const BPartnerRecord &record);
    QString _recordKey(qint64 id) const;
    QString _pageKey(const QString &searchTerm, qint64 pageIndex) const;
    QString _totalKey() const;

    BoxOpener m_opener;
    std::shared_ptr<record_store::Box> m_box;
    std::optional<record_store::SharedResult<>> m_initialization;
    QHash<QString, record_store::SharedResult<BPartnerPage>> m_inFlight;
    // Decoded copies of the stored records, so local searches need not
    // decode the whole box each time.
    QHash<QString, Json> m_decoded;
};
