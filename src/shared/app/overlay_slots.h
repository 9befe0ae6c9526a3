#pragma once
// The application-wide floating slots above every screen of the navigator:
// the product and the customer synchronisation cards go here, so that a
// synchronisation started on one screen stays visible on every other.
#include <QPointer>
#include <QWidget>

enum class OverlaySlot { productSync, bpartnerSync };

class AppOverlaySlots : public QObject
{
    Q_OBJECT
public:
    // `host` is the widget whose area the cards float over.
    explicit AppOverlaySlots(QWidget *host);

    // Puts `card` into the slot (replacing and deleting what was there);
    // nullptr empties it. The card sizes itself; hidden cards take no room.
    void setCard(OverlaySlot slot, QWidget *card);
    QWidget *card(OverlaySlot slot) const;
    // Keeps the cards above the screens and in place.
    void raise();
    void setGeometry(const QRect &area);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutCards();

    QWidget *m_host;
    QRect m_area;
    QPointer<QWidget> m_product;
    QPointer<QWidget> m_bpartner;
};
