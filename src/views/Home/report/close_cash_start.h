#pragma once
// The cash-close start behind the drawer's close-cash entry. It drives the
// drawer's cash-close loading flag and reports its own failures; it never
// raises to the drawer.
#include <QPointer>
#include <QCoro/QCoroTask>

class MenuDrawer;

QCoro::Task<> _handleCloseCashLogic(QPointer<MenuDrawer> drawer);
