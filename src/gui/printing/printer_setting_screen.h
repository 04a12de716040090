#pragma once

#include "printing/printer_config.h"
#include "printing/printer_setup.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QWidget>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableWidget;

namespace kivora {

class PageNotice;
class Theme;
class ReceiptSample;

// The printer settings page: the bill printer with a sample of the bill it prints, and the
// kitchen/bar printers. Edits stay on the page until Save; a pull from the web is stored at
// once and shown again.
class PrinterSettingScreen : public QWidget {
    Q_OBJECT
public:
    struct Deps {
        AppDb& db;
        PosApi* api = nullptr;
        QStringList groups; // the product bar's groups, offered for kitchen printers
        printer_setup::PickStore pickStore;
        QString serverAddress;
        std::function<QDateTime()> now;
    };

    PrinterSettingScreen(Deps deps, const Theme& theme, QWidget* parent = nullptr);

    QCoro::Task<> load();
    QCoro::Task<> save();
    QCoro::Task<> testBill();
    QCoro::Task<> pullFromWeb();
    QCoro::Task<> editPrinter(int row); // -1: a new printer

    const QList<KitchenPrinter>& kitchen() const { return m_kitchen; }
    QJsonObject bill() const { return m_bill; }
    ReceiptSample* sample() const { return m_sample; }

private:
    QWidget* billTab();
    QWidget* kitchenTab();
    void showBill();
    void showKitchen();
    void showSample();
    void say(const QString& text, int ms = 3000);

    Deps m_deps;
    const Theme& m_theme;
    QJsonObject m_bill = PrinterConfig::defaultBill();
    QList<KitchenPrinter> m_kitchen;
    QMap<QString, QString> m_productMap;
    bool m_pulling = false;

    QStackedWidget* m_stack;
    QComboBox* m_paper = nullptr;
    QLineEdit* m_ip = nullptr;
    QLineEdit* m_port = nullptr;
    QRadioButton* m_percent = nullptr;
    QRadioButton* m_amount = nullptr;
    ReceiptSample* m_sample = nullptr;
    QPushButton* m_pull = nullptr;
    QLabel* m_mapStrip = nullptr;
    QTableWidget* m_table = nullptr;
    QLabel* m_empty = nullptr;
    PageNotice* m_notice;
};

// Opens the page over the window of `context` until it is closed.
QCoro::Task<> openPrinterSetting(QWidget* context, PrinterSettingScreen::Deps deps,
                                 const Theme& theme);

} // namespace kivora
