#pragma once
// Closing the program's window holds the open sale first, as leaving its
// screen through the menu or the back action does: what the cashier rang is
// in the held tickets at the next start.
#include <QCoro/QCoroTask>
#include <functional>

class QWidget;

// `openSaleHold` gives the open sale screen's hold at the moment of the
// close (empty: none is open); its task says false when the sale could not
// be held, and the window then asks before it closes without it.
void holdOpenSaleBeforeClosing(QWidget *window, std::function<std::function<QCoro::Task<bool>()>()> openSaleHold);
