#include "shared/format/failure_text.h"

#include "shared/localization/localization.h"

#include <QRegularExpression>

QString shortFailure(const QString &detail)
{
    struct Known
    {
        const char *pattern;
        const char *textKey;
    };
    // The first that matches wins: the causes a cashier can act on. The
    // patterns read Qt's wording of a failure in either language (Qt's own
    // texts follow the interface's) and our own Spanish one.
    static const Known known[] = {
        {"ssl|tls|handshake|certificate|certificado", "failureSecureConnection"},
        {"enviado, sin respuesta", "failureNoAnswer"},
        {"timed out|time-?out|sin respuesta a tiempo|sin conexión a tiempo|tiempo de espera|"
         "conexión expirada|operación de red ha expirado",
         "failureTimedOut"},
        {"connection refused|rechaz", "failureRefused"},
        {"host .*not found|unknown host|no se encontró el servidor|equipo .*no encontrado|no pudo ser encontrado",
         "failureHostNotFound"},
        {"network (is )?unreachable|network access|sin red|red inalcanzable|red no disponible|acceso a la red",
         "failureNoNetwork"},
        {"remote host closed|connection closed|reset by peer|closed the connection|cerró la conexión|"
         "cerrado la conexión|conexión cerrada|conexión reiniciada",
         "failureConnectionClosed"},
        {"token", "failureSession"},
        {"json|parse|formato", "failureUnreadable"},
    };
    for (const Known &k : known)
        if (detail.contains(
                QRegularExpression(QString::fromUtf8(k.pattern), QRegularExpression::CaseInsensitiveOption)))
            return tx(QString::fromLatin1(k.textKey));
    // Otherwise the text itself without addresses and request lines, kept short.
    static const QRegularExpression address(QStringLiteral("\\b(GET|POST|PUT|DELETE)?\\s*https?://\\S+\\s*:?\\s*"));
    QString text = detail;
    text.replace(address, QString());
    text = text.simplified();
    if (text.isEmpty())
        return tx(QStringLiteral("failureUnknown"));
    constexpr int kLongest = 80;
    if (text.size() > kLongest)
        text = text.left(kLongest - 1).trimmed() + QStringLiteral("…");
    return text;
}
