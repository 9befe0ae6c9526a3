#pragma once
// The diagnostic console: the operating mode, the signed-in values in six
// sections, the sizes of the three local caches with their emptying, and
// the in-app log, oldest first, with each level coloured. It shows no
// password, token or payment-service key.
#include "shared/current_log_message.h"
#include "views/Home/product/product_screen_parts.h"
#include "views/Home/settings/console_caches.h"

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <array>

class PageFrame;
class QLabel;
class QPushButton;
class QTextEdit;
class QToolButton;
class QVBoxLayout;

class DebugPage : public QWidget
{
    Q_OBJECT
public:
    enum class Cache { Products = 0, Orders = 1, Customers = 2 };

    explicit DebugPage(QWidget *parent = nullptr);

    // "[" + ts + "] " + level padded to five characters + ": " + message.
    static QString lineText(const LogEntry &entry);
    static QColor levelColor(const QString &level);
    // The mode header's colour: the main colour in point-of-sale mode, the
    // tertiary one in back-office mode.
    static QColor modeColor(bool posMode);

    // Tests answer the emptying questions themselves.
    void setQuestionHandler(QuestionHandler handler) { m_ask = std::move(handler); }

    QTextEdit *view() const { return m_view; }
    QPushButton *clearButton() const { return m_clear; }
    QToolButton *clearCacheButton(Cache cache) const { return m_cacheButtons[size_t(cache)]; }
    QString cacheSizeText(Cache cache) const;
    // The value shown beside a label, or a null text when there is none.
    QString valueOf(const QString &label) const;
    QString modeTitle() const;
    // The snack bar's text while it shows, else empty.
    QString snackText() const;

    // Shows the log and the values as they are now.
    void reload();
    // Asks, empties the cache, then sizes it again.
    QCoro::Task<> clearCache(Cache cache);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuildValues();
    void reloadLog();
    void requestSize(Cache cache);
    void showSnack(const QString &text);
    ConsoleCacheOps ops(Cache cache) const;

    PageFrame *m_frame;
    QWidget *m_card;
    QVBoxLayout *m_cardLayout;
    QWidget *m_values = nullptr;
    QLabel *m_modeTitle = nullptr;
    QLabel *m_logIcon;
    QLabel *m_logTitle;
    QPushButton *m_clear;
    QTextEdit *m_view;
    QLabel *m_snack;
    std::array<QLabel *, 3> m_cacheSizes{};
    std::array<QToolButton *, 3> m_cacheButtons{};
    // Pending size requests carry a number so a late answer never overwrites a newer one.
    std::array<int, 3> m_sizeRequests{};
    std::array<QString, 3> m_sizeTexts;
    int m_snackShown = 0;
    QuestionHandler m_ask = askYesNo;
};
