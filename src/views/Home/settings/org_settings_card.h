#pragma once
// The organisation form of the settings (name, tax id, contact, logo and the
// ticket lines). For now it shows its title only.
#include <QFrame>

class OrgSettingsCard : public QFrame
{
    Q_OBJECT
public:
    explicit OrgSettingsCard(QWidget *parent = nullptr);
};
