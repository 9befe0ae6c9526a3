#pragma once
// The dialog shown while the full sign-in runs: a progress circle and a
// line of text that changes every 2 seconds through five messages, the last
// of which stays. Neither the back key nor a click outside closes it.
#include "shared/session_ui.h"

#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

class QLabel;
class ModalOverlay;
class QVariantAnimation;

class LoadingSpinner : public QWidget
{
    Q_OBJECT
public:
    explicit LoadingSpinner(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {52, 52}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    QVariantAnimation *m_turn;
    qreal m_angle = 0;
};

class DynamicLoadingDialog : public QWidget
{
    Q_OBJECT
public:
    // Opens the dialog over the window of `context`.
    static DynamicLoadingDialog *show(const ScreenContext &context);
    // Closes the newest loading dialog over the window of `context`.
    static void hide(const ScreenContext &context);
    // The dialog open over the window of `context`, or nullptr.
    static DynamicLoadingDialog *openOn(const ScreenContext &context);

    static const QStringList &messageKeys();
    static constexpr int stepMs = 2000;

    int index() const { return m_index; }
    QString shownText() const;
    bool timerActive() const { return m_timer.isActive(); }

private:
    explicit DynamicLoadingDialog(QWidget *parent = nullptr);
    void advance();
    void showCurrent(bool animate);
    void setTextOpacity(qreal opacity);

    int m_index = 0;
    QTimer m_timer;
    QLabel *m_text;
    QVariantAnimation *m_slide = nullptr;
};
