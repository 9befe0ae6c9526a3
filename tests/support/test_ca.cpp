/*
 * Makes a throwaway certificate authority and a server certificate signed by it, and gives both as
 * file paths and loaded Qt objects. A request passes from shared() to in(), which remembers one
 * result per folder; a folder's first request goes to load(), which reuses the files there or
 * calls renew(). Failures travel as std::runtime_error, which load() catches only around the old
 * files.
 */
#include "support/test_ca.h"

#include "support/test_environment.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <memory>
#include <stdexcept>

namespace {

// Runs openssl inside `cwd`, so `args` can name files relative to it. The channels are merged so
// that the thrown text carries openssl's own message.
void run(const QStringList &args, const QString &cwd)
{
    QProcess p;
    p.setWorkingDirectory(cwd);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error(
            ("openssl failed: " + args.join(' ') + "\n" + QString::fromLocal8Bit(p.readAll())).toStdString());
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(("cannot read " + path).toStdString());
    return f.readAll();
}

std::shared_ptr<TestCa> readFiles(const QString &folder)
{
    auto ca = std::make_shared<TestCa>();
    ca->caFile = folder + "/ca.pem";
    ca->serverCertFile = folder + "/server.pem";
    ca->serverKeyFile = folder + "/server.key";
    // Content that doesn't parse throws nothing: Qt gives a null certificate or key, or an empty
    // list, which load() checks for.
    ca->serverCertificate = QSslCertificate(readFile(ca->serverCertFile), QSsl::Pem);
    ca->serverKey = QSslKey(readFile(ca->serverKeyFile), QSsl::Ec, QSsl::Pem);
    ca->caCertificates = QSslCertificate::fromData(readFile(ca->caFile), QSsl::Pem);
    return ca;
}

} // namespace

std::shared_ptr<TestCa> TestCa::renew(const QString &folder)
{
    QDir().mkpath(folder);
    const QString ext = folder + "/server.ext";
    {
        // The inner block closes the file, so the text is on disk before openssl reads it.
        QFile f(ext);
        f.open(QIODevice::WriteOnly);
        f.write("basicConstraints=CA:FALSE\n"
                "keyUsage=digitalSignature,keyEncipherment\n"
                "extendedKeyUsage=serverAuth\n"
                "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
    }
    run({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", "ca.key",
         "-out", "ca.pem", "-days", "30", "-subj", "/CN=quenfold test CA", "-addext",
         "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
        folder);
    run({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", "server.key", "-out",
         "server.csr", "-subj", "/CN=127.0.0.1"},
        folder);
    // Signing comes last because it needs the CA pair and the request made above.
    run({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
         "server.pem", "-days", "30", "-extfile", "server.ext"},
        folder);
    return readFiles(folder);
}

std::shared_ptr<TestCa> TestCa::load(const QString &folder)
{
    try {
        std::shared_ptr<TestCa> kept = readFiles(folder);
        // Kept while the certificate serves another hour and names the CA beside it.
        const QDateTime soon = QDateTime::currentDateTimeUtc().addSecs(3600);
        // Null and empty come first, as first() needs a filled list. A certificate with 50 minutes
        // left isn't kept, because it ends before now plus 3600 seconds.
        if (!kept->serverCertificate.isNull() && !kept->serverKey.isNull() && !kept->caCertificates.isEmpty()
            && kept->serverCertificate.expiryDate() > soon && kept->caCertificates.first().expiryDate() > soon
            && kept->serverCertificate.issuerDisplayName() == kept->caCertificates.first().subjectDisplayName())
            return kept;
    } catch (const std::runtime_error &) {
        // Missing or unreadable: made anew below.
    }
    return renew(folder);
}

const TestCa &TestCa::in(const QString &folder)
{
    // The map holds shared pointers, so references already given out stay valid as it grows.
    static QMap<QString, std::shared_ptr<TestCa>> made;
    if (auto it = made.find(folder); it != made.end())
        return **it;
    std::shared_ptr<TestCa> ca = load(folder);
    made.insert(folder, ca);
    return *ca;
}

const TestCa &TestCa::shared()
{
    // The root is empty unless isolateProcess() has run; the process id then keeps parallel
    // processes apart.
    QString base = testenv::root();
    if (base.isEmpty())
        base = QDir::tempPath() + "/quenfold-ca-" + QString::number(QCoreApplication::applicationPid());
    return in(base + "/ca");
}
