/*
 * Reads the server's catalogue option lists, checks the product form before anything is sent, and
 * runs the three quick-add saves. Each save first validates its input and, when that fails,
 * completes with a SaveResult holding the error and makes no network call. Otherwise it raises the
 * busy flag through SavingFlag, calls the server and, for products and customers, copies the new
 * item into the local database so it can be used at once. Any exception becomes one error sentence
 * in the result. A save started while another is running completes with nothing.
 */
#include "quick_add.h"

#include "api/readable_error.h"
#include "db/app_db.h"
#include "typed_number.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace kivora {

namespace {
// Every array element becomes an entry, even one whose id is unreadable. The id is read through
// its text form, so both the number 7 and the text "7" give 7, while "7a" or a missing id leave
// the id absent but keep the name. A value that is not an array gives an empty list.
QList<ChoiceEntry> readList(const QJsonValue& v) {
    QList<ChoiceEntry> out;
    for (const QJsonValue& e : v.toArray()) {
        const QJsonObject o = e.toObject();
        ChoiceEntry m;
        bool ok = false;
        const qint64 id = o.value("id").toVariant().toString().toLongLong(&ok);
        if (ok)
            m.id = id;
        m.name = o.value("name").toVariant().toString();
        out.append(m);
    }
    return out;
}

// A JSON number is truncated to an integer before printing, so 42.9 gives "42". Any other value
// passes through its text form, so an id sent as a number or as text is stored as the same text.
QString idText(const QJsonValue& v) {
    return v.isDouble() ? QString::number(qint64(v.toDouble())) : v.toVariant().toString();
}

// Clears the flag when the save ends, however it ends.
struct SavingFlag {
    bool& flag;
    // The flag goes up on construction and comes down in the destructor, so it drops on co_return
    // and on a thrown exception alike. Each save creates it only after its own m_saving check, so
    // a refused tap never clears the flag of a save that is still running.
    explicit SavingFlag(bool& f) : flag(f) { flag = true; }
    ~SavingFlag() { flag = false; }
};
} // namespace

// A missing key gives an empty list for that option.
CatalogueOptions CatalogueOptions::fromJson(const QJsonObject& data) {
    return {readList(data.value("categories")), readList(data.value("units")),
            readList(data.value("customer_groups"))};
}

QCoro::Task<CatalogueOptions> CatalogueOptions::fetch(PosApi& api) {
    co_return fromJson(co_await api.catalogueOptions());
}

// Entries without an id are skipped, and the first match wins; the tab "drinks" finds a category
// named "Drinks".
std::optional<qint64> CatalogueOptions::categoryForTab(const QString& tab) const {
    for (const ChoiceEntry& m : categories)
        if (m.id && m.name.compare(tab, Qt::CaseInsensitive) == 0)
            return m.id;
    return std::nullopt;
}

std::optional<qint64> CatalogueOptions::firstUnit() const {
    // Also nothing when the first unit's id could not be read.
    return units.isEmpty() ? std::nullopt : units.first().id;
}

// Empty when the id is absent or not in the list; saveProduct then falls back to "Other".
QString CatalogueOptions::categoryNameOf(std::optional<qint64> id) const {
    if (id)
        for (const ChoiceEntry& m : categories)
            if (m.id == id)
                return m.name;
    return {};
}

std::optional<double> readPrice(const QString& typed) {
    return readTypedNumber(typed);
}

// `error` is written only on failure and must point somewhere. The name is trimmed, and the price
// is read by readPrice. New-category mode sends only the trimmed name and leaves categoryId unset,
// which keeps the "never both" rule.
std::optional<NewProduct> productFromDraft(const ProductDraft& f, QString* error) {
    const QString name = f.name.trimmed();
    if (name.isEmpty()) {
        *error = QStringLiteral("Enter a name first.");
        return std::nullopt;
    }
    const auto price = readPrice(f.price);
    if (!price) {
        *error = QStringLiteral("Enter a price — a number, for example 2.50.");
        return std::nullopt;
    }
    NewProduct p;
    p.name = name;
    p.price = *price;
    if (f.newCategoryMode)
        p.categoryName = f.newCategory.trimmed();
    else
        p.categoryId = f.categoryId;
    // A service carries no unit and no printer; those fields stay unset.
    if (!f.service) {
        p.unitId = f.unitId;
        p.printerName = f.printer;
    }
    p.isService = f.service;
    p.isInactive = f.stopped;
    p.notForSelling = f.notForSelling;
    return p;
}

QString errorSentence(const std::exception_ptr& e, const QString& serverAddress) {
    const ReadableError readable = readableError(e, serverAddress);
    // The advice is added after a space only when it exists and is not empty.
    if (readable.advice && !readable.advice->isEmpty())
        return readable.message + QLatin1Char(' ') + *readable.advice;
    return readable.message;
}

QCoro::Task<> QuickAdd::storeLocally(AppDb& db, QString productId, QString variationId,
                                     QString name, QString category, double price) {
    // The lambda captures by value because the work runs later on the database. INSERT OR REPLACE
    // means storing the same ids again overwrites both rows.
    co_await db.run([=](Connection& c) {
        c.transaction([&] {
            c.prepare("INSERT OR REPLACE INTO products (product_id, name, category_name) "
                      "VALUES (?, ?, ?)")
                ->bind(1, productId)
                .bind(2, name)
                .bind(3, category)
                .exec();
            c.prepare("INSERT OR REPLACE INTO variations (variation_id, product_id, sell_price, "
                      "name) VALUES (?, ?, ?, 'DUMMY')")
                ->bind(1, variationId)
                .bind(2, productId)
                .bind(3, price)
                .exec();
        });
    });
}

QCoro::Task<std::optional<SaveResult>> QuickAdd::saveProduct(ProductDraft form,
                                                             CatalogueOptions options) {
    if (m_saving)
        co_return std::nullopt;
    SaveResult r;
    const auto product = productFromDraft(form, &r.error);
    // An invalid draft returns before the flag is raised, so it never blocks a later save.
    if (!product)
        co_return r;
    SavingFlag saving(m_saving);
    try {
        const QJsonObject answer = co_await m_api.createProduct(*product);
        if (!form.stopped) {
            // A stopped item stays off this till's grid: it is not written here at all.
            QString category = form.newCategoryMode ? form.newCategory.trimmed()
                                                    : options.categoryNameOf(form.categoryId);
            // A blank result falls back to "Other": for example "  " typed in new-category mode,
            // or a category id that is not among the options.
            if (category.trimmed().isEmpty())
                category = QStringLiteral("Other");
            co_await storeLocally(m_db, idText(answer.value("product_id")),
                                  idText(answer.value("variation_id")), product->name, category,
                                  product->price);
        }
        // Set only after both the server call and the local copy succeed. If the local write
        // throws, the result carries an error even though the server call returned.
        r.ok = true;
        r.name = product->name;
    } catch (...) {
        r.error = errorSentence(std::current_exception(), m_address);
    }
    co_return r;
}

QCoro::Task<std::optional<SaveResult>> QuickAdd::saveCustomer(CustomerDraft form) {
    if (m_saving)
        co_return std::nullopt;
    SaveResult r;
    const QString name = form.name.trimmed();
    if (name.isEmpty()) {
        r.error = QStringLiteral("Enter a name first.");
        co_return r;
    }
    SavingFlag saving(m_saving);
    try {
        // The server gets the phone as typed; the local copy gets it trimmed, or absent when
        // blank.
        const QJsonObject answer =
            co_await m_api.createCustomer({name, form.phone, form.email, form.address,
                                           form.province, form.dob, form.groupId, form.code});
        const QString phone = form.phone.trimmed();
        co_await m_db.upsertCustomers({Customer{
            idText(answer.value("customer_id")), name,
            phone.isEmpty() ? std::nullopt : std::optional<QString>(phone), std::nullopt}});
        r.ok = true;
        r.name = name;
    } catch (...) {
        r.error = errorSentence(std::current_exception(), m_address);
    }
    co_return r;
}

QCoro::Task<std::optional<SaveResult>> QuickAdd::saveGroup(QString name, bool customerGroup) {
    if (m_saving)
        co_return std::nullopt;
    SaveResult r;
    const QString t = name.trimmed();
    if (t.isEmpty()) {
        r.error = QStringLiteral("Enter a name first.");
        co_return r;
    }
    SavingFlag saving(m_saving);
    try {
        // `customerGroup` selects the endpoint; both take the trimmed name.
        const QJsonObject answer = customerGroup ? co_await m_api.createCustomerGroup(t)
                                                 : co_await m_api.createCategory(t);
        r.ok = true;
        // The name reported is the one the server answered, not the text typed.
        r.name = answer.value("name").toVariant().toString();
    } catch (...) {
        r.error = errorSentence(std::current_exception(), m_address);
    }
    co_return r;
}

} // namespace kivora
