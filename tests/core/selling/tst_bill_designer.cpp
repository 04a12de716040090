#include "selling_fixture.h"

#include "selling/bill_designer.h"

using namespace kivora;
using namespace kivora::test;

// The bill template designer's save step over a real store database.
class TestBillDesigner : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void savedTemplateIsStoredAndPrintedWith() {
        Shop shop;
        BillTemplate edited = BillTemplate::defaults();
        edited.paper = QStringLiteral("K58");
        await(bill_designer::save(shop.s, nullptr, edited));
        QCOMPARE(shop.s.billTemplate, edited);
        const auto stored = await(shop.db.getSetting(QStringLiteral("mau_hoa_don")));
        QCOMPARE(BillTemplate::fromJson(stored.value_or(QString())), edited);
        QCOMPARE(shop.port.snacks.last(), "Invoice template saved (K58)");
    }

    // A failing disk: the till keeps printing with the template it can come back with, and
    // says so (it used to close the designer without a word).
    void templateThatCannotBeStoredIsNotTaken() {
        Shop shop;
        shop.failSettingWrites();
        BillTemplate edited = BillTemplate::defaults();
        edited.paper = QStringLiteral("K58");
        await(bill_designer::save(shop.s, nullptr, edited));
        QCOMPARE(shop.s.billTemplate, BillTemplate::defaults());
        QVERIFY2(shop.port.snacks.last().startsWith("Invoice template not saved: "),
                 qPrintable(shop.port.snacks.last()));
    }
};

QObject* makeBillDesignerTest() {
    return new TestBillDesigner;
}
#include "tst_bill_designer.moc"
