#pragma once
// What the customer list shows, apart from its widgets: the page of rows,
// the paging bar's rules, whether a read is out or failed, and the reads
// themselves (the repository's server read and its cached copy). A newer
// question (another page, another search) drops the answer to an older one.
#include "platform/json.h"
#include "shared/session_ui.h"
#include "views/Home/bpartner/bpartner_record.h"

#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

class BPartnerListState : public QObject
{
    Q_OBJECT
public:
    static constexpr int kPageSize = 100;

    // A page of customers; raises when it cannot be read.
    using Read = std::function<QCoro::Task<BPartnerPage>(int pageIndex, QString search)>;
    // The page from the local copy only; nothing without one.
    using ReadCached = std::function<QCoro::Task<std::optional<BPartnerPage>>(int pageIndex, QString search)>;

    // Reads through the customer repository; session failures over `context`.
    explicit BPartnerListState(ScreenContext context = {}, QObject *parent = nullptr);
    BPartnerListState(Read read, ReadCached readCached, QObject *parent = nullptr);

    const std::vector<Json> &records() const { return m_records; }
    int pageIndex() const { return m_pageIndex; }
    int rowCount() const { return m_rowCount; }
    bool firstLoad() const { return m_firstLoad; }
    bool pageLoading() const { return m_pageLoading; }
    // The last read failed: an empty list then means "not loaded", not "none".
    bool readFailed() const { return m_readFailed; }
    // The last read failed because another copy of the application holds
    // the caches, not because of the connection.
    bool cachesInUse() const { return m_cachesInUse; }
    const QString &searchText() const { return m_searchText; }

    // Row count / 100 rounded up, at least 1.
    int pageCount() const;
    bool canPrevious() const { return m_pageIndex >= 1 && !m_pageLoading; }
    bool canNext() const { return m_pageIndex + 1 < pageCount() && !m_pageLoading; }

    // The first page without a search, behind the shimmer.
    QCoro::Task<> loadFirst();
    // A page for the typed search (trimmed when sent). A failed read keeps
    // the rows on show, ends the loading and says so.
    QCoro::Task<> loadPage(int pageIndex, QString typedSearch);
    // The shown page again from the local copy, after the copy changed.
    QCoro::Task<> rereadCached(QString typedSearch);
    // Puts a page's records and row count in place and ends the loads.
    void showPage(const BPartnerPage &page);

    // The tag of a row: the tax id, or "Sin ID" without one.
    static QString taxIdTag(const Json &record);
    // "DV: " and the check digit, or nothing without one.
    static std::optional<QString> checkDigitText(const Json &record);
    static std::optional<QString> taxTypeName(const Json &record);

signals:
    void changed();
    // A read failed; the error is logged.
    void loadFailed();

private:
    void fail(const std::exception &error);
    void take(const BPartnerPage &page);

    Read m_read;
    ReadCached m_readCached;
    std::vector<Json> m_records;
    int m_pageIndex = 0;
    int m_rowCount = 0;
    bool m_firstLoad = true;
    bool m_pageLoading = false;
    bool m_readFailed = false;
    bool m_cachesInUse = false;
    QString m_searchText;
    // Numbers the reads; only the latest one's answer is shown.
    quint64 m_question = 0;
};
