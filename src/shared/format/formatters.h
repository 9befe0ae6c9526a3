#pragma once
// Money and date texts shared by every screen, and the filter of amount
// fields.
#include <QRegularExpression>
#include <QString>
#include <QValidator>
#include <optional>

// "#,##0.00" with English separators; nothing counts as 0. Rounded by the
// money rule of money_text.h (2.675 gives "2.68", 1.005 "1.01").
QString formatAmount(std::optional<double> value);
inline QString formatAmount(double value) { return formatAmount(std::optional<double>(value)); }
inline QString formatAmount(qint64 value) { return formatAmount(std::optional<double>(static_cast<double>(value))); }
inline QString formatAmount(int value) { return formatAmount(std::optional<double>(value)); }

// A server time stamp in local time as "dd/MM/yyyy hh:mm AM"; "---" for an
// empty text; the text itself when it does not parse.
QString formatIdempiereDateUI(const QString &text);
// The same, for local time stamps the program keeps itself.
QString formatDateUI(const QString &text);

// One state of a text field: its text and cursor/selection.
struct TextEditValue
{
    QString text;
    int selectionStart = 0;
    int selectionEnd = 0;
    bool operator==(const TextEditValue &) const = default;
};

// Keeps an amount field to its pattern: an edit whose result does not match
// leaves the field exactly as it was. As a QValidator on a QLineEdit the
// refused edit keeps text and cursor.
class NumericTextFormatterWithDecimal : public QValidator
{
public:
    static inline const QString amountPattern = QStringLiteral("^\\d*\\.?\\d{0,2}$");

    explicit NumericTextFormatterWithDecimal(const QString &pattern = amountPattern, QObject *parent = nullptr);

    TextEditValue formatEditUpdate(const TextEditValue &oldValue, const TextEditValue &newValue) const;
    State validate(QString &input, int &pos) const override;

private:
    QRegularExpression m_pattern;
};
