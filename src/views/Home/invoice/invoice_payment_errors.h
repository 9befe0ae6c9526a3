#pragma once
// The two kinds of failure that the invoice payment service raises, and the
// text form in which a screen shows any failure: a server or configuration
// failure as "Exception: " + message, a refused input as
// "Invalid argument(s): " + message.
#include <QString>
#include <exception>
#include <stdexcept>

namespace invoicepay {

// A server or configuration failure; what() is the message alone.
class InvoicePaymentException : public std::runtime_error
{
public:
    explicit InvoicePaymentException(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

// Input refused before anything is sent; what() is the message alone.
class InvoiceArgumentError : public std::invalid_argument
{
public:
    explicit InvoiceArgumentError(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

// "Invalid argument(s): " + message for an argument error, "Exception: " +
// message for an InvoicePaymentException, else the failure's own text.
QString failureText(const std::exception &failure);

} // namespace invoicepay
