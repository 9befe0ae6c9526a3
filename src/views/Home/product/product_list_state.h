#pragma once
// What the product list holds and decides, apart from its widgets: the page
// on show, paging, search, chosen categories and the folding of catalogue
// change notifications into re-reads.
#include "platform/json.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>
#include <exception>
#include <functional>
#include <vector>

struct ProductListRequest
{
    QList<qint64> categoryIds;
    int pageIndex = 0;
    bool preferCache = true;
    QString searchTerm;
};

struct ProductListPageData
{
    std::vector<Json> records;
    qint64 rowCount = 0;
    int pageIndex = 0;
};

// Where the list reads from; the default is the product repository.
struct ProductListSource
{
    std::function<QCoro::Task<ProductListPageData>(ProductListRequest)> fetchPage;
    std::function<QCoro::Task<std::vector<Json>>()> fetchCategories;

    static ProductListSource repository();
};

class ProductListState : public QObject
{
    Q_OBJECT
public:
    static constexpr int kPageSize = 100;

    explicit ProductListState(ProductListSource source, QObject *parent = nullptr);

    // Reads the page with the search text and chosen categories as they are
    // now; a failure keeps the records on show, ends the loading marks, is
    // logged and reported through loadFailed.
    QCoro::Task<> loadPage(int page = 0);
    QCoro::Task<> firstLoad();
    QCoro::Task<> loadCategories();
    // One catalogue change notification: at most one re-read runs, and at
    // most one more is queued behind it. A failed re-read is told as a
    // failed load; one overtaken by a change of session is dropped.
    QCoro::Task<> repositoryChanged();

    void setSearchText(const QString &text) { m_searchText = text; }
    void setChosenCategories(const QList<qint64> &ids);
    void removeChosenCategory(qint64 id);
    void setDialOpen(bool open);

    const std::vector<Json> &records() const { return m_records; }
    int pageIndex() const { return m_pageIndex; }
    qint64 rowCount() const { return m_rowCount; }
    int pageCount() const;
    bool firstLoading() const { return m_firstLoading; }
    bool pageLoading() const { return m_pageLoading; }
    bool canGoPrevious() const { return m_pageIndex >= 1 && !m_pageLoading; }
    bool canGoNext() const { return m_pageIndex + 1 < pageCount() && !m_pageLoading; }
    bool dialOpen() const { return m_dialOpen; }
    const QList<qint64> &chosenCategories() const { return m_chosen; }
    const std::vector<Json> &categories() const { return m_categories; }
    // The loaded category's name, or "Categoría" when none has this id.
    QString categoryLabel(qint64 id) const;
    const QString &searchText() const { return m_searchText; }
    bool rereadRunning() const { return m_rereadRunning; }
    // The last read failed: what is on show is not the list asked for.
    bool lastLoadFailed() const { return m_lastLoadFailed; }
    // The last read failed because another copy of the application holds
    // the caches, not because of the connection.
    bool cachesInUse() const { return m_cachesInUse; }
    bool rereadPending() const { return m_rereadPending; }

signals:
    void changed();
    // A page read failed (the screen tells the user).
    void loadFailed();

private:
    ProductListRequest requestFor(int page) const;
    void failed(const std::exception &error, bool endsLoads);

    ProductListSource m_source;
    std::vector<Json> m_records;
    int m_pageIndex = 0;
    qint64 m_rowCount = 0;
    bool m_firstLoading = true;
    bool m_pageLoading = false;
    bool m_dialOpen = false;
    bool m_lastLoadFailed = false;
    bool m_cachesInUse = false;
    QList<qint64> m_chosen;
    std::vector<Json> m_categories;
    QString m_searchText;
    bool m_rereadRunning = false;
    bool m_rereadPending = false;
};
