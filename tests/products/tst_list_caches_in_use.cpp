// A second copy of the application for the same user: its caches are locked
// by the first. The lists say so instead of blaming the connection. The lock
// is held here by a second store front over the same folder, which the
// system refuses at once as it would another process.
#include "support/test_environment.h"

#include "platform/async.h"
#include "record_store/box/dorvek_impl.h"
#include "shared/localization/localization.h"
#include "shared/toast/toast_message.h"
#include "views/Home/bpartner/bpartner_list_page.h"
#include "views/Home/bpartner/bpartner_repository.h"
#include "views/Home/product/product_list_page.h"
#include "views/Home/product/product_repository.h"

#include <QLabel>
#include <QStandardPaths>
#include <QtTest>
#include <memory>

class TestListCachesInUse : public QObject
{
    Q_OBJECT
    std::unique_ptr<record_store::DorvekImpl> otherCopy;

    static QStringList toastsOver(QWidget *page)
    {
        QStringList out;
        for (ToastWidget *t : ToastHost::forWindow(page->window())->toasts())
            out << t->message();
        return out;
    }
    // The other copy opens the box first and keeps it.
    std::shared_ptr<record_store::Box> holdBox(const char *name)
    {
        if (!otherCopy) {
            otherCopy = std::make_unique<record_store::DorvekImpl>();
            otherCopy->init(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
        }
        return async::waitFor(otherCopy->openBox(QString::fromLatin1(name)));
    }

private slots:
    void cleanupTestCase() { otherCopy.reset(); }

    void theListSaysAnotherCopyHasTheCaches_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("products");
        QTest::addColumn<QString>("shown");
        const QString es = QStringLiteral(
            "Otra copia de la aplicación ya tiene abiertos los datos locales. Ciérrela y vuelva a abrir esta.");
        const QString en = QStringLiteral(
            "Another copy of the application already has the local data open. Close it and open this one again.");
        QTest::newRow("products, Spanish") << "es" << true << es;
        QTest::newRow("customers, English") << "en" << false << en;
    }
    void theListSaysAnotherCopyHasTheCaches()
    {
        QFETCH(QString, language);
        QFETCH(bool, products);
        QFETCH(QString, shown);
        Localization::instance().setLanguage(language);
        const auto held = holdBox(products ? ProductRepository::kBoxName : BPartnerRepository::kBoxName);
        QVERIFY(held);

        std::unique_ptr<QWidget> page;
        QLabel *empty = nullptr;
        if (products) {
            auto *list = new ProductListPage;
            empty = list->emptyLabel();
            page.reset(list);
        } else {
            auto *list = new BPartnerListPage;
            empty = list->emptyLabel();
            page.reset(list);
        }
        page->resize(900, 700);
        page->show();
        QTRY_COMPARE(empty->text(), shown);
        QVERIFY(empty->isVisible());
        // The whole sentence fits the label, wrapped, on a narrow window too.
        page->resize(360, 640);
        QTRY_VERIFY(empty->width() <= 360);
        const QRect needed = QFontMetrics(empty->font())
                                 .boundingRect(QRect(0, 0, empty->contentsRect().width(), 10000),
                                               Qt::TextWordWrap | Qt::AlignCenter, shown);
        QVERIFY(needed.width() <= empty->contentsRect().width());
        QVERIFY(needed.height() <= empty->contentsRect().height());
        QTRY_COMPARE(toastsOver(page.get()), QStringList{shown});
    }
};

QUENFOLD_TEST_MAIN(TestListCachesInUse)
#include "tst_list_caches_in_use.moc"
