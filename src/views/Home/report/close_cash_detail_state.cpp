/*
 * Holds the data of one cash close and drives its reading and closing through two functions passed
 * in, so the flow does not depend on the server calls. Both run as coroutines and emit changed as
 * the state moves, for a view to redraw from the accessors. A successful close runs on into a
 * read. A lost answer sets m_unconfirmed, which withholds the close action until a read brings a
 * record.
 */
#include "views/Home/report/close_cash_detail_state.h"

#include "views/Home/report/close_cash_display.h"
#include "views/Home/report/report_funtions.h"

#include <QPointer>

CloseCashDetailState::CloseCashDetailState(Json firstRecord, ScreenContext context, QObject *parent)
    : CloseCashDetailState(
        std::move(firstRecord), [context](qint64 closeId) { return fetchCloseCash(closeId, context); },
        [](qint64 closeId) { return updateCloseCashStatus(closeId); }, parent)
{}

CloseCashDetailState::CloseCashDetailState(Json firstRecord, Fetch fetch, Complete complete, QObject *parent)
    : QObject(parent)
    , m_fetch(std::move(fetch))
    , m_complete(std::move(complete))
    , m_first(std::move(firstRecord))
{}

std::optional<qint64> CloseCashDetailState::closeId() const { return closeCashIdOf(m_first); }

bool CloseCashDetailState::processed() const { return json::boolean(shownRecord(), "Processed"); }

bool CloseCashDetailState::offersClose() const { return !processed() && closeId().has_value() && !m_unconfirmed; }

QString CloseCashDetailState::shareFileName() const
{
    const auto id = closeId();
    return QStringLiteral("Cierre de Caja_") + (id ? QString::number(*id) : QString()) + QStringLiteral(".pdf");
}

QCoro::Task<> CloseCashDetailState::load()
{
    // The object can be destroyed while a co_await is suspended, so self is checked before members
    // are touched again.
    QPointer<CloseCashDetailState> self(this);
    const std::optional<qint64> id = closeId();
    if (!id) {
        m_loading = false;
        m_message = QStringLiteral("No se pudo determinar el ID del cierre de caja.");
        emit changed();
        co_return;
    }
    const qint64 closeId = *id;
    try {
        std::optional<CloseCashRecord> read = co_await m_fetch(closeId);
        if (!self)
            co_return;
        m_loading = false;
        // An empty answer drops an earlier detail too, so shownRecord falls back to the first
        // record; a throw leaves the earlier detail in place.
        m_detail = std::move(read);
        if (m_detail) {
            m_message.reset();
            m_unconfirmed = false;
        } else {
            m_message = QStringLiteral("No se pudo cargar el detalle completo. Mostrando información básica.");
        }
    } catch (...) {
        if (!self)
            co_return;
        m_loading = false;
        m_message = QStringLiteral("Error cargando detalle. Mostrando información básica.");
    }
    // Still set only when the read after a lost answer brought no record; this note then replaces
    // the general one chosen above.
    if (m_unconfirmed)
        m_message = QStringLiteral("No se pudo comprobar si el cierre de caja quedó cerrado. Pulse Reintentar.");
    emit changed();
}

QCoro::Task<> CloseCashDetailState::reread()
{
    if (m_loading)
        co_return; // a read is already running
    // load never raises this flag itself: it relies on the initial true or on its caller.
    m_loading = true;
    emit changed();
    co_await load();
}

QCoro::Task<> CloseCashDetailState::close()
{
    QPointer<CloseCashDetailState> self(this);
    const std::optional<qint64> id = closeId();
    if (!id)
        co_return; // no close to write to
    const qint64 closeId = *id;
    m_loading = true;
    emit changed();
    const Json result = co_await m_complete(closeId);
    if (!self)
        co_return;
    if (json::boolean(result, "success")) {
        co_await load();
        co_return;
    }
    emit closeFailed();
    // A slot connected to closeFailed may delete this object, hence the second check.
    if (!self)
        co_return;
    if (json::boolean(result, "possiblySent")) {
        m_unconfirmed = true;
        co_await load();
        co_return;
    }
    m_loading = false;
    emit changed();
}
