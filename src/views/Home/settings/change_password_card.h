#pragma once
// The password change of the settings. For now it shows its title only.
#include <QFrame>

class ChangePasswordCard : public QFrame
{
    Q_OBJECT
public:
    explicit ChangePasswordCard(QWidget *parent = nullptr);
};
