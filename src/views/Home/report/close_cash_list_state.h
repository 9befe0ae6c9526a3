#pragma once
// What the list of cash closes holds apart from its widgets: the switch that
// keeps only the signed-in user's closes, the rows of the latest answer,
// whether a read is running and whether the latest read failed (the list is
// then unknown, not empty). Only the answer for the switch's latest value is
// kept.
#include "shared/session_ui.h"
#include "views/Home/report/report_funtions.h"

#include <QList>
#include <QObject>
#include <QCoro/QCoroTask>
#include <functional>

class CloseCashListState : public QObject
{
    Q_OBJECT
public:
    // Reads the list for the switch's value.
    using Fetch = std::function<QCoro::Task<CloseCashRowsRead>(bool onlyMine)>;
    // The server's list, its session failures shown over `context`.
    static Fetch server(ScreenContext context);

    explicit CloseCashListState(Fetch fetch, QObject *parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool onlyMine() const { return m_onlyMine; }
    const QList<CloseCashRow> &rows() const { return m_rows; }
    bool loadFailed() const { return m_failed; }

    // Reads the list again for the switch as it is now (also the retry after
    // a failed read).
    QCoro::Task<> load();
    // Flips the switch and reads the list for its new value.
    QCoro::Task<> setOnlyMine(bool onlyMine);

signals:
    void changed();

private:
    Fetch m_fetch;
    bool m_loading = true;
    bool m_onlyMine = true;
    bool m_failed = false;
    quint64 m_loadSeq = 0;
    QList<CloseCashRow> m_rows;
};
