#pragma once
// The settings menu that the drawer opens: the organisation form, the
// password change and three entries that are not available yet.
#include <QFrame>
#include <QWidget>
#include <functional>

class QLabel;

// One entry of the menu: a Material icon (by name), title, optional
// subtitle; a disabled entry is drawn in the disabled colour, shows a lock
// and ignores taps.
class SettingsMenuItem : public QFrame
{
    Q_OBJECT
public:
    SettingsMenuItem(const QString &icon, const QString &titleKey, const QString &subtitleKey, bool enabled,
                     std::function<void()> onTap, QWidget *parent = nullptr);
    bool isEntryEnabled() const { return m_enabled; }
    QString iconName() const { return m_iconName; }
    QLabel *iconLabel() const { return m_icon; }
    QString title() const;
    void tap();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void retranslate();
    QString m_titleKey;
    QString m_subtitleKey;
    bool m_enabled;
    std::function<void()> m_onTap;
    QLabel *m_icon;
    QLabel *m_title;
    QLabel *m_subtitle;
    QLabel *m_trailing;
    QString m_iconName;
};

class SettingsPage : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsPage(QWidget *parent = nullptr);
    QList<SettingsMenuItem *> entries() const { return m_entries; }

private:
    QList<SettingsMenuItem *> m_entries;
};
