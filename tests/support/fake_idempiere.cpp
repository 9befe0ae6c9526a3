/*
 * Keeps tables of JSON rows in memory and answers model reads, creates, updates and sign-in over
 * them. Rows are stored already shaped: writes pass through shapeColumns, which turns ids and list
 * codes into reference objects, and columnValue unwraps them again to filter, sort and join. A
 * list read goes from parseOptions through indexedQuery to present, which selects columns and
 * expands recursively. Query results and child indexes are cached under m_generation, so a change
 * to stored rows must raise it. Parsing and lookup code throws Refusal, which the route wrappers
 * turn into an error answer.
 */
#include "support/fake_idempiere.h"
#include "support/fake_orders.h"

#include <QRandomGenerator>
#include <QUuid>
#include <algorithm>
#include <cmath>

namespace {

// A request the server refuses with its error object.
struct Refusal
{
    int status;
    QString title;
    QString detail;
};

QString lower(const QString &s) { return s.toLower(); }

std::string str(const QString &s) { return s.toStdString(); }

QString qstr(const Json &v) { return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString(); }

// "model-name" tells a finished reference from a plain {"id": 5} sent by a client, which still has
// to be shaped.
bool isReference(const Json &v) { return v.is_object() && v.contains("id") && v.contains("model-name"); }

// Splits at `sep` outside parentheses and quotes.
QStringList splitTopLevel(const QString &text, QChar sep)
{
    // Split at ',', the text "M_Product_ID($select=Name,Value),C_Tax_ID" gives two items, because
    // the inner comma is at depth 1. A doubled quote inside a literal flips `quoted` twice and so
    // leaves it as it was.
    QStringList out;
    int depth = 0;
    bool quoted = false;
    QString current;
    for (const QChar c : text) {
        if (c == '\'')
            quoted = !quoted;
        else if (!quoted && c == '(')
            ++depth;
        else if (!quoted && c == ')')
            --depth;
        if (!quoted && depth == 0 && c == sep) {
            out.append(current);
            current.clear();
            continue;
        }
        current += c;
    }
    if (depth != 0 || quoted)
        throw Refusal{400, QStringLiteral("Bad Request"),
                      QStringLiteral("Unbalanced parentheses or quotes in: ") + text};
    // Blank text gives an empty list, but a trailing separator gives a blank last item: "a,"
    // becomes "a" and "". The $expand parsers refuse that item instead of dropping it silently.
    if (!current.trimmed().isEmpty() || !out.isEmpty())
        out.append(current);
    return out;
}

QString randomToken()
{
    QByteArray bytes(24, Qt::Uninitialized);
    // fillRange counts 32-bit words, not bytes: 24 bytes are 6 words. As 24 divides by 3, the
    // Base64 text is exactly 32 characters.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString propertyLabel(const QString &column)
{
    static const QHash<QString, QString> known = {
        {"AD_Client_ID", "Tenant"},
        {"AD_Org_ID", "Organization"},
        {"C_BPartner_ID", "Business Partner"},
        {"M_Product_ID", "Product"},
        {"C_DocType_ID", "Document Type"},
        {"M_PriceList_ID", "Price List"},
        {"M_Warehouse_ID", "Warehouse"},
        {"C_TaxCategory_ID", "Tax Category"},
        {"C_Location_ID", "Address"},
        {"M_Product_Category_ID", "Product Category"},
    };
    if (auto it = known.find(column); it != known.end())
        return *it;
    QString s = column;
    if (s.endsWith(QLatin1String("_ID")))
        s.chop(3);
    // A prefix of up to three characters without lower case is dropped: "AD_User_ID" becomes
    // "AD_User" and then "User". "Bill_Location_ID" has four letters before the underscore, so it
    // keeps them and becomes "Bill Location".
    const int us = s.indexOf('_');
    if (us > 0 && us <= 3 && s.left(us).toUpper() == s.left(us))
        s = s.mid(us + 1);
    s.replace('_', ' ');
    return s;
}

} // namespace

FakeIdempiere::FakeIdempiere(QObject *parent)
    : QObject(parent)
{
    // Token expiry times are milliseconds on this clock, so it has to run before the first token
    // is issued.
    m_tokenClock.start();
    // Columns whose target table does not follow from their name. Without its entry here,
    // SalesRep_ID would be looked up in a table called SalesRep.
    const QList<QPair<QString, QString>> references = {
        {"C_DocTypeRefund_ID", "C_DocType"},
        {"C_DocTypeTarget_ID", "C_DocType"},
        {"C_BPartnerCashTrx_ID", "C_BPartner"},
        {"POS_Discount_Charge_ID", "C_Charge"},
        {"SalesRep_ID", "AD_User"},
        {"Logo_ID", "AD_Image"},
        {"Bill_BPartner_ID", "C_BPartner"},
        {"Bill_Location_ID", "C_BPartner_Location"},
        {"Bill_User_ID", "AD_User"},
        {"CreatedBy", "AD_User"},
        {"UpdatedBy", "AD_User"},
    };
    for (const auto &[column, target] : references)
        m_referenceTables.insert(column, target);
    registerRoutes();
    fakeorders::install(*this);
}

// ---- Tables -----------------------------------------------------------------

FakeIdempiere::Table *FakeIdempiere::table(const QString &name)
{
    // The map is keyed by lower-case name, so lookups ignore case, while Table::name keeps the
    // spelling of the first use.
    auto it = m_tables.find(lower(name));
    return it == m_tables.end() ? nullptr : &it->second;
}

const FakeIdempiere::Table *FakeIdempiere::table(const QString &name) const
{
    auto it = m_tables.find(lower(name));
    return it == m_tables.end() ? nullptr : &it->second;
}

FakeIdempiere::Table &FakeIdempiere::ensureTable(const QString &name)
{
    Table &t = m_tables[lower(name)];
    // An empty name marks an entry that operator[] has just made. Only then are the name, key
    // column and first id set, so later calls leave an existing table's settings and rows alone.
    if (t.name.isEmpty()) {
        t.name = name;
        t.keyColumn = name + QStringLiteral("_ID");
        t.nextId = std::max(t.nextId, m_newIdFloor);
    }
    return t;
}

void FakeIdempiere::takeNewIdsFrom(qint64 floor)
{
    // The floor is remembered for tables made later. Existing tables only move up: with a floor of
    // 1000, a table at 50 goes to 1000 and one at 2000 stays, so no id already given out comes
    // again.
    m_newIdFloor = floor;
    for (auto &entry : m_tables)
        entry.second.nextId = std::max(entry.second.nextId, floor);
}

void FakeIdempiere::declareTable(const QString &name, std::optional<QString> keyColumn)
{
    Table &t = ensureTable(name);
    if (keyColumn)
        t.keyColumn = *keyColumn;
}

bool FakeIdempiere::hasTable(const QString &name) const { return table(name) != nullptr; }

void FakeIdempiere::setComputedTable(const QString &name, std::function<std::vector<Json>()> rows)
{
    Table &t = ensureTable(name);
    // A view has no key of its own, and its rows come from the function at each rowsOf call, so
    // they follow the tables they are built from. Creates and updates over the routes refuse such
    // a table.
    t.keyColumn.clear();
    t.computed = std::move(rows);
}

void FakeIdempiere::setReferenceTable(const QString &column, const QString &target)
{
    m_referenceTables.insert(column, target);
}

QString FakeIdempiere::referenceTable(const QString &column) const
{
    // A column without an entry points to the table named like it, less "_ID": M_Product_ID leads
    // to M_Product.
    if (auto it = m_referenceTables.find(column); it != m_referenceTables.end())
        return *it;
    QString s = column;
    if (s.endsWith(QLatin1String("_ID")))
        s.chop(3);
    return s;
}

void FakeIdempiere::setListColumn(const QString &column, const QMap<QString, QString> &codeToName)
{
    // The names are applied when a value is stored, so declare the column before inserting rows;
    // codes stored earlier stay plain text.
    m_listColumns.insert(column, codeToName);
}

Json FakeIdempiere::listValue(const QString &column, const QString &code, const QString &name)
{
    Json v = Json::object();
    v["propertyLabel"] = str(propertyLabel(column));
    v["id"] = str(code);
    v["identifier"] = str(name);
    v["model-name"] = "ad_ref_list";
    return v;
}

QString FakeIdempiere::identifierOf(const Json &record) const
{
    // The first of these columns that holds text wins, so a row with both Name and Value is shown
    // by its Name. A row with none of them is shown by its id.
    for (const char *key : {"Name", "DocumentNo", "Value", "Address1"}) {
        auto it = record.find(key);
        if (it != record.end() && it->is_string())
            return qstr(*it);
    }
    if (record.contains("id"))
        return QString::fromStdString(record["id"].dump());
    return {};
}

Json FakeIdempiere::reference(const QString &column, qint64 id) const
{
    const QString target = referenceTable(column);
    const Json rec = record(target, id);
    Json v = Json::object();
    v["propertyLabel"] = str(propertyLabel(column));
    v["id"] = id;
    // The target row need not exist yet: its id in digits then stands in as the text, so a test
    // may insert rows in any order. refreshReference supplies the real text at read time.
    v["identifier"] = str(rec.is_object() ? identifierOf(rec) : QString::number(id));
    v["model-name"] = str(lower(target));
    return v;
}

Json FakeIdempiere::refreshReference(const Json &value) const
{
    // The stored identifier is a copy made when the row was written. Reads fetch the target's
    // present one, so a renamed product shows its new name in old rows. List values have no table
    // behind them and pass unchanged, as does a reference whose target is missing.
    if (!isReference(value) || value["model-name"] == "ad_ref_list" || !value["id"].is_number_integer())
        return value;
    const Table *t = table(qstr(value["model-name"]));
    if (!t)
        return value;
    auto it = t->byId.find(value["id"].get<qint64>());
    if (it == t->byId.end())
        return value;
    Json v = value;
    v["identifier"] = str(identifierOf(t->rows[*it]));
    return v;
}

// Accepts the forms a test or client may send: a bare id or code, {"id": ...}, or a complete
// reference. The first two become complete ones, so 100 in C_Currency_ID turns into an object with
// "id" 100 and "model-name" "c_currency"; the last is kept as given. A code that the list does not
// know is used as its own name.
Json FakeIdempiere::shapeValue(const QString &column, const Json &value) const
{
    const auto list = m_listColumns.find(column);
    if (value.is_object()) {
        if (value.contains("model-name") || !value.contains("id"))
            return value;
        const Json &id = value["id"];
        if (list != m_listColumns.end() && id.is_string())
            return listValue(column, qstr(id), list->value(qstr(id), qstr(id)));
        if (auto n = json::integer(id))
            return reference(column, *n);
        return value;
    }
    if (list != m_listColumns.end() && value.is_string())
        return listValue(column, qstr(value), list->value(qstr(value), qstr(value)));
    if (column.endsWith(QLatin1String("_ID")) && value.is_number_integer())
        return reference(column, value.get<qint64>());
    return value;
}

// Lays `columns` over `base`. Insert passes a base that holds just the new id and uid, an update
// passes the stored row, so columns an update does not mention keep their values.
Json FakeIdempiere::shapeColumns(const Table &t, const Json &columns, const Json &base) const
{
    Json out = base;
    out.erase("model-name");
    for (auto it = columns.begin(); it != columns.end(); ++it) {
        const QString column = QString::fromStdString(it.key());
        // A write cannot change a row's identity: these keys are skipped, under the key column's
        // own name too, which is why insert puts the id into the base itself.
        if (column == QLatin1String("id") || column == QLatin1String("uid") || column == QLatin1String("model-name")
            || (!t.keyColumn.isEmpty() && column.compare(t.keyColumn, Qt::CaseInsensitive) == 0))
            continue;
        // Null removes the column, so stored rows lack a column instead of holding null in it.
        if (it->is_null())
            out.erase(it.key());
        else
            out[it.key()] = shapeValue(column, *it);
    }
    out["model-name"] = str(lower(t.name));
    return out;
}

qint64 FakeIdempiere::insert(const QString &name, const Json &columns)
{
    Table &t = ensureTable(name);
    Json base = Json::object();
    qint64 id = 0;
    if (!t.keyColumn.isEmpty()) {
        // A given id is honoured and the numbering moves past it: with nextId 100, inserting id
        // 500 makes the next one 501, while inserting id 20 leaves 100.
        if (auto given = json::integer(columns, "id"))
            id = *given;
        else
            id = t.nextId;
        t.nextId = std::max(t.nextId, id + 1);
        base["id"] = id;
    }
    base["uid"] = str(QUuid::createUuid().toString(QUuid::WithoutBraces));
    Json rec = shapeColumns(t, columns, base);
    // byId maps an id to its position in `rows`, so the size must be read before push_back makes
    // the row the last one.
    if (id)
        t.byId.insert(id, t.rows.size());
    t.rows.push_back(std::move(rec));
    ++m_generation;
    return id;
}

bool FakeIdempiere::update(const QString &name, qint64 id, const Json &columns)
{
    Table *t = table(name);
    if (!t || !t->byId.contains(id))
        return false;
    Json &rec = t->rows[t->byId.value(id)];
    rec = shapeColumns(*t, columns, rec);
    ++m_generation;
    return true;
}

// Gives a copy, or JSON null for an unknown table as well as a missing row, so callers test
// is_object() before they read it. Rows of a computed table are not indexed by id and are not
// found here.
Json FakeIdempiere::record(const QString &name, qint64 id) const
{
    const Table *t = table(name);
    if (!t)
        return nullptr;
    auto it = t->byId.find(id);
    return it == t->byId.end() ? Json(nullptr) : t->rows[*it];
}

Json FakeIdempiere::recordByUid(const QString &name, const QString &uid) const
{
    const Table *t = table(name);
    if (!t)
        return nullptr;
    for (const Json &r : t->rows)
        if (qstr(r.value("uid", Json())) == uid)
            return r;
    return nullptr;
}

std::vector<Json> FakeIdempiere::records(const QString &name) const
{
    const Table *t = table(name);
    return t ? rowsOf(*t) : std::vector<Json>{};
}

std::vector<Json> FakeIdempiere::recordsWhere(const QString &name, const char *column, const Json &value) const
{
    std::vector<Json> out;
    for (const Json &row : records(name)) {
        // References are compared by their id or code, so callers pass the bare value. A missing
        // column reads as null, so a null `value` finds the rows that lack it.
        Json cell = row.value(column, Json());
        if (cell.is_object())
            cell = cell.value("id", Json());
        if (cell == value)
            out.push_back(row);
    }
    return out;
}

void FakeIdempiere::clearTable(const QString &name)
{
    if (Table *t = table(name)) {
        // nextId is left alone, so rows added after a clear do not reuse the old ids.
        t->rows.clear();
        t->byId.clear();
        ++m_generation;
    }
}

bool FakeIdempiere::remove(const QString &name, qint64 id)
{
    Table *t = table(name);
    if (!t || !t->byId.contains(id))
        return false;
    // Erasing moves each later row down by one position, so the whole index is rebuilt; the old
    // positions would lead to the wrong rows.
    t->rows.erase(t->rows.begin() + qsizetype(t->byId.value(id)));
    t->byId.clear();
    for (size_t i = 0; i < t->rows.size(); ++i)
        if (const std::optional<qint64> rowId = json::integer(t->rows[i], "id"))
            t->byId.insert(*rowId, i);
    ++m_generation;
    return true;
}

std::vector<Json> FakeIdempiere::rowsOf(const Table &t) const
{
    if (!t.computed)
        return t.rows;
    std::vector<Json> out;
    // Computed rows never pass through insert, so they are shaped here to look like stored ones.
    // They start from an empty base and shapeColumns skips "id", so they carry none.
    for (const Json &row : t.computed())
        out.push_back(shapeColumns(t, row, Json::object()));
    return out;
}

Json FakeIdempiere::columnValue(const Table &t, const Json &rec, const QString &column) const
{
    // The key answers to both names: in C_Order, "id" and "C_Order_ID" give the same value, though
    // only "id" is stored.
    if (column == QLatin1String("id")
        || (!t.keyColumn.isEmpty() && column.compare(t.keyColumn, Qt::CaseInsensitive) == 0))
        return rec.value("id", Json());
    const Json *found = nullptr;
    // The exact spelling is tried first because it is a direct lookup; only a miss pays for the
    // scan that ignores case.
    auto exact = rec.find(str(column));
    if (exact != rec.end()) {
        found = &*exact;
    } else {
        for (auto it = rec.begin(); it != rec.end(); ++it)
            if (QString::fromStdString(it.key()).compare(column, Qt::CaseInsensitive) == 0) {
                found = &*it;
                break;
            }
    }
    if (!found)
        return nullptr;
    // Filters, sorting and joins thus see the bare id or code, so "DocStatus eq 'CO'" works on a
    // stored list value.
    if (isReference(*found))
        return (*found)["id"];
    return *found;
}

// ---- Query options ----------------------------------------------------------

FakeIdempiere::Options FakeIdempiere::parseOptions(const QList<QPair<QString, QString>> &items)
{
    Options o;
    for (const auto &[name, value] : items) {
        // Names are compared in lower case, and an option not listed here is ignored without an
        // error.
        const QString key = name.toLower();
        if (key == QLatin1String("$filter")) {
            o.filter = value;
        } else if (key == QLatin1String("$select")) {
            for (const QString &c : value.split(',', Qt::SkipEmptyParts))
                o.select.append(c.trimmed());
        } else if (key == QLatin1String("$expand")) {
            o.expand = parseExpand(value);
        } else if (key == QLatin1String("$orderby")) {
            o.orderBy = value;
        } else if (key == QLatin1String("$top") || key == QLatin1String("$skip")) {
            bool ok = false;
            const qint64 n = value.trimmed().toLongLong(&ok);
            // Text that is not a number and negative numbers are refused; zero is allowed for both
            // options.
            if (!ok || n < 0)
                throw Refusal{400, QStringLiteral("Bad Request"), QStringLiteral("Invalid %1: %2").arg(name, value)};
            (key == QLatin1String("$top") ? o.top : o.skip) = n;
        }
    }
    return o;
}

FakeIdempiere::Options FakeIdempiere::parseNestedOptions(const QString &text)
{
    QList<QPair<QString, QString>> items;
    for (const QString &part : splitTopLevel(text, ';')) {
        // Only the first '=' divides, so one inside the value survives. An option with no name
        // before the '=' is refused.
        const int eq = part.indexOf('=');
        if (eq <= 0)
            throw Refusal{400, QStringLiteral("Bad Request"), QStringLiteral("Invalid expand option: ") + part};
        items.append({part.left(eq).trimmed(), part.mid(eq + 1)});
    }
    return parseOptions(items);
}

std::vector<FakeIdempiere::Options::Expand> FakeIdempiere::parseExpand(const QString &text)
{
    std::vector<Options::Expand> out;
    for (QString item : splitTopLevel(text, ',')) {
        item = item.trimmed();
        Options::Expand e;
        // The first '(' and the last ')' enclose the nested options, whose own $expand comes back
        // here, so "C_OrderLine($expand=M_Product_ID($select=Name))" is parsed level by level.
        const int open = item.indexOf('(');
        if (open < 0) {
            e.name = item;
        } else {
            if (!item.endsWith(')'))
                throw Refusal{400, QStringLiteral("Bad Request"), QStringLiteral("Invalid $expand: ") + item};
            e.name = item.left(open).trimmed();
            // Takes the text between the outer parentheses: in "A(bc)" the size is 5 and `open` is
            // 1, so 2 characters from position 2 give "bc".
            e.options = parseNestedOptions(item.mid(open + 1, item.size() - open - 2));
        }
        if (e.name.isEmpty())
            throw Refusal{400, QStringLiteral("Bad Request"), QStringLiteral("Invalid $expand: ") + text};
        out.push_back(std::move(e));
    }
    return out;
}

bool FakeIdempiere::visibleToClient(const Json &record, std::optional<qint64> clientId)
{
    // No client id means no restriction, which is the case without a session and for expanded
    // child rows. Otherwise a row is seen by its own client, and rows of client 0 or without a
    // client are shared by all.
    if (!clientId)
        return true;
    Json client = record.value("AD_Client_ID", Json());
    if (client.is_object())
        client = client.value("id", Json());
    if (!client.is_number_integer())
        return true;
    const qint64 owner = client.get<qint64>();
    return owner == 0 || owner == *clientId;
}

std::optional<qint64> FakeIdempiere::clientOf(const std::optional<FakeSession> &session)
{
    if (!session)
        return std::nullopt;
    return session->clientId;
}

// Filters and then sorts. $top and $skip are left to the callers, because modelsGet needs the full
// number of matches for "row-count". A given `source` replaces the table's rows, as when present
// narrows them to one parent's children.
std::vector<Json> FakeIdempiere::query(const Table &t, const Options &options, const std::vector<Json> *source,
                                       std::optional<qint64> clientId) const
{
    odata::Filter filter;
    try {
        filter = odata::Filter::parse(options.filter);
    } catch (const odata::FilterError &e) {
        // A filter that cannot be parsed is answered with 400, the other kinds of filter error
        // with 500.
        const bool serverError = e.kind != odata::FilterError::Kind::Syntax;
        throw Refusal{serverError ? 500 : 400,
                      serverError ? QStringLiteral("Internal Server Error") : QStringLiteral("Bad Request"),
                      QString::fromStdString(e.what())};
    }
    std::vector<Json> all = source ? *source : rowsOf(t);
    std::vector<Json> out;
    for (Json &rec : all) {
        // Inactive rows are dropped before the filter is asked, so even "IsActive eq false" finds
        // nothing. A read of a single record does not come through here and still gives them.
        if (rec.value("IsActive", true) == false || !visibleToClient(rec, clientId))
            continue;
        if (filter.matches([&](const QString &column) { return columnValue(t, rec, column); }))
            out.push_back(std::move(rec));
    }
    struct Key
    {
        QString column;
        bool descending;
    };
    QList<Key> keys;
    for (const QString &part : options.orderBy.split(',', Qt::SkipEmptyParts)) {
        // A part without a second word yields an empty text there and sorts ascending: "Name
        // desc,Line" sorts by name downwards, then by line upwards.
        const QStringList words = part.simplified().split(' ');
        keys.append({words.value(0), words.value(1).compare(QLatin1String("desc"), Qt::CaseInsensitive) == 0});
    }
    if (!keys.isEmpty()) {
        // The sort is stable: rows equal in all keys keep their stored order, so consecutive pages
        // of one query neither repeat nor miss a row.
        std::stable_sort(out.begin(), out.end(), [&](const Json &a, const Json &b) {
            for (const Key &k : keys) {
                Json va = columnValue(t, a, k.column), vb = columnValue(t, b, k.column);
                // Foreign keys and list values sort by their shown text.
                auto shown = [&](const Json &rec, Json v) {
                    Json raw = rec.value(str(k.column), Json());
                    return isReference(raw) ? raw.value("identifier", Json()) : v;
                };
                va = shown(a, va);
                vb = shown(b, vb);
                const int c = odata::compareValues(va, vb);
                if (c != 0)
                    return k.descending ? c > 0 : c < 0;
            }
            return false;
        });
    }
    return out;
}

// Keeps the filtered and sorted rows, so reading a long list page by page does the work once. The
// key leaves out $top, $skip, $select and $expand, since they do not change which rows match or
// their order. The shared pointer keeps the rows alive for a caller even if the cache is cleared.
std::shared_ptr<const std::vector<Json>> FakeIdempiere::indexedQuery(const Table &t, const Options &options,
                                                                     std::optional<qint64> clientId) const
{
    // Views (computed tables) read other tables: any change drops every entry.
    const QString key = lower(t.name) + QLatin1Char('\n') + options.filter + QLatin1Char('\n') + options.orderBy
        + QLatin1Char('\n') + (clientId ? QString::number(*clientId) : QString());
    auto it = m_indexedRows.find(key);
    if (it != m_indexedRows.end() && it->second.generation == m_generation)
        return it->second.rows;
    // Bounds the cache: the 66th distinct query finds 65 entries, drops them all and starts again
    // with its own.
    if (m_indexedRows.size() > 64)
        m_indexedRows.clear();
    auto rows = std::make_shared<const std::vector<Json>>(query(t, options, nullptr, clientId));
    m_indexedRows[key] = {m_generation, rows};
    return rows;
}

const std::vector<size_t> &FakeIdempiere::childRowsOf(const Table &child, const QString &link,
                                                      const Json &parentId) const
{
    // Built once per child table and link column, until any table changes.
    ChildIndex &index = m_childIndexes[lower(child.name) + QLatin1Char('\n') + link];
    // `built` is checked as well, because a new entry's generation could equal the present one
    // before its rows have been indexed.
    if (index.generation != m_generation || !index.built) {
        index.rows.clear();
        // Keyed by the JSON text of the link value, so parent id 1000 is found under "1000". Only
        // positions are kept, and they hold just until the next change to a table.
        for (size_t i = 0; i < child.rows.size(); ++i)
            index.rows[columnValue(child, child.rows[i], link).dump()].push_back(i);
        index.generation = m_generation;
        index.built = true;
    }
    // Static because a reference is returned: a local empty vector would be gone when the caller
    // reads it.
    static const std::vector<size_t> none;
    auto it = index.rows.find(parentId.dump());
    return it == index.rows.end() ? none : it->second;
}

Json FakeIdempiere::present(const Table &t, const Json &rec, const Options &options) const
{
    // The id and uid are given whatever $select names.
    Json out = Json::object();
    if (rec.contains("id"))
        out["id"] = rec["id"];
    if (rec.contains("uid"))
        out["uid"] = rec["uid"];
    auto selected = [&](const QString &column) {
        if (options.select.isEmpty())
            return true;
        for (const QString &s : options.select)
            if (s.compare(column, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    for (auto it = rec.begin(); it != rec.end(); ++it) {
        const QString column = QString::fromStdString(it.key());
        if (column == QLatin1String("id") || column == QLatin1String("uid") || column == QLatin1String("model-name"))
            continue;
        if (selected(column))
            out[it.key()] = refreshReference(*it);
    }
    for (const Options::Expand &e : options.expand) {
        // A foreign-key column of this record, else a child table.
        std::string column;
        // A name is tried first as a reference column of this row, then as a child table: on an
        // order, C_BPartner_ID becomes the partner's row and C_OrderLine a list of lines.
        for (auto it = rec.begin(); it != rec.end(); ++it)
            if (QString::fromStdString(it.key()).compare(e.name, Qt::CaseInsensitive) == 0 && isReference(*it)) {
                column = it.key();
                break;
            }
        if (!column.empty()) {
            const Json &ref = rec[column];
            const Table *target = table(qstr(ref["model-name"]));
            const auto id = json::integer(ref["id"]);
            // The target row replaces the short reference, even for a column that $select left
            // out. If the target is not in the tables, what was put in `out` above stays.
            if (target && id && target->byId.contains(*id))
                out[column] = present(*target, target->rows[target->byId.value(*id)], e.options);
            continue;
        }
        if (const Table *child = table(e.name)) {
            // Children point to their parent through a column named like the parent's key, so
            // C_OrderLine rows are found by their C_Order_ID.
            const QString link = t.keyColumn.isEmpty() ? t.name + QStringLiteral("_ID") : t.keyColumn;
            std::vector<Json> mine;
            // A parent without an "id" looks for -1. With null in its place, it would collect the
            // child rows that have no link at all.
            if (child->computed) {
                for (Json &row : rowsOf(*child))
                    if (columnValue(*child, row, link) == rec.value("id", Json(-1)))
                        mine.push_back(std::move(row));
            } else {
                for (size_t i : childRowsOf(*child, link, rec.value("id", Json(-1))))
                    mine.push_back(child->rows[i]);
            }
            // Nested filter and order apply to this parent's children only, and the cut comes
            // after the sort: "$skip=2;$top=3" gives positions 2, 3 and 4. The limit of 100 rows
            // for a page does not apply here, and no client id is passed.
            std::vector<Json> rows = query(*child, e.options, &mine);
            const qint64 skip = e.options.skip.value_or(0);
            const qint64 top = e.options.top.value_or(std::numeric_limits<qint64>::max());
            Json list = Json::array();
            for (qint64 i = skip; i < qint64(rows.size()) && i - skip < top; ++i)
                list.push_back(present(*child, rows[size_t(i)], e.options));
            // With no children left the key is missing from the answer, so a reader has to take
            // its absence as an empty list.
            if (!list.empty())
                out[str(e.name)] = std::move(list);
            continue;
        }
        if (!e.name.endsWith(QLatin1String("_ID"), Qt::CaseInsensitive))
            throw Refusal{400, QStringLiteral("Bad Request"), QStringLiteral("Invalid $expand: ") + e.name};
        // A foreign key that is null on this record: nothing to expand.
    }
    out["model-name"] = rec.value("model-name", Json(str(lower(t.name))));
    return out;
}

// ---- Routes -----------------------------------------------------------------

void FakeIdempiere::registerRoutes()
{
    // Wraps a handler so that a Refusal thrown at any depth below it becomes an error answer and
    // does not escape into the server. The inner lambda copies the handler pointer because it
    // outlives this call.
    auto guarded = [this](FakeResponse (FakeIdempiere::*handler)(const FakeRequest &)) {
        return [this, handler](const FakeRequest &request) {
            try {
                return (this->*handler)(request);
            } catch (const Refusal &r) {
                return FakeResponse::error(r.status, r.title, r.detail);
            }
        };
    };
    m_server.routeRegex("GET", QStringLiteral("/api/v1/models/([^/]+)"), guarded(&FakeIdempiere::modelsGet));
    m_server.routeRegex("GET", QStringLiteral("/api/v1/models/([^/]+)/([^/]+)"), guarded(&FakeIdempiere::modelGetOne));
    m_server.routeRegex("POST", QStringLiteral("/api/v1/models/([^/]+)"), guarded(&FakeIdempiere::modelPost));
    m_server.routeRegex("PUT", QStringLiteral("/api/v1/models/([^/]+)/([^/]+)"), guarded(&FakeIdempiere::modelPut));
    m_server.route("POST", QStringLiteral("/api/v1/auth/tokens"), guarded(&FakeIdempiere::tokens));
    for (const char *path : {"roles", "organizations", "warehouses"}) {
        const QString what = QString::fromLatin1(path);
        // authList takes a second argument and so does not fit guarded; the same catch is repeated
        // here. `what` is copied because the loop variable is gone when a request arrives.
        m_server.route("GET", QStringLiteral("/api/v1/auth/") + what, [this, what](const FakeRequest &request) {
            try {
                return authList(request, what);
            } catch (const Refusal &r) {
                return FakeResponse::error(r.status, r.title, r.detail);
            }
        });
    }
}

std::optional<qint64> FakeIdempiere::tokenExpiry() const
{
    // Without a lifetime a token has no expiry. The time is fixed when the token is issued, so a
    // later change of the lifetime does not affect tokens already given out.
    if (!m_tokenLifetime)
        return std::nullopt;
    return m_tokenClock.elapsed() + m_tokenLifetime->count();
}

std::optional<FakeSession> FakeIdempiere::sessionOf(const FakeRequest &request) const
{
    const QByteArray header = request.header("authorization");
    // The 7 below is the length of "Bearer ". A missing, unknown or expired token gives the same
    // empty result, which the handlers answer with 401 when sign-in is required.
    if (!header.startsWith("Bearer "))
        return std::nullopt;
    auto it = m_accessTokens.find(QString::fromLatin1(header.mid(7).trimmed()));
    if (it == m_accessTokens.end())
        return std::nullopt;
    // The expiry moment itself is too late: a token issued at 200 ms with a lifetime of 1000 ms
    // works at 1199 and not at 1200.
    if (it->expiresAtMs && m_tokenClock.elapsed() >= *it->expiresAtMs)
        return std::nullopt;
    return *it;
}

FakeResponse FakeIdempiere::modelsGet(const FakeRequest &request)
{
    const std::optional<FakeSession> session = sessionOf(request);
    // When sign-in is not required, a request without a session goes on with no client id and sees
    // the rows of all clients.
    if (m_authRequired && !session)
        return FakeResponse::unauthorized();
    const QString name = request.match.captured(1);
    const Table *t = table(name);
    if (!t)
        return FakeResponse::error(404, QStringLiteral("Invalid table name"),
                                   QStringLiteral("No match found for table name: ") + name);
    const Options options = parseOptions(request.queryItems);
    const auto indexed = indexedQuery(*t, options, clientOf(session));
    const std::vector<Json> &rows = *indexed;
    // The server cuts every page to 100 rows, whatever $top asks.
    const qint64 top = std::min<qint64>(options.top.value_or(kDefaultTop), kDefaultTop);
    const qint64 skip = options.skip.value_or(0);
    Json list = Json::array();
    for (qint64 i = skip; i < qint64(rows.size()) && i - skip < top; ++i)
        list.push_back(present(*t, rows[size_t(i)], options));
    const qint64 rowCount = qint64(rows.size());
    Json answer = Json::object();
    // Rounds up: 250 rows in pages of 100 give 349 / 100 = 3 pages. With "$top=0" the division is
    // avoided and the count is 0.
    answer["page-count"] = top > 0 ? (rowCount + top - 1) / top : 0;
    answer["records-size"] = top;
    answer["skip-records"] = skip;
    answer["row-count"] = rowCount;
    // Taken before the list is moved into the answer, since the moved-from list no longer has a
    // dependable size.
    const qint64 count = qint64(list.size());
    answer["records"] = std::move(list);
    answer["array-count"] = count;
    // Runs last, on the finished answer, so a test's hook can remove or alter any field, as
    // FakeHistory does with "row-count".
    if (onModelsAnswer)
        onModelsAnswer(t->name, answer);
    return FakeResponse::json(answer);
}

namespace {
// A record of `t` by the path's id or uid.
const Json *findRecord(const std::vector<Json> &rows, const QHash<qint64, size_t> &byId, const QString &key)
{
    // A key that reads as a number is looked up as an id only; anything else is compared with the
    // uids. Null means no such row, and the pointer is good until `rows` changes.
    bool numeric = false;
    const qint64 id = key.toLongLong(&numeric);
    if (numeric) {
        auto it = byId.find(id);
        return it == byId.end() ? nullptr : &rows[*it];
    }
    for (const Json &r : rows)
        if (r.value("uid", Json()) == key.toStdString())
            return &r;
    return nullptr;
}
} // namespace

FakeResponse FakeIdempiere::modelGetOne(const FakeRequest &request)
{
    const std::optional<FakeSession> session = sessionOf(request);
    if (m_authRequired && !session)
        return FakeResponse::unauthorized();
    const QString name = request.match.captured(1);
    const Table *t = table(name);
    if (!t)
        return FakeResponse::error(404, QStringLiteral("Invalid table name"),
                                   QStringLiteral("No match found for table name: ") + name);
    const QString key = request.match.captured(2);
    const Json *rec = findRecord(t->rows, t->byId, key);
    // A row of another client gets the same 404 as a row that does not exist.
    if (!rec || !visibleToClient(*rec, clientOf(session)))
        return FakeResponse::error(404, QStringLiteral("Not Found"),
                                   QStringLiteral("No record found matching id %1").arg(key));
    return FakeResponse::json(present(*t, *rec, parseOptions(request.queryItems)));
}

std::vector<Json> FakeIdempiere::insertChildren(const Table &parent, qint64 parentId, const QString &childTable,
                                                const Json &rows, const std::optional<FakeSession> &session)
{
    std::vector<Json> created;
    const QString link = parent.keyColumn.isEmpty() ? parent.name + QStringLiteral("_ID") : parent.keyColumn;
    const QString childName = table(childTable)->name;
    for (const Json &row : rows) {
        if (!row.is_object())
            throw Refusal{400, QStringLiteral("Bad Request"),
                          QStringLiteral("Rows of %1 must be objects").arg(childTable)};
        Json columns = row;
        // Set over anything the row itself says, so a child always belongs to the parent it was
        // sent with.
        columns[str(link)] = parentId;
        if (session) {
            if (!columns.contains("AD_Client_ID"))
                columns["AD_Client_ID"] = session->clientId;
            if (!columns.contains("AD_Org_ID"))
                columns["AD_Org_ID"] = session->organizationId;
        }
        if (!columns.contains("IsActive"))
            columns["IsActive"] = true;
        const qint64 id = insert(childName, columns);
        const Table *ct = table(childName);
        // Insert gives 0 for a table without a key column; the new row is then simply the last
        // one.
        created.push_back(id ? record(childName, id) : ct->rows.back());
    }
    return created;
}

FakeResponse FakeIdempiere::modelPost(const FakeRequest &request)
{
    const auto session = sessionOf(request);
    if (m_authRequired && !session)
        return FakeResponse::unauthorized();
    const QString name = request.match.captured(1);
    // A computed table answers like an unknown one, because its rows come from a function and
    // there is nowhere to store a new one.
    if (!table(name) || table(name)->computed)
        return FakeResponse::error(404, QStringLiteral("Invalid table name"),
                                   QStringLiteral("No match found for table name: ") + name);
    const auto body = json::tryParse(request.body);
    if (!body || !body->is_object())
        return FakeResponse::error(400, QStringLiteral("Bad Request"), QStringLiteral("The body is not a JSON object"));
    Json columns = Json::object();
    QList<QPair<QString, Json>> children;
    // An array under the name of a known table holds child rows and waits until the parent has an
    // id to link to. An array under another name is stored as an ordinary column value.
    for (auto it = body->begin(); it != body->end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        if (it->is_array() && table(key))
            children.append({key, *it});
        else
            columns[it.key()] = *it;
    }
    // The session only fills gaps: a client or organization given in the body is kept.
    if (session) {
        if (!columns.contains("AD_Client_ID"))
            columns["AD_Client_ID"] = session->clientId;
        if (!columns.contains("AD_Org_ID"))
            columns["AD_Org_ID"] = session->organizationId;
    }
    if (!columns.contains("IsActive"))
        columns["IsActive"] = true;
    // Both stamps come from the server's clock and replace what the body says, so a new row has
    // equal values in the two.
    columns["Created"] = columns["Updated"] = str(m_server.nowText());
    // Insert would honour an id from the body, but a create over the route is numbered by the
    // table.
    columns.erase("id");
    const QString canonical = table(name)->name;
    const qint64 id = insert(canonical, columns);
    const Table *t = table(canonical);
    Json saved = id ? record(canonical, id) : t->rows.back();
    Json answer = present(*t, saved, {});
    answer.erase("model-name");
    // Each list is answered under the name the client used and holds the rows as stored, with
    // their new ids.
    for (const auto &[childTable, rows] : children) {
        Json list = Json::array();
        for (const Json &child : insertChildren(*t, id, childTable, rows, session))
            list.push_back(present(*table(childTable), child, {}));
        answer[str(childTable)] = std::move(list);
    }
    answer["model-name"] = str(lower(canonical));
    return FakeResponse::json(answer, 201);
}

FakeResponse FakeIdempiere::modelPut(const FakeRequest &request)
{
    if (m_authRequired && !sessionOf(request))
        return FakeResponse::unauthorized();
    const QString name = request.match.captured(1);
    Table *t = table(name);
    if (!t || t->computed)
        return FakeResponse::error(404, QStringLiteral("Invalid table name"),
                                   QStringLiteral("No match found for table name: ") + name);
    const auto body = json::tryParse(request.body);
    if (!body || !body->is_object())
        return FakeResponse::error(400, QStringLiteral("Bad Request"), QStringLiteral("The body is not a JSON object"));
    const QString key = request.match.captured(2);
    const Json *found = findRecord(t->rows, t->byId, key);
    if (!found)
        return FakeResponse::error(404, QStringLiteral("Not Found"),
                                   QStringLiteral("No record found matching id %1").arg(key));
    Json columns = Json::object();
    // Child rows sent with an update are left out; only the record's own columns change.
    for (auto it = body->begin(); it != body->end(); ++it)
        if (!(it->is_array() && table(QString::fromStdString(it.key()))))
            columns[it.key()] = *it;
    // The server stamps every write with its own clock.
    columns["Updated"] = str(m_server.nowText());
    // findRecord gives a const pointer into t->rows, which is itself not const here. Writing in
    // place keeps the row's position, so byId needs no change.
    Json &rec = const_cast<Json &>(*found);
    rec = shapeColumns(*t, columns, rec);
    ++m_generation; // cached query answers are stale now
    return FakeResponse::json(present(*t, rec, {}));
}

// ---- Sign-in ------------------------------------------------------------------

void FakeIdempiere::addUser(const FakeUser &user)
{
    // A user of the same name is taken out first, so adding one again replaces its password and
    // access rights, and a name stands for one user.
    m_users.erase(
        std::remove_if(m_users.begin(), m_users.end(), [&](const FakeUser &u) { return u.name == user.name; }),
        m_users.end());
    m_users.append(user);
}

bool FakeIdempiere::setUserPassword(qint64 userId, const QString &password)
{
    for (FakeUser &u : m_users)
        if (u.userId == userId) {
            // Tokens already issued go on working, as a session does not look at the password
            // again.
            u.password = password;
            return true;
        }
    return false;
}

void FakeIdempiere::revokeTokens()
{
    // Both kinds are dropped, so a client has to start again with the user name and password.
    m_preAuthTokens.clear();
    m_accessTokens.clear();
}

namespace {

// The three finders give a pointer into the user's own nested lists, or null. Callers chain them
// from client to role to organization, so a role counts only within its client.
const FakeClientAccess *findClient(const FakeUser &user, qint64 id)
{
    for (const auto &c : user.clients)
        if (c.id == id)
            return &c;
    return nullptr;
}

const FakeRoleAccess *findRole(const FakeClientAccess &client, qint64 id)
{
    for (const auto &r : client.roles)
        if (r.id == id)
            return &r;
    return nullptr;
}

const FakeOrgAccess *findOrg(const FakeRoleAccess &role, qint64 id)
{
    for (const auto &o : role.organizations)
        if (o.id == id)
            return &o;
    return nullptr;
}

Json idName(qint64 id, const QString &name)
{
    Json e = Json::object();
    e["id"] = id;
    e["name"] = str(name);
    return e;
}

} // namespace

// Makes a session without a request or a password. At each level 0 picks the first entry, and the
// first warehouse is taken if there is one. The result is the complete authorization header value,
// or empty text when the user lacks the access asked for.
QString FakeIdempiere::signIn(const QString &userName, qint64 clientId, qint64 roleId, qint64 organizationId)
{
    for (const FakeUser &user : m_users) {
        if (user.name != userName || user.clients.isEmpty())
            continue;
        const FakeClientAccess *client = clientId ? findClient(user, clientId) : &user.clients.first();
        if (!client || client->roles.isEmpty())
            return {};
        const FakeRoleAccess *role = roleId ? findRole(*client, roleId) : &client->roles.first();
        if (!role || role->organizations.isEmpty())
            return {};
        const FakeOrgAccess *org = organizationId ? findOrg(*role, organizationId) : &role->organizations.first();
        if (!org)
            return {};
        FakeSession s{user.userId, user.name, client->id,
                      role->id,    org->id,   org->warehouses.isEmpty() ? 0 : org->warehouses.first().id};
        const QString token = randomToken();
        s.expiresAtMs = tokenExpiry();
        m_accessTokens.insert(token, s);
        return QStringLiteral("Bearer ") + token;
    }
    return {};
}

FakeResponse FakeIdempiere::tokens(const FakeRequest &request)
{
    const auto body = json::tryParse(request.body);
    if (!body || !body->is_object())
        return FakeResponse::error(400, QStringLiteral("Bad Request"), QStringLiteral("The body is not a JSON object"));
    const QString userName = json::text(*body, "userName");
    const QString password = json::text(*body, "password");
    const FakeUser *user = nullptr;
    for (const FakeUser &u : m_users)
        if (u.name == userName && u.password == password)
            user = &u;
    if (!user)
        return FakeResponse::error(401, QStringLiteral("Authenticate error"),
                                   QStringLiteral("Invalid user name and/or password"));

    // One route serves both steps of the sign-in, and both need the password. Without "parameters"
    // the answer lists the user's clients; with them it opens a session.
    const auto params = body->find("parameters");
    if (params == body->end()) {
        const QString token = randomToken();
        // Kept apart from the access tokens: authList accepts this token, but sessionOf does not
        // know it, so it cannot read models.
        m_preAuthTokens.insert(token, user->name);
        Json clients = Json::array();
        for (const auto &c : user->clients)
            clients.push_back(idName(c.id, c.name));
        Json answer = Json::object();
        answer["clients"] = std::move(clients);
        answer["token"] = str(token);
        return FakeResponse::json(answer);
    }
    if (!params->is_object())
        return FakeResponse::error(400, QStringLiteral("Bad Request"), QStringLiteral("Invalid parameters"));
    const qint64 clientId = json::integer(*params, "clientId").value_or(0);
    const qint64 roleId = json::integer(*params, "roleId").value_or(0);
    const qint64 orgId = json::integer(*params, "organizationId").value_or(0);
    const qint64 warehouseId = json::integer(*params, "warehouseId").value_or(0);
    // Each lookup depends on the one before, so a null at any level leaves `org` null and the
    // single test below covers them all.
    const FakeClientAccess *client = findClient(*user, clientId);
    const FakeRoleAccess *role = client ? findRole(*client, roleId) : nullptr;
    const FakeOrgAccess *org = role ? findOrg(*role, orgId) : nullptr;
    // A warehouse of 0 or none at all is accepted; one that is given must belong to the chosen
    // organization.
    bool warehouseOk = warehouseId == 0;
    if (org)
        for (const auto &w : org->warehouses)
            warehouseOk = warehouseOk || w.id == warehouseId;
    if (!org || !warehouseOk)
        return FakeResponse::error(
            401, QStringLiteral("Authenticate error"),
            QStringLiteral("The user may not sign in with this client, role, organization and warehouse"));
    const QString token = randomToken();
    m_accessTokens.insert(token, {user->userId, user->name, clientId, roleId, orgId, warehouseId, tokenExpiry()});
    Json answer = Json::object();
    answer["userId"] = user->userId;
    answer["language"] = body->value("parameters", Json::object()).value("language", std::string("en_US"));
    answer["menuTreeId"] = 10;
    answer["token"] = str(token);
    answer["refresh_token"] = str(randomToken());
    return FakeResponse::json(answer);
}

FakeResponse FakeIdempiere::authList(const FakeRequest &request, const QString &what)
{
    const QByteArray header = request.header("authorization");
    const QString token = QString::fromLatin1(header.mid(7).trimmed());
    QString userName;
    if (header.startsWith("Bearer ")) {
        // Either kind of token will do, so the choices can be listed before the sign-in is
        // finished and also from within a session.
        if (m_preAuthTokens.contains(token))
            userName = m_preAuthTokens.value(token);
        else if (m_accessTokens.contains(token))
            userName = m_accessTokens.value(token).userName;
    }
    const FakeUser *user = nullptr;
    for (const FakeUser &u : m_users)
        if (!userName.isEmpty() && u.name == userName)
            user = &u;
    if (!user)
        return FakeResponse::unauthorized();

    // Throws a 400 when the parameter is missing or not a number. It is called only where a value
    // is needed: roles ask for the client, organizations also for the role, warehouses for the
    // organization as well.
    auto param = [&](const char *name) {
        bool ok = false;
        const qint64 v = request.query(QString::fromLatin1(name)).toLongLong(&ok);
        if (!request.hasQuery(QString::fromLatin1(name)) || !ok)
            throw Refusal{400, QStringLiteral("Bad Request"), QStringLiteral("Missing or invalid parameter: ") + name};
        return v;
    };
    const FakeClientAccess *client = findClient(*user, param("client"));
    if (!client)
        return FakeResponse::error(401, QStringLiteral("Unauthorized"),
                                   QStringLiteral("The user has no access to this client"));
    Json list = Json::array();
    if (what == QLatin1String("roles")) {
        for (const auto &r : client->roles)
            list.push_back(idName(r.id, r.name));
    } else {
        // An unknown role or organization leads to an empty list with status 200, unlike an
        // unknown client, which is refused with 401.
        const FakeRoleAccess *role = findRole(*client, param("role"));
        if (role && what == QLatin1String("organizations")) {
            for (const auto &o : role->organizations)
                list.push_back(idName(o.id, o.name));
        } else if (role) {
            if (const FakeOrgAccess *org = findOrg(*role, param("organization")))
                for (const auto &w : org->warehouses)
                    list.push_back(idName(w.id, w.name));
        }
    }
    Json answer = Json::object();
    answer[str(what)] = std::move(list);
    return FakeResponse::json(answer);
}

// For routes that replace a generic one and still want its answer. They do not pass through the
// wrapper in registerRoutes, so a Refusal is caught here. The caller's route pattern must capture
// the table name as group 1.
FakeResponse FakeIdempiere::genericModelsGet(const FakeRequest &request)
{
    try {
        return modelsGet(request);
    } catch (const Refusal &r) {
        return FakeResponse::error(r.status, r.title, r.detail);
    }
}

// The calling route's pattern must capture the table name as group 1 and the id or uid as group 2.
FakeResponse FakeIdempiere::genericModelGetOne(const FakeRequest &request)
{
    try {
        return modelGetOne(request);
    } catch (const Refusal &r) {
        return FakeResponse::error(r.status, r.title, r.detail);
    }
}

// Needs the table name in capture group 1 too. The row is stored when this returns a 201, so a
// caller may then replace the answer without undoing the create.
FakeResponse FakeIdempiere::genericModelPost(const FakeRequest &request)
{
    try {
        return modelPost(request);
    } catch (const Refusal &r) {
        return FakeResponse::error(r.status, r.title, r.detail);
    }
}
