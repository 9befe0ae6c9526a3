#pragma once
// An in-memory iDempiere REST server for tests and the demo, on FakeServer.
//
// Tables hold records in the real API's shape: "id" first (tables with a
// single key), "uid", the columns, "model-name"; foreign keys as
// {"propertyLabel", "id", "identifier", "model-name"}; null columns left out.
// Generic routes answer model reads (with $filter, $select, $expand,
// $orderby, $top, $skip and the paging members), single-record reads,
// creates and updates, and the two-step sign-in. They are registered first,
// so a test can override any path with a newer route on server().
#include "support/fake_server.h"
#include "support/odata_filter.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

struct FakeWarehouse
{
    qint64 id = 0;
    QString name;
};

struct FakeOrgAccess
{
    qint64 id = 0;
    QString name;
    QList<FakeWarehouse> warehouses;
};

struct FakeRoleAccess
{
    qint64 id = 0;
    QString name;
    QList<FakeOrgAccess> organizations;
};

struct FakeClientAccess
{
    qint64 id = 0;
    QString name;
    QList<FakeRoleAccess> roles;
};

// A user who may sign in: the AD_User id, the credentials and what the user
// may choose after the first step.
struct FakeUser
{
    qint64 userId = 0;
    QString name;
    QString password;
    QList<FakeClientAccess> clients;
};

// The choice behind an access token.
struct FakeSession
{
    qint64 userId = 0;
    QString userName;
    qint64 clientId = 0;
    qint64 roleId = 0;
    qint64 organizationId = 0;
    qint64 warehouseId = 0;
    std::optional<qint64> expiresAtMs; // on the fake's token clock; none: never
};

class FakeIdempiere : public QObject
{
    Q_OBJECT
public:
    explicit FakeIdempiere(QObject *parent = nullptr);

    bool start(quint16 port = 0) { return m_server.start(port); }
    bool startWith(const QString &certFile, const QString &keyFile, quint16 port = 0)
    {
        return m_server.startWith(certFile, keyFile, port);
    }
    QString baseUrl() const { return m_server.baseUrl(); }
    QString baseUrlSpelled(const QString &spelling) const { return m_server.baseUrlSpelled(spelling); }
    // The HTTP layer: override routes, read the request log, inject faults.
    FakeServer &server() { return m_server; }

    // ---- Tables ---------------------------------------------------------
    // Declares a table (no rows). keyColumn "" makes records without "id"
    // (views, tables with a compound key); the default key is <Table>_ID.
    void declareTable(const QString &table, std::optional<QString> keyColumn = std::nullopt);
    bool hasTable(const QString &table) const;
    // A read-only table whose rows are computed at every read (a view).
    // The rows are column maps; they are shaped like stored records.
    void setComputedTable(const QString &table, std::function<std::vector<Json>()> rows);

    // Adds a record. "id" in `columns` fixes the id, else the next id is
    // taken. Integer values of "..._ID" columns become foreign keys, values
    // of list columns become list values, nulls are left out. Returns the id
    // (or 0 for tables without one).
    qint64 insert(const QString &table, const Json &columns);
    // Records added from now on, to any table, take ids from `floor` up, as
    // a server that was restarted on fresh data must not give an id that its
    // earlier run gave (the program remembers the orders it booked by id).
    void takeNewIdsFrom(qint64 floor);
    // Merges columns into a record (null removes a column). False when absent.
    bool update(const QString &table, qint64 id, const Json &columns);
    // The stored record (as the server shows it without options) or null.
    Json record(const QString &table, qint64 id) const;
    Json recordByUid(const QString &table, const QString &uid) const;
    // All stored records of a table, inactive ones included.
    std::vector<Json> records(const QString &table) const;
    // Those whose `column` holds `value` (a reference's id, when the column
    // holds the reference).
    std::vector<Json> recordsWhere(const QString &table, const char *column, const Json &value) const;
    void clearTable(const QString &table);
    // Deletes one record (as a user deleting it in the back office); false
    // when absent.
    bool remove(const QString &table, qint64 id);

    // The foreign-key value {"propertyLabel", "id", "identifier", "model-name"}.
    Json reference(const QString &column, qint64 id) const;
    // A list value {"propertyLabel", "id": code, "identifier", "model-name": "ad_ref_list"}.
    static Json listValue(const QString &column, const QString &code, const QString &name);

    // The table a "..._ID" column points to (default: the name without "_ID").
    void setReferenceTable(const QString &column, const QString &table);
    QString referenceTable(const QString &column) const;
    // A column whose text values are codes of a reference list.
    void setListColumn(const QString &column, const QMap<QString, QString> &codeToName);

    // ---- Users and tokens -----------------------------------------------
    void addUser(const FakeUser &user);
    // Changes a known user's password (the password process); false when unknown.
    bool setUserPassword(qint64 userId, const QString &password);
    // Issues an access token for the user's first (or the given) choice, as a
    // full sign-in would; returns the "Authorization" value ("Bearer ...").
    QString signIn(const QString &userName, qint64 clientId = 0, qint64 roleId = 0, qint64 organizationId = 0);
    // Makes every issued token invalid (the server restarted).
    void revokeTokens();
    // Model routes answer a bare 401 without a valid access token; a test may
    // switch that check off.
    void setAuthRequired(bool required) { m_authRequired = required; }
    std::optional<FakeSession> sessionOf(const FakeRequest &request) const;
    // The server's own token lifetime, fixed for each access token when it is
    // issued: past it the token gets the bare 401, whatever the client
    // thinks. None (the default) never ends one.
    void setTokenLifetime(std::optional<std::chrono::milliseconds> lifetime) { m_tokenLifetime = lifetime; }

    // Sees every model read's answer before it is sent (a test may change it).
    std::function<void(const QString &table, Json &answer)> onModelsAnswer;

    // Without $top at most this many rows come back.
    static constexpr int kDefaultTop = 100;

    // The generic answers, for a route that changes one table's reads: the
    // request's first capture is the table, the second the record key.
    FakeResponse genericModelsGet(const FakeRequest &request);
    FakeResponse genericModelGetOne(const FakeRequest &request);
    // The generic create, for a route that commits a create and then answers
    // otherwise (a lost answer): the route must capture the table first.
    FakeResponse genericModelPost(const FakeRequest &request);
    bool authRequired() const { return m_authRequired; }

private:
    struct Table
    {
        QString name;
        QString keyColumn;
        std::vector<Json> rows;
        QHash<qint64, size_t> byId;
        qint64 nextId = 1000000;
        std::function<std::vector<Json>()> computed;
    };
    struct Options
    {
        QString filter;
        QStringList select;
        struct Expand;
        std::vector<Expand> expand;
        QString orderBy;
        std::optional<qint64> top;
        std::optional<qint64> skip;
    };

    void registerRoutes();
    FakeResponse modelsGet(const FakeRequest &request);
    FakeResponse modelGetOne(const FakeRequest &request);
    FakeResponse modelPost(const FakeRequest &request);
    FakeResponse modelPut(const FakeRequest &request);
    FakeResponse tokens(const FakeRequest &request);
    FakeResponse authList(const FakeRequest &request, const QString &what);

    std::optional<qint64> tokenExpiry() const;
    Table *table(const QString &name);
    const Table *table(const QString &name) const;
    Table &ensureTable(const QString &name);
    std::vector<Json> rowsOf(const Table &t) const;
    Json shapeColumns(const Table &t, const Json &columns, const Json &base) const;
    Json shapeValue(const QString &column, const Json &value) const;
    Json columnValue(const Table &t, const Json &record, const QString &column) const;
    std::vector<Json> query(const Table &t, const Options &options, const std::vector<Json> *source = nullptr,
                            std::optional<qint64> clientId = std::nullopt) const;
    // The rows of query() for a top-level read, kept until any table changes,
    // so that paging through a large table costs in proportion to the page.
    std::shared_ptr<const std::vector<Json>> indexedQuery(const Table &t, const Options &options,
                                                          std::optional<qint64> clientId) const;
    // A session sees only its own client's rows and the system's (client 0),
    // as the server does; rows without a client column are seen by all.
    static bool visibleToClient(const Json &record, std::optional<qint64> clientId);
    static std::optional<qint64> clientOf(const std::optional<FakeSession> &session);
    // The rows of a child table whose link column holds the parent's id.
    const std::vector<size_t> &childRowsOf(const Table &child, const QString &link, const Json &parentId) const;
    Json present(const Table &t, const Json &record, const Options &options) const;
    Json refreshReference(const Json &value) const;
    QString identifierOf(const Json &record) const;
    std::vector<Json> insertChildren(const Table &parent, qint64 parentId, const QString &childTable, const Json &rows,
                                     const std::optional<FakeSession> &session);
    static Options parseOptions(const QList<QPair<QString, QString>> &items);
    static Options parseNestedOptions(const QString &text);
    static std::vector<Options::Expand> parseExpand(const QString &text);

    FakeServer m_server;
    std::map<QString, Table> m_tables; // by lower-case name
    QHash<QString, QString> m_referenceTables; // column -> table
    QHash<QString, QMap<QString, QString>> m_listColumns;
    quint64 m_generation = 0; // bumped by every change of a table
    qint64 m_newIdFloor = 0;
    struct IndexedRows
    {
        quint64 generation;
        std::shared_ptr<const std::vector<Json>> rows;
    };
    mutable std::map<QString, IndexedRows> m_indexedRows; // by table, filter and order
    struct ChildIndex
    {
        quint64 generation = 0;
        bool built = false;
        std::map<std::string, std::vector<size_t>> rows;
    };
    mutable std::map<QString, ChildIndex> m_childIndexes; // by child table and link column
    QList<FakeUser> m_users;
    QHash<QString, QString> m_preAuthTokens; // token -> user name
    QHash<QString, FakeSession> m_accessTokens;
    bool m_authRequired = true;
    std::optional<std::chrono::milliseconds> m_tokenLifetime;
    QElapsedTimer m_tokenClock;
};

struct FakeIdempiere::Options::Expand
{
    QString name;
    Options options;
};
