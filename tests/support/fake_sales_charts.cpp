/*
 * Computes the points of two sales charts from the orders stored in the fake. salesChartOrders
 * picks the orders that count and gives each a sign, a day and a sales representative;
 * salesRepMonthSums or categoryDaySums then adds up signed cents by period and label, and
 * salesChartPoints turns the sums into chart points. installSalesCharts ties this to chart ids,
 * with the client and organisation taken from the session of the request. Nothing is kept between
 * requests, so orders booked later show up on the next read.
 */
#include "support/fake_sales_charts.h"

#include "support/fake_idempiere.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QPair>
#include <cmath>

namespace {

// A list value's code ({"id": "CO", ...}) or a plain code.
QString salesChartCode(const Json &value)
{
    // The const reference keeps the temporary of either branch alive until the return.
    const Json &code = value.is_object() ? value.value("id", Json()) : value;
    return code.is_string() ? QString::fromStdString(code.get<std::string>()) : QString();
}

qint64 salesChartCents(const Json &row, const char *column)
{
    // Sums are kept in whole cents so that adding many amounts gathers no floating-point error;
    // rounding makes 19.99 exactly 1999, and a missing amount counts as 0.
    return std::llround(json::number(row, column).value_or(0) * 100.0);
}

QString salesChartNameOf(const FakeIdempiere &fake, const QString &table, std::optional<qint64> id)
{
    const Json row = id ? fake.record(table, *id) : Json();
    return row.is_object() ? json::text(row, "Name") : QString();
}

// An order the charts count: +1 for a sale, -1 for a return.
struct SalesChartOrder
{
    // The sign is applied when summing and netCents stays as stored, so a sale of 50.00 and a
    // return of 20.00 give 30.00.
    int sign = 1;
    QDate day;
    QString salesRep;
    qint64 netCents = 0;
};

// The completed and closed sales orders of one client and organisation, by id.
QHash<qint64, SalesChartOrder> salesChartOrders(FakeIdempiere &fake, qint64 clientId, qint64 organizationId)
{
    // Remembers the answer per document type, so each type's record is read once however many
    // orders use it.
    QHash<qint64, bool> returnTypes; // document type -> is a return
    const auto isReturnType = [&](std::optional<qint64> type) {
        if (!type)
            return false;
        const auto known = returnTypes.constFind(*type);
        if (known != returnTypes.constEnd())
            return *known;
        const Json doctype = fake.record(QStringLiteral("C_DocType"), *type);
        const bool isReturn
            = doctype.is_object() && salesChartCode(doctype.value("DocSubTypeSO", Json())) == QLatin1String("RM");
        returnTypes.insert(*type, isReturn);
        return isReturn;
    };

    QHash<qint64, SalesChartOrder> counted;
    for (const Json &order : fake.records(QStringLiteral("C_Order"))) {
        // The defaults differ on purpose of the check: an order without "IsActive" counts as
        // active, but one without "IsSOTrx" is left out.
        if (order.value("IsActive", true) == false || order.value("IsSOTrx", false) != true
            || json::refId(order, "AD_Client_ID") != clientId || json::refId(order, "AD_Org_ID") != organizationId)
            continue;
        const QString status = salesChartCode(order.value("DocStatus", Json()));
        if (status != QLatin1String("CO") && status != QLatin1String("CL"))
            continue;
        const QDateTime created = fake.server().instantOf(json::text(order, "Created"));
        if (!created.isValid())
            continue;
        // The order's actual document type decides first; the target type stands in when an order
        // has none, as when only "C_DocTypeTarget_ID" was sent.
        auto type = json::refId(order, "C_DocType_ID");
        if (!type)
            type = json::refId(order, "C_DocTypeTarget_ID");
        SalesChartOrder entry;
        entry.sign = isReturnType(type) ? -1 : 1;
        // The day comes from the creation instant in local time, not from "DateOrdered", so an
        // order made near midnight falls on the local calendar day.
        entry.day = created.toLocalTime().date();
        entry.netCents = salesChartCents(order, "TotalLines");
        // The name the order's own reference shows.
        if (const auto rep = json::refId(order, "SalesRep_ID"))
            entry.salesRep = json::text(fake.reference(QStringLiteral("SalesRep_ID"), *rep), "identifier");
        counted.insert(json::integer(order, "id").value_or(0), entry);
    }
    return counted;
}

// (period, label) -> cents.
using SalesChartSums = QMap<QPair<QString, QString>, qint64>;

SalesChartSums salesRepMonthSums(const QHash<qint64, SalesChartOrder> &orders)
{
    SalesChartSums sums;
    for (const SalesChartOrder &order : orders) {
        // Orders without a representative's name are left out of this chart only; categoryDaySums
        // still counts them.
        if (order.salesRep.trimmed().isEmpty())
            continue;
        // Each month is keyed by its first day, so orders of 2024-03-05 and 2024-03-28 both add to
        // "2024-03-01".
        const QString month = QDate(order.day.year(), order.day.month(), 1).toString(Qt::ISODate);
        sums[{month, order.salesRep}] += order.sign * order.netCents;
    }
    return sums;
}

SalesChartSums categoryDaySums(FakeIdempiere &fake, const QHash<qint64, SalesChartOrder> &orders)
{
    // Built once up front, so the loop over lines needs no record lookup for product lines.
    QHash<qint64, QString> categoryOfProduct;
    for (const Json &product : fake.records(QStringLiteral("M_Product")))
        categoryOfProduct.insert(json::integer(product, "id").value_or(0),
                                 salesChartNameOf(fake, QStringLiteral("M_Product_Category"),
                                                  json::refId(product, "M_Product_Category_ID")));
    SalesChartSums sums;
    for (const Json &line : fake.records(QStringLiteral("C_OrderLine"))) {
        const auto order = orders.constFind(json::refId(line, "C_Order_ID").value_or(0));
        // Lines have no status of their own to check: those whose order was not counted drop out
        // here.
        if (order == orders.constEnd() || line.value("IsActive", true) == false)
            continue;
        QString label;
        // A line with a product takes its category's name, and one without takes its charge's
        // name; whatever ends up blank shares one fallback label.
        if (const auto product = json::refId(line, "M_Product_ID"))
            label = categoryOfProduct.value(*product);
        else
            label = salesChartNameOf(fake, QStringLiteral("C_Charge"), json::refId(line, "C_Charge_ID"));
        if (label.trimmed().isEmpty())
            label = QStringLiteral("Sin categoría");
        // The order lends its day and sign, so the lines of a return are subtracted on the day the
        // return was created.
        sums[{order->day.toString(Qt::ISODate), label}] += order->sign * salesChartCents(line, "LineNetAmt");
    }
    return sums;
}

} // namespace

Json salesChartPoints(FakeIdempiere &fake, SalesChartKind kind, qint64 clientId, qint64 organizationId)
{
    const QHash<qint64, SalesChartOrder> orders = salesChartOrders(fake, clientId, organizationId);
    const SalesChartSums sums
        = kind == SalesChartKind::BySalesRepPerMonth ? salesRepMonthSums(orders) : categoryDaySums(fake, orders);
    Json points = Json::array();
    // The map sorts by period and then label, and ISO dates sort as text in time order, so the
    // points come out chronologically. Cents become units again only here.
    for (auto it = sums.cbegin(); it != sums.cend(); ++it)
        points.push_back(chartPoint(it.key().second, it.key().first, Json(double(it.value()) / 100.0)));
    return points;
}

void installSalesCharts(FakeIdempiere &fake, FakeCharts &charts, qint64 salesRepChartId, qint64 categoryChartId)
{
    const auto served = [&fake](SalesChartKind kind) {
        FakeChart chart;
        // The lambda holds a reference to the fake, which must outlive the charts; a request
        // without a session gets no points value at all, which differs from the empty list of a
        // client without sales.
        chart.pointsOf = [&fake, kind](const FakeRequest &request) -> std::optional<Json> {
            const std::optional<FakeSession> session = fake.sessionOf(request);
            if (!session)
                return std::nullopt;
            return salesChartPoints(fake, kind, session->clientId, session->organizationId);
        };
        return chart;
    };
    charts.charts.insert(salesRepChartId, served(SalesChartKind::BySalesRepPerMonth));
    charts.charts.insert(categoryChartId, served(SalesChartKind::ByCategoryPerDay));
}
