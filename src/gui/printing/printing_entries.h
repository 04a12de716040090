#pragma once

#include <QCoroTask>
#include <QString>

class QWidget;

namespace kivora {

class AppDb;
class StoreDocuments;
class PrinterRelay;
class WindowPrompts;
class PoleDisplay;
class PosApi;
class Theme;
class Session;
class SellingCore;

// What the printer and device screens need from the selling screen that opens them.
struct PrintingDeps {
    QWidget* context;
    const Theme& theme;
    WindowPrompts& prompts;
    SellingCore& core;
    AppDb& db;
    Session& session;
    PosApi* api = nullptr;
    StoreDocuments* storeDocuments = nullptr;
    PrinterRelay* relay = nullptr;
    PoleDisplay* pole = nullptr;
    QString serverAddress;
};

// Whether a settings-menu or quick-access key opens one of these screens: "printer",
// "invoice_template", "Printer setup", "Printer sharing", "Peripherals".
bool isPrintingEntry(const QString& key);
// Opens the screen of `key` and waits until it is closed (a saved template is stored and
// shared on the way out).
QCoro::Task<> openPrintingEntry(QString key, PrintingDeps deps);

} // namespace kivora
