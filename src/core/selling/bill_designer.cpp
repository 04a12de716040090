#include "bill_designer.h"

#include "db/app_db.h"
#include "print_actions.h"
#include "printing/print_service.h"
#include "prompt_port.h"
#include "selling_state.h"
#include "store_document_save.h"

namespace kivora::bill_designer {

namespace {
constexpr auto kTemplateKey = "mau_hoa_don";
}

QList<MonIn> sampleItems() {
    return {MonIn{3.5, 2, QStringLiteral("Com chien")}, MonIn{0.5, 2, QStringLiteral("Tra da")}};
}

QHash<QString, QString> values(const SellingState& s, const QString& invoiceNo) {
    QHash<QString, QString> out;
    const qint64 table = s.current();
    for (const auto& [k, v] :
         giaTriHoaDon(s.peek(table), table, s.settings, s.session(), s.now(), invoiceNo))
        out.insert(k, v);
    return out;
}

QCoro::Task<> testPrint(SellingState& s, MauHoaDon mau) {
    const auto alive = s.alive();
    const auto printer = co_await billPrinterOrSay(s);
    if (!printer || alive.expired())
        co_return;
    const QByteArray bytes =
        buildTheoMau(dungDongIn(mau, values(s, kTestInvoiceNo), sampleItems()), mau.dongCuoi);
    const auto error = co_await PrintService::send(printer->ip, printer->port, bytes);
    if (alive.expired())
        co_return;
    s.port().snack(error ? QStringLiteral("Printer error: ") + *error
                         : QStringLiteral("Test print done ✓"));
}

QCoro::Task<> save(SellingState& s, CauHinhQuan* cauHinh, MauHoaDon mau) {
    const auto alive = s.alive();
    const QString json = mau.sangJson();
    // In force on this till at once; the push to the other tills may wait for the network.
    const auto failure = co_await luuTaiLieuQuan(s, cauHinh, QLatin1String(kTemplateKey), json);
    if (alive.expired())
        co_return;
    if (failure) {
        s.port().snack(QStringLiteral("Invoice template not saved: ") + *failure);
        co_return;
    }
    s.mauHoaDon = mau;
    s.port().snack(QStringLiteral("Invoice template saved (") + mau.khoGiay + QLatin1Char(')'));
}

} // namespace kivora::bill_designer
