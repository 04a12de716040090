#include "scripted_http.h"
#include "selling_fixture.h"

#include "api/api_client.h"
#include "api/pos_api.h"
#include "selling/bill_designer.h"
#include "sync/store_documents.h"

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

    // The till prints with a saved template as soon as it is stored here; sharing it with the
    // other tills waits for the network in the background.
    void savedTemplateIsInForceWhileItsPushIsOut() {
        Shop shop;
        ScriptedHttpServer server([](const SeenRequest&) { return Reply::hold(); });
        ApiClient client(
            server.address(), [] { return std::optional<QString>("tok"); }, [] {});
        PosApi api(client);
        StoreDocuments storeDocuments(api, shop.db);
        BillTemplate edited = BillTemplate::defaults();
        edited.paper = QStringLiteral("K58");
        auto saving = bill_designer::save(shop.s, &storeDocuments, edited);
        QTRY_COMPARE(server.heldCount(), 1); // the push is out, unanswered
        const BillTemplate inForce = shop.s.billTemplate;
        const QStringList said = shop.port.snacks;
        server.release(
            0, Reply::json(200, R"({"success":true,"data":{"pos_mau_hoa_don":{"moc":2}}})"));
        await(std::move(saving));
        QTRY_VERIFY(!storeDocuments.pushing());
        QCOMPARE(inForce, edited);
        QCOMPARE(said, QStringList{"Invoice template saved (K58)"});
        QCOMPARE(await(shop.db.getSetting(QStringLiteral("mau_hoa_don.ban"))), QStringLiteral("0"));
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
