#include "quick_add.h"

#include "api/readable_error.h"
#include "db/app_db.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace kivora {

namespace {
QList<MucChon> readList(const QJsonValue& v) {
    QList<MucChon> out;
    for (const QJsonValue& e : v.toArray()) {
        const QJsonObject o = e.toObject();
        MucChon m;
        bool ok = false;
        const qint64 id = o.value("id").toVariant().toString().toLongLong(&ok);
        if (ok)
            m.id = id;
        m.ten = o.value("name").toVariant().toString();
        out.append(m);
    }
    return out;
}

QString idText(const QJsonValue& v) {
    return v.isDouble() ? QString::number(qint64(v.toDouble())) : v.toVariant().toString();
}

// Clears the flag when the save ends, however it ends.
struct SavingFlag {
    bool& flag;
    explicit SavingFlag(bool& f) : flag(f) { flag = true; }
    ~SavingFlag() { flag = false; }
};
} // namespace

TuyChon TuyChon::tuJson(const QJsonObject& data) {
    return {readList(data.value("categories")), readList(data.value("units")),
            readList(data.value("customer_groups"))};
}

QCoro::Task<TuyChon> TuyChon::tai(PosApi& api) {
    co_return tuJson(co_await api.tuyChonDanhMuc());
}

std::optional<qint64> TuyChon::nhomTheoTab(const QString& tab) const {
    for (const MucChon& m : nhomMon)
        if (m.id && m.ten.compare(tab, Qt::CaseInsensitive) == 0)
            return m.id;
    return std::nullopt;
}

std::optional<qint64> TuyChon::donViDau() const {
    return donVi.isEmpty() ? std::nullopt : donVi.first().id;
}

QString TuyChon::tenNhom(std::optional<qint64> id) const {
    if (id)
        for (const MucChon& m : nhomMon)
            if (m.id == id)
                return m.ten;
    return {};
}

std::optional<double> docGia(const QString& typed) {
    static const QRegularExpression number(QStringLiteral("^(\\d+\\.?\\d*|\\.\\d+)$"));
    const QString t = typed.trimmed();
    if (!number.match(t).hasMatch())
        return std::nullopt;
    return t.toDouble();
}

std::optional<NewProduct> monTuForm(const FormMon& f, QString* error) {
    const QString name = f.name.trimmed();
    if (name.isEmpty()) {
        *error = QStringLiteral("Enter a name first.");
        return std::nullopt;
    }
    const auto price = docGia(f.price);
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
    if (!f.service) {
        p.unitId = f.unitId;
        p.printerName = f.printer;
    }
    p.isService = f.service;
    p.isInactive = f.stopped;
    p.notForSelling = f.notForSelling;
    return p;
}

QString cauLoi(const std::exception_ptr& e, const QString& serverAddress) {
    const LoiApi loi = loiDeHieu(e, serverAddress);
    if (loi.advice && !loi.advice->isEmpty())
        return loi.message + QLatin1Char(' ') + *loi.advice;
    return loi.message;
}

QCoro::Task<> ThemNhanh::ghiXuongMay(AppDb& db, QString productId, QString variationId,
                                     QString name, QString category, double price) {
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

QCoro::Task<std::optional<KetQuaLuu>> ThemNhanh::luuMon(FormMon form, TuyChon options) {
    if (m_saving)
        co_return std::nullopt;
    KetQuaLuu r;
    const auto product = monTuForm(form, &r.error);
    if (!product)
        co_return r;
    SavingFlag saving(m_saving);
    try {
        const QJsonObject answer = co_await m_api.taoMon(*product);
        if (!form.stopped) {
            // A stopped item stays off this till's grid: it is not written here at all.
            QString category = form.newCategoryMode ? form.newCategory.trimmed()
                                                    : options.tenNhom(form.categoryId);
            if (category.trimmed().isEmpty())
                category = QStringLiteral("Other");
            co_await ghiXuongMay(m_db, idText(answer.value("product_id")),
                                 idText(answer.value("variation_id")), product->name, category,
                                 product->price);
        }
        r.ok = true;
        r.name = product->name;
    } catch (...) {
        r.error = cauLoi(std::current_exception(), m_address);
    }
    co_return r;
}

QCoro::Task<std::optional<KetQuaLuu>> ThemNhanh::luuKhach(FormKhach form) {
    if (m_saving)
        co_return std::nullopt;
    KetQuaLuu r;
    const QString name = form.name.trimmed();
    if (name.isEmpty()) {
        r.error = QStringLiteral("Enter a name first.");
        co_return r;
    }
    SavingFlag saving(m_saving);
    try {
        const QJsonObject answer =
            co_await m_api.taoKhach({name, form.phone, form.email, form.address, form.province,
                                     form.dob, form.groupId, form.code});
        const QString phone = form.phone.trimmed();
        co_await m_db.upsertCustomers({Customer{
            idText(answer.value("customer_id")), name,
            phone.isEmpty() ? std::nullopt : std::optional<QString>(phone), std::nullopt}});
        r.ok = true;
        r.name = name;
    } catch (...) {
        r.error = cauLoi(std::current_exception(), m_address);
    }
    co_return r;
}

QCoro::Task<std::optional<KetQuaLuu>> ThemNhanh::luuNhom(QString name, bool customerGroup) {
    if (m_saving)
        co_return std::nullopt;
    KetQuaLuu r;
    const QString t = name.trimmed();
    if (t.isEmpty()) {
        r.error = QStringLiteral("Enter a name first.");
        co_return r;
    }
    SavingFlag saving(m_saving);
    try {
        const QJsonObject answer =
            customerGroup ? co_await m_api.taoNhomKhach(t) : co_await m_api.taoNhomMon(t);
        r.ok = true;
        r.name = answer.value("name").toVariant().toString();
    } catch (...) {
        r.error = cauLoi(std::current_exception(), m_address);
    }
    co_return r;
}

} // namespace kivora
