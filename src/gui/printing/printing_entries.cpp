#include "printing_entries.h"

#include "bill_designer_page.h"
#include "peripherals_dialog.h"
#include "printer_setting_screen.h"
#include "printer_sharing_dialog.h"
#include "selling/bill_designer.h"
#include "shell/window_prompts.h"
#include "selling/selling_core.h"
#include "shell/sign_in.h"
#include "shell/simple_dialogs.h"

#include <QPointer>

namespace kivora {

bool isPrintingEntry(const QString& key) {
    static const QStringList keys{QStringLiteral("printer"), QStringLiteral("invoice_template"),
                                  QStringLiteral("Printer setup"),
                                  QStringLiteral("Printer sharing"), QStringLiteral("Peripherals")};
    return keys.contains(key);
}

namespace {
QCoro::Task<> printerSetting(PrintingDeps d) {
    SellingState& state = d.core.state;
    printer_setup::PickStore pickStore;
    if (d.api) {
        pickStore = [api = d.api, session = &d.session, context = QPointer<QWidget>(d.context),
                     mau = &d.mau]() -> QCoro::Task<std::optional<QString>> {
            co_return co_await chonQuanChoMay(
                *api, *session,
                [context, mau](QJsonArray stores) -> QCoro::Task<std::optional<QJsonObject>> {
                    if (!context)
                        co_return std::nullopt;
                    co_return co_await chonQuan(context, stores, *mau);
                });
        };
    }
    PrinterSettingScreen::Deps deps{d.db,      d.api,           d.core.catalogue.categoryTabs(),
                                    pickStore, d.serverAddress, [&state] { return state.now(); }};
    co_await d.prompts.tracked(
        [&] { return openPrinterSetting(d.context, std::move(deps), d.mau); });
}

QCoro::Task<> billDesigner(PrintingDeps d) {
    QPointer<QWidget> context(d.context);
    SellingState& s = d.core.state;
    const auto values = bill_designer::values(s, bill_designer::kPreviewInvoiceNo);
    const auto edited = co_await d.prompts.tracked([&] {
        return hienThietKeHoaDon(
            d.context, values, s.mauHoaDon,
            [&s](MauHoaDon m) { return bill_designer::testPrint(s, std::move(m)); }, d.mau);
    });
    if (!context || !edited)
        co_return;
    co_await bill_designer::save(s, d.cauHinh, *edited);
}
} // namespace

QCoro::Task<> openPrintingEntry(QString key, PrintingDeps d) {
    if (key == QLatin1String("printer") || key == QLatin1String("Printer setup")) {
        co_await printerSetting(d);
    } else if (key == QLatin1String("invoice_template")) {
        co_await billDesigner(d);
    } else if (key == QLatin1String("Printer sharing") && d.relay) {
        auto* dialog = new HopChiaMayIn(*d.relay, d.mau);
        [[maybe_unused]] auto loading = dialog->load();
        co_await d.prompts.ask(dialog, true);
    } else if (key == QLatin1String("Peripherals") && d.pole) {
        auto* dialog = new HopThietBi(*d.pole, d.mau);
        [[maybe_unused]] auto loading = dialog->load();
        co_await d.prompts.ask(dialog, true);
    }
}

} // namespace kivora
