/*
 * Reads pages of customers asynchronously and holds the one on show, with its row count and its
 * loading and failure flags. A server read raises m_question before it waits and compares its
 * number on return, so an answer or error overtaken by a newer read, or by showPage, is dropped.
 * Answers go in through take, errors through fail, and changed then tells listeners to look again.
 * The static functions at the end turn a record's fields into the texts of a row.
 */
#include "views/Home/bpartner/bpartner_list_state.h"

#include "shared/cache/caches_in_use_error.h"
#include "shared/current_log_message.h"
#include "views/Home/bpartner/bpartner_repository.h"

#include <QPointer>
#include <exception>

namespace {

// A text value that is present and not empty.
std::optional<QString> presentText(const Json &record, const char *key)
{
    // Integers count as well as strings, so a tax id stored as the number 900123 reads as
    // "900123". Null, fractional and boolean values leave the text empty and are treated as
    // absent.
    if (!record.is_object() || !record.contains(key))
        return std::nullopt;
    const Json &v = record[key];
    QString text;
    if (v.is_string())
        text = QString::fromStdString(v.get<std::string>());
    else if (v.is_number_integer())
        text = QString::number(v.get<qint64>());
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

BPartnerListState::BPartnerListState(ScreenContext context, QObject *parent)
    : BPartnerListState(
        [context](int pageIndex, QString search) {
            return BPartnerRepository::instance().getCustomers(context, pageIndex, std::move(search));
        },
        [](int pageIndex, QString search) {
            return BPartnerRepository::instance().readCachedPage(pageIndex, std::move(search));
        },
        parent)
{}

BPartnerListState::BPartnerListState(Read read, ReadCached readCached, QObject *parent)
    : QObject(parent)
    , m_read(std::move(read))
    , m_readCached(std::move(readCached))
{}

int BPartnerListState::pageCount() const
{
    // Adding 99 before the integer division rounds up: 200 rows give 299 / 100 = 2 pages, 201 give
    // 300 / 100 = 3. No rows still make one page, which keeps canNext false on page 0.
    if (m_rowCount <= 0)
        return 1;
    return (m_rowCount + kPageSize - 1) / kPageSize;
}

void BPartnerListState::take(const BPartnerPage &page)
{
    m_records.assign(page.records.begin(), page.records.end());
    m_rowCount = int(page.rowCount);
}

// Leaves the rows, row count and page index alone, so the paging bar still matches what is on
// show.
void BPartnerListState::fail(const std::exception &error)
{
    m_pageLoading = false;
    m_firstLoad = false;
    m_readFailed = true;
    // The callers catch by reference, so the error keeps its real type and the cast can pick this
    // case out.
    m_cachesInUse = dynamic_cast<const cache::CachesInUseError *>(&error) != nullptr;
    CurrentLogMessage::add(QStringLiteral("Could not read the customer page: ") + QString::fromUtf8(error.what()),
                           QStringLiteral("BPartnerListPage"), QStringLiteral("ERROR"));
    emit changed();
    emit loadFailed();
}

QCoro::Task<> BPartnerListState::loadFirst()
{
    // The state may be destroyed while the read is out; self is then null and has to be tested
    // before any member is touched.
    QPointer<BPartnerListState> self(this);
    const quint64 question = ++m_question;
    m_firstLoad = true;
    emit changed();
    BPartnerPage page;
    try {
        const QString noSearch;
        page = co_await m_read(0, noSearch);
    } catch (const std::exception &e) {
        if (self && question == self->m_question)
            self->fail(e);
        co_return;
    }
    if (!self || question != m_question)
        co_return;
    take(page);
    m_pageIndex = int(page.pageIndex);
    m_firstLoad = false;
    emit changed();
}

QCoro::Task<> BPartnerListState::loadPage(int pageIndex, QString typedSearch)
{
    QPointer<BPartnerListState> self(this);
    const quint64 question = ++m_question;
    m_pageLoading = true;
    m_searchText = typedSearch;
    emit changed();
    BPartnerPage answer;
    try {
        const QString search = m_searchText.trimmed();
        answer = co_await m_read(pageIndex, search);
    } catch (const std::exception &e) {
        if (self && question == self->m_question)
            self->fail(e);
        co_return;
    }
    // An answer to an earlier page or search is dropped.
    if (!self || question != m_question)
        co_return;
    take(answer);
    m_pageIndex = pageIndex;
    m_pageLoading = false;
    m_firstLoad = false;
    m_readFailed = false;
    m_cachesInUse = false;
    emit changed();
}

QCoro::Task<> BPartnerListState::rereadCached(QString typedSearch)
{
    QPointer<BPartnerListState> self(this);
    // Taken without raising it, so rereading the local copy does not cancel a server read that is
    // already out.
    const quint64 question = m_question;
    const QString search = typedSearch.trimmed();
    const int pageIndex = m_pageIndex;
    const std::optional<BPartnerPage> page = co_await m_readCached(pageIndex, search);
    // A read started meanwhile answers for itself.
    if (!self || !page || question != m_question)
        co_return;
    take(*page);
    emit changed();
}

void BPartnerListState::showPage(const BPartnerPage &page)
{
    // No read starts here, but raising the number keeps one still out from overwriting this page
    // later, which is why the loading flags can be cleared at once.
    ++m_question;
    take(page);
    m_pageIndex = int(page.pageIndex);
    m_firstLoad = false;
    m_pageLoading = false;
    m_readFailed = false;
    m_cachesInUse = false;
    emit changed();
}

QString BPartnerListState::taxIdTag(const Json &record)
{
    return presentText(record, "TaxID").value_or(QStringLiteral("Sin ID"));
}

std::optional<QString> BPartnerListState::checkDigitText(const Json &record)
{
    if (auto dv = presentText(record, "dv"))
        return QStringLiteral("DV: ") + *dv;
    return std::nullopt;
}

std::optional<QString> BPartnerListState::taxTypeName(const Json &record)
{
    return presentText(record, "LCO_TaxIdTypeName");
}
