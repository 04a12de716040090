/*
 * Drives InvoiceLookup against a scripted HTTP server that can hold a request until the test
 * releases it, so answers can be made to arrive in any order. Searches go through ApiClient and
 * PosApi with a fixed token. The first two tests check that only the most recent search's answer
 * fills the invoices and clears loading, whatever the older request returns and whenever it
 * arrives. The last test checks that reprintFields sums line quantities into a plain decimal text.
 */
#include "scripted_http.h"
#include "selling_fixture.h"

#include "api/api_client.h"
#include "api/pos_api.h"
#include "selling/invoice_lookup.h"

using namespace kivora;
using namespace kivora::test;

namespace {
// Server body for a successful search that returns one paid invoice carrying the given invoice
// number.
QByteArray found(const char* invoiceNo) {
    return QByteArray(R"({"success":true,"data":{"invoices":[{"id":1,"invoice_no":")") + invoiceNo +
           R"(","status":"paid"}]}})";
}
} // namespace

// The invoice search against a server that answers in the order the test chooses.
class TestInvoiceLookup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void onlyTheLatestSearchIsShown_data() {
        QTest::addColumn<bool>("staleFails");
        QTest::newRow("the older answer arrives last") << false;
        QTest::newRow("the older search fails last") << true;
    }
    void onlyTheLatestSearchIsShown() {
        QFETCH(bool, staleFails);
        Shop shop;
        ScriptedHttpServer server([](const SeenRequest& r) {
            // The first search is held; the second is answered at once.
            if (r.target.contains("q=first"))
                return Reply::hold();
            return Reply::json(200, found("HD-SECOND"));
        });
        // The client gets the scripted server's address, a token provider that always returns
        // "tok", and an empty third callback.
        ApiClient client{server.address(), [] { return std::optional<QString>("tok"); }, [] {}};
        PosApi api{client};
        shop.s.api = &api;
        InvoiceLookup lookup(shop.s);

        lookup.search = "first";
        // The first search is kept as a pending result and not awaited, so its request stays held
        // on the server.
        auto first = lookup.runSearch();
        // Waiting until the server really holds the first request makes sure the second search is
        // sent after it.
        QTRY_COMPARE_WITH_TIMEOUT(server.heldCount(), 1, 30000);
        lookup.search = "second";
        await(lookup.runSearch());
        QCOMPARE(lookup.invoices.size(), 1);
        QCOMPARE(lookup.invoices[0].toObject().value("invoice_no").toString(), "HD-SECOND");
        QVERIFY(!lookup.loading);

        // The held first request is released only now, so its answer, a success or a 500, arrives
        // after the fresh one; neither may replace the invoices or set the error flag.
        server.release(0,
                       staleFails ? Reply::text(500, "down") : Reply::json(200, found("HD-FIRST")));
        await(std::move(first));
        QCOMPARE(lookup.invoices[0].toObject().value("invoice_no").toString(), "HD-SECOND");
        QVERIFY(!lookup.error);
        QVERIFY(!lookup.loading);
    }

    void aLaterSearchIsStillLoadingUntilItsAnswer() {
        Shop shop;
        // Here the order is reversed: the first search is answered at once and the second is held.
        ScriptedHttpServer server([](const SeenRequest& r) {
            if (r.target.contains("q=second"))
                return Reply::hold();
            return Reply::json(200, found("HD-FIRST"));
        });
        ApiClient client{server.address(), [] { return std::optional<QString>("tok"); }, [] {}};
        PosApi api{client};
        shop.s.api = &api;
        InvoiceLookup lookup(shop.s);
        lookup.search = "first";
        auto first = lookup.runSearch();
        lookup.search = "second";
        auto second = lookup.runSearch();
        // The first answer arrives while the second search is still outstanding.
        await(std::move(first));
        // The first answer is not the one asked for last: still loading, nothing replaced.
        QVERIFY(lookup.loading);
        QVERIFY(lookup.invoices.isEmpty());
        // Only the second request is held, so index 0 below is the second search.
        QTRY_COMPARE_WITH_TIMEOUT(server.heldCount(), 1, 30000);
        server.release(0, Reply::json(200, found("HD-SECOND")));
        await(std::move(second));
        QVERIFY(!lookup.loading);
        QCOMPARE(lookup.invoices[0].toObject().value("invoice_no").toString(), "HD-SECOND");
    }

    void largeQuantitiesPrintAsPlainDecimals_data() {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QString>("totalQty");
        // Each row gives the JSON lines array, and totalQty is the expected sum of their qty
        // fields as text.
        QTest::newRow("whole") << QByteArray(R"([{"qty":1},{"qty":2}])") << "3";
        QTest::newRow("half") << QByteArray(R"([{"qty":1},{"qty":2.5}])") << "3.5";
        // Large sums must print as plain digits rather than in exponent form, and 999999.25 must
        // keep its two decimals.
        QTest::newRow("large whole") << QByteArray(R"([{"qty":999999}])") << "999999";
        QTest::newRow("large fraction") << QByteArray(R"([{"qty":999999.25}])") << "999999.25";
        // With no lines the total quantity must be "0" rather than empty.
        QTest::newRow("no lines") << QByteArray("[]") << "0";
    }
    void largeQuantitiesPrintAsPlainDecimals() {
        QFETCH(QByteArray, lines);
        QFETCH(QString, totalQty);
        const auto f = reprintFields(
            QJsonDocument::fromJson("{\"invoice\":{},\"lines\":" + lines + "}").object());
        QVERIFY(f);
        QCOMPARE(f->values.value("total_qty"), totalQty);
    }
};

QObject* makeInvoiceLookupTest() {
    return new TestInvoiceLookup;
}
#include "tst_invoice_lookup.moc"
