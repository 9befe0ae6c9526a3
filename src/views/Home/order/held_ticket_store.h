#pragma once
// The sales put on hold, kept per server, client, role, user, organisation
// and terminal in the preferences store. The drawer reads the count and runs
// the open sale screen's hold action before it leaves that screen.
#include "platform/json.h"

#include <QObject>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>

// The open sale screen's hold action; completes when the ticket is stored.
using ActiveOrderSaver = std::function<QCoro::Task<>()>;

class HeldTicketStore : public QObject
{
    Q_OBJECT
public:
    static HeldTicketStore &instance();

    // Number of held tickets found by the last load or written by the last write.
    int count() const { return m_count; }

    // The stored tickets, newest first; sets the count. A stored text that
    // does not decode counts as no tickets.
    QCoro::Task<QList<Json>> load();
    // A load whose list is dropped: brings the count up to date.
    QCoro::Task<> refresh();
    // Replaces the stored ticket of the same "id", or adds it, as the first one.
    QCoro::Task<> save(Json ticket);

    // The sale screen registers its hold action while it exists; the owner
    // token lets a closing screen clear only its own.
    void setActiveOrderSaver(ActiveOrderSaver saver, const void *owner);
    void clearActiveOrderSaver(const void *owner);
    const ActiveOrderSaver &activeOrderSaver() const { return m_saver; }

    // The preferences key of the current namespace.
    static QString _key();

signals:
    void countChanged(int count);

private:
    HeldTicketStore() = default;
    QList<Json> read();
    void _write(const QList<Json> &tickets);
    void setCount(int count);

    int m_count = 0;
    ActiveOrderSaver m_saver;
    const void *m_saverOwner = nullptr;
};
