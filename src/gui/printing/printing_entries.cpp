/*
 * Maps settings-menu and quick-access keys to the printing screens. isPrintingEntry tests a fixed
 * key list. openPrintingEntry picks the screen: "printer" and "Printer setup" share the settings
 * page, "invoice_template" opens the bill designer, and sharing and peripherals open only when a
 * relay or pole display is supplied, otherwise it returns at once. Each screen is awaited through
 * WindowPrompts, so the call finishes when that screen closes.
 */
#include "printing_entries.h"

#include "bill_designer_page.h"
#include "peripherals_dialog.h"
#include "printer_setting_screen.h"
#include "printer_sharing_dialog.h"
#include "selling/bill_designer.h"
#include "selling/selling_core.h"
#include "shell/sign_in.h"
#include "shell/simple_dialogs.h"
#include "shell/window_prompts.h"

#include <QPointer>

namespace kivora {

bool isPrintingEntry(const QString& key) {
    // Built once on the first call; matching is exact and case-sensitive.
    static const QStringList keys{QStringLiteral("printer"), QStringLiteral("invoice_template"),
                                  QStringLiteral("Printer setup"),
                                  QStringLiteral("Printer sharing"), QStringLiteral("Peripherals")};
    return keys.contains(key);
}

namespace {
QCoro::Task<> printerSetting(PrintingDeps d) {
    SellingState& state = d.core.state;
    printer_setup::PickStore storePicker;
    // Without an API the picker stays an empty PickStore.
    if (d.api) {
        // The context is held as a QPointer, so if the window is gone by the time stores arrive,
        // the picker returns nullopt instead of showing a dialog.
        storePicker = [api = d.api, session = &d.session, context = QPointer<QWidget>(d.context),
                       theme = &d.theme]() -> QCoro::Task<std::optional<QString>> {
            co_return co_await pickStoreForDevice(
                *api, *session,
                [context, theme](QJsonArray stores) -> QCoro::Task<std::optional<QJsonObject>> {
                    if (!context)
                        co_return std::nullopt;
                    co_return co_await pickStore(context, stores, *theme);
                });
        };
    }
    PrinterSettingScreen::Deps deps{d.db,        d.api,           d.core.catalogue.categoryTabs(),
                                    storePicker, d.serverAddress, [&state] { return state.now(); }};
    co_await d.prompts.tracked(
        [&] { return openPrinterSetting(d.context, std::move(deps), d.theme); });
}

QCoro::Task<> billDesigner(PrintingDeps d) {
    QPointer<QWidget> context(d.context);
    SellingState& s = d.core.state;
    const auto values = bill_designer::values(s, bill_designer::kPreviewInvoiceNo);
    // The preview values are computed once before the designer opens. Test prints use the template
    // being edited, not the stored one.
    const auto edited = co_await d.prompts.tracked([&] {
        return showBillDesigner(
            d.context, values, s.billTemplate,
            [&s](BillTemplate m) { return bill_designer::testPrint(s, std::move(m)); }, d.theme);
    });
    // Nothing is saved if the window was destroyed meanwhile or the designer returned no template.
    if (!context || !edited)
        co_return;
    co_await bill_designer::save(s, d.storeDocuments, *edited);
}
} // namespace

QCoro::Task<> openPrintingEntry(QString key, PrintingDeps d) {
    if (key == QLatin1String("printer") || key == QLatin1String("Printer setup")) {
        co_await printerSetting(d);
    } else if (key == QLatin1String("invoice_template")) {
        co_await billDesigner(d);
    } else if (key == QLatin1String("Printer sharing") && d.relay) {
        // load() is started but not awaited, so the dialog is shown while its address and
        // auto-start flag are still being read; redraw() fills them in when load() finishes.
        auto* dialog = new PrinterSharingDialog(*d.relay, d.theme);
        [[maybe_unused]] auto loading = dialog->load();
        co_await d.prompts.ask(dialog, true);
    } else if (key == QLatin1String("Peripherals") && d.pole) {
        // Follows the same pattern as the sharing dialog: loading is started, not awaited, before
        // the prompt shows the dialog.
        auto* dialog = new PeripheralsDialog(*d.pole, d.theme);
        [[maybe_unused]] auto loading = dialog->load();
        co_await d.prompts.ask(dialog, true);
    }
}

} // namespace kivora
