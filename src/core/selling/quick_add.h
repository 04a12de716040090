#pragma once

#include "api/pos_api.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace kivora {

class AppDb;
class SellingState;

// One entry of a catalogue option list: an id (absent when the server's is not a number) and
// a name.
struct ChoiceEntry {
    std::optional<qint64> id;
    QString name;
    bool operator==(const ChoiceEntry&) const = default;
};

// The catalogue options the product and customer forms choose from; issued by the server.
struct CatalogueOptions {
    QList<ChoiceEntry> categories;
    QList<ChoiceEntry> units;
    QList<ChoiceEntry> customerGroups;

    static CatalogueOptions fromJson(const QJsonObject& data);
    static QCoro::Task<CatalogueOptions> fetch(PosApi& api);

    // The category named like the catalogue tab shown, ignoring letter case.
    std::optional<qint64> categoryForTab(const QString& tab) const;
    // The first unit, the product form's default.
    std::optional<qint64> firstUnit() const;
    QString categoryNameOf(std::optional<qint64> id) const;
};

// What the product form holds when Save is pressed.
struct ProductDraft {
    bool service = false;
    QString name;
    QString price;
    bool newCategoryMode = false;
    QString newCategory;
    std::optional<qint64> categoryId;
    std::optional<qint64> unitId;
    QString printer;
    bool stopped = false;
    bool notForSelling = false;
};

// What the customer form holds when Save is pressed.
struct CustomerDraft {
    QString name, phone, email, address, province, dob, code;
    std::optional<qint64> groupId;
};

// The outcome of a form's Save.
struct SaveResult {
    bool ok = false;
    QString name;  // the name saved (the trimmed name, or what the server answered)
    QString error; // the sentence for the form's error strip
};

// The body of a product's creation, or the message that stops it before anything is sent.
// A category goes by id or by a new name, never both.
std::optional<NewProduct> productFromDraft(const ProductDraft& f, QString* error);
// A failure in one sentence for a form: the message, then the advice when there is one.
QString errorSentence(const std::exception_ptr& error, const QString& serverAddress);
// A lone "." or letters are no price.
std::optional<double> readPrice(const QString& typed);

// The saves of the quick-add forms: the server issues every id and code, the local tables get
// a copy at once so the item can be sold (or the customer chosen) before the next download.
// One save at a time per form: a tap on Save while one runs is ignored (nothing), so a
// repeated tap never creates a second item on the server.
class QuickAdd {
public:
    QuickAdd(PosApi& api, AppDb& db, QString serverAddress)
        : m_api(api), m_db(db), m_address(std::move(serverAddress)) {}

    bool saving() const { return m_saving; }

    QCoro::Task<std::optional<SaveResult>> saveProduct(ProductDraft form, CatalogueOptions options);
    QCoro::Task<std::optional<SaveResult>> saveCustomer(CustomerDraft form);
    // The one-field category forms: `customerGroup` false for a product category.
    QCoro::Task<std::optional<SaveResult>> saveGroup(QString name, bool customerGroup);

    // The local copy of a new product: its row and its one sellable variation "DUMMY", in one
    // transaction (both or neither).
    static QCoro::Task<> storeLocally(AppDb& db, QString productId, QString variationId,
                                      QString name, QString category, double price);

private:
    PosApi& m_api;
    AppDb& m_db;
    QString m_address;
    bool m_saving = false;
};

} // namespace kivora
