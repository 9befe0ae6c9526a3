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

} // namespace

QCoro::Task<> _handleCloseCashLogic(QPointer<MenuDrawer> drawer)
{
    if (!drawer)
        co_return;
    drawer->setCashCloseLoading(true);

    // Whether a draft exists must be known before one is created: a refused
    // or failed look-up creates nothing and says so.
    std::optional<qint64> draft;
    QString lookupFailure;
    try {
        draft = co_await currentCloseCash();
    } catch (const CloseCashLookupError &e) {
        lookupFailure = QString::fromUtf8(e.what());
    } catch (...) {
        lookupFailure = kNoAnswer;
    }
    if (!lookupFailure.isEmpty()) {
        stopWith(drawer, lookupFailure);
        co_return;
    }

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
        if (!lost) {
            drawer->setCashCloseLoading(false);
            if (json::boolean(created, "success")) {
                const std::optional<qint64> id = json::integer(created, "Record_ID");
                if (Navigator *nav = drawer->navigator(); nav && id) {
                    const Json opened = openedWith(*id);
                    co_await nav->push(new CloseCashDetailPage(opened));
                }
            } else {
                ToastMessage::show(drawer, messageOr(created, "No se pudo crear el cierre de caja."),
                                   ToastType::failure);
            }
            co_return;
        }
        // The create went out and its answer was lost: the server may hold
        // the close. Read the draft again rather than offer to create blind.
        try {
            draft = co_await currentCloseCash();
        } catch (...) {
            stopWith(drawer, messageOr(created, "No se pudo crear el cierre de caja."));
            co_return;
        }
        if (!draft) {
            stopWith(drawer, messageOr(created, "No se pudo crear el cierre de caja."));
            co_return;
        }
        if (!drawer)
            co_return;
    }

    const qint64 id = *draft;
    const ActionResult redated = co_await updateCloseCashDateTrx(id);
    if (!json::boolean(redated, "success")) {
        stopWith(drawer, messageOr(redated, "No se pudo actualizar la fecha del cierre de caja."));
        co_return;
    }
    const ActionResult recalculated = co_await refreshCloseCash(id);
    if (!json::boolean(recalculated, "success")) {
        stopWith(drawer, messageOr(recalculated, "No se pudo calcular el cierre de caja."));
        co_return;
    }
    if (!drawer)
        co_return;
    drawer->setCashCloseLoading(false);
    if (Navigator *nav = drawer->navigator())
        nav->push(new CloseCashDetailPage(openedWith(id)));
}
