#pragma once
// The product list's ties to the catalogue: its page source, the change
// notifications and the full synchronisation.
#include <QMetaObject>
#include <QObject>
#include <functional>
#include <optional>

QMetaObject::Connection connectProductRepository(QObject *context, std::function<void()> onChange);
QMetaObject::Connection connectProductSync(QObject *context, std::function<void()> onChange);

struct ProductSyncView
{
    bool running = false;
    bool stopRequested = false;
    qint64 synced = 0;
    qint64 total = 0;
    double progress = 0;
    bool hasError = false;
};
ProductSyncView productSyncView();
void startProductSync();
void stopProductSync();
