#include "views/Home/report/close_cash_start.h"

#include "API/pos.h"
#include "API/user_data.h"
#include "shared/app/navigator.h"
#include "shared/menu_drawer/menu_drawer.h"
#include "shared/toast/toast_message.h"
#include "views/Home/report/close_cash_detail_page.h"
#include "views/Home/report/report_funtions.h"

namespace {

Json openedWith(qint64 id) { return Json{{"success", true}, {"Record_ID", id}}; }

QString messageOr(const ActionResult &result, const char *fallback)
{
    const QString m = json::text(result, "message");
    return m.isEmpty() ? QString::fromUtf8(fallback) : m;
}

// Ends the start with the busy flag cleared and a failure toast, while the
// drawer is still there.
void stopWith(const QPointer<MenuDrawer> &drawer, const QString &message)
{
    if (!drawer)
        return;
    drawer->setCashCloseLoading(false);
    ToastMessage::show(drawer, message, ToastType::failure);
}

const QString kNoAnswer
    = QStringLiteral("No se pudo verificar el cierre de caja abierto (sin respuesta del servidor).");

// The user's draft as the server lists it, or the failure text of a look-up
// that could not tell.
struct DraftLookup
{
    std::optional<qint64> draft;
    QString failure;
};

QCoro::Task<DraftLookup> lookUpDraft()
{
    DraftLookup out;
    try {
        out.draft = co_await currentCloseCash();
    } catch (const CloseCashLookupError &e) {
        out.failure = QString::fromUtf8(e.what());
    } catch (...) {
        out.failure = kNoAnswer;
    }
    co_return out;
}

// A write on the close whose answer could not be read may have been done:
// after its failure the draft is read again, the entry still busy, so the
// next press starts from what the server holds. A failed read says so; the
// entry is free again either way.
QCoro::Task<> stopAfterPossiblyDone(QPointer<MenuDrawer> drawer, QString message)
{
    if (!drawer)
        co_return;
    ToastMessage::show(drawer, message, ToastType::failure);
    const DraftLookup again = co_await lookUpDraft();
    if (!drawer)
        co_return;
    drawer->setCashCloseLoading(false);
    if (!again.failure.isEmpty())
        ToastMessage::show(drawer, again.failure, ToastType::failure);
}

} // namespace

QCoro::Task<> _handleCloseCashLogic(QPointer<MenuDrawer> drawer)
{
    if (!drawer)
        co_return;
    drawer->setCashCloseLoading(true);

    // Whether a draft exists must be known before one is created: a refused
    // or failed look-up creates nothing and says so.
    const DraftLookup lookup = co_await lookUpDraft();
    if (!lookup.failure.isEmpty()) {
        stopWith(drawer, lookup.failure);
        co_return;
    }
    std::optional<qint64> draft = lookup.draft;

    if (!draft) {
        const QString now = closeCashNowText();
        if (!POS::cPosID || !drawer) {
            stopWith(drawer, QStringLiteral("Error al crear el cierre de caja"));
            co_return;
        }
        ActionResult created;
        try {
            const ScreenContext context(drawer.data());
            const std::optional<qint64> salesRep = UserData::id;
            const std::optional<qint64> terminal = POS::cPosID;
            created = co_await postNewCloseCash(context, now, salesRep, terminal);
        } catch (...) {
            stopWith(drawer, QStringLiteral("Error al crear el cierre de caja"));
            co_return;
        }
        if (!drawer)
            co_return;
        const bool lost = json::boolean(created, "possiblySent") && !json::integer(created, "Record_ID");
        const QString createFailure = messageOr(created, "No se pudo crear el cierre de caja.");
        if (!lost) {
            if (json::boolean(created, "success")) {
                drawer->setCashCloseLoading(false);
                const std::optional<qint64> id = json::integer(created, "Record_ID");
                if (Navigator *nav = drawer->navigator(); nav && id) {
                    const Json opened = openedWith(*id);
                    co_await nav->push(new CloseCashDetailPage(opened));
                }
            } else if (json::boolean(created, "possiblySent")) {
                // Created; its recalculation may have run.
                co_await stopAfterPossiblyDone(drawer, createFailure);
            } else {
                stopWith(drawer, createFailure);
            }
            co_return;
        }
        // The create went out and its answer was lost: the server may hold
        // the close. Read the draft again rather than offer to create blind.
        const DraftLookup again = co_await lookUpDraft();
        if (!drawer)
            co_return;
        if (!again.failure.isEmpty()) {
            stopWith(drawer, createFailure);
            ToastMessage::show(drawer, again.failure, ToastType::failure);
            co_return;
        }
        if (!again.draft) {
            stopWith(drawer, createFailure);
            co_return;
        }
        draft = again.draft;
    }

    const qint64 id = *draft;
    const ActionResult redated = co_await updateCloseCashDateTrx(id);
    if (!json::boolean(redated, "success")) {
        const QString message = messageOr(redated, "No se pudo actualizar la fecha del cierre de caja.");
        if (json::boolean(redated, "possiblySent"))
            co_await stopAfterPossiblyDone(drawer, message);
        else
            stopWith(drawer, message);
        co_return;
    }
    const ActionResult recalculated = co_await refreshCloseCash(id);
    if (!json::boolean(recalculated, "success")) {
        const QString message = messageOr(recalculated, "No se pudo calcular el cierre de caja.");
        if (json::boolean(recalculated, "possiblySent"))
            co_await stopAfterPossiblyDone(drawer, message);
        else
            stopWith(drawer, message);
        co_return;
    }
    if (!drawer)
        co_return;
    drawer->setCashCloseLoading(false);
    if (Navigator *nav = drawer->navigator())
        nav->push(new CloseCashDetailPage(openedWith(id)));
}
