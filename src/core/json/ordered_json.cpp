/*
 * Writes JSON objects whose keys keep insertion order, and reads keys and raw member text from
 * JSON bytes in the order written. OrderedJson stores each member as already serialised bytes, so
 * toJson only joins them. Scanner is a cursor over the text that skips values by counting brackets
 * without parsing them; membersAsWritten and memberKeysInOrder both drive it through members with
 * a callback.
 */
#include "ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace kivora {

QByteArray jsonText(const QJsonValue& value) {
    // QJsonDocument only writes arrays and objects: wrap the value and strip the brackets.
    const QByteArray a = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // For the value 5 the array text is "[5]", and mid(1, size - 2) keeps "5".
    return a.mid(1, a.size() - 2);
}

OrderedJson& OrderedJson::add(const QString& key, const QJsonValue& value) {
    return addRaw(key, jsonText(value));
}

OrderedJson& OrderedJson::addRaw(const QString& key, const QByteArray& json) {
    // An existing key gets its new value in place and keeps its first position; the search is
    // linear over all members.
    for (auto& part : m_parts) {
        if (part.first == key) {
            part.second = json;
            return *this;
        }
    }
    m_parts.append({key, json});
    return *this;
}

QByteArray OrderedJson::toJson() const {
    QByteArray out = "{";
    for (qsizetype i = 0; i < m_parts.size(); ++i) {
        if (i)
            out += ',';
        // Keys go through jsonText so quotes and escapes in them come out as JSON strings.
        out += jsonText(m_parts[i].first);
        out += ':';
        out += m_parts[i].second;
    }
    out += '}';
    return out;
}

} // namespace kivora

namespace kivora {

namespace {
// A minimal scanner over JSON text that only needs to find keys; values are skipped.
struct Scanner {
    const QByteArray& s;
    qsizetype i = 0;
    void ws() {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r'))
            ++i;
    }
    bool string(QByteArray* out) {
        if (i >= s.size() || s[i] != '"')
            return false;
        const qsizetype start = i;
        for (++i; i < s.size(); ++i) {
            // A backslash skips the following byte, so an escaped quote does not end the string;
            // out receives the surrounding quotes too.
            if (s[i] == '\\')
                ++i;
            else if (s[i] == '"') {
                ++i;
                if (out)
                    *out = s.mid(start, i - start);
                return true;
            }
        }
        return false;
    }
    bool skipValue() {
        ws();
        if (i >= s.size())
            return false;
        if (s[i] == '"')
            return string(nullptr);
        if (s[i] == '{' || s[i] == '[') {
            int depth = 0;
            for (; i < s.size(); ++i) {
                if (s[i] == '"') {
                    if (!string(nullptr))
                        return false;
                    // string() leaves i past the closing quote; stepping back one lets the loop's
                    // ++i land there.
                    --i;
                } else if (s[i] == '{' || s[i] == '[') {
                    ++depth;
                } else if (s[i] == '}' || s[i] == ']') {
                    if (--depth == 0) {
                        ++i;
                        return true;
                    }
                }
            }
            return false;
        }
        // A number, true, false or null runs to the next comma or closing bracket, trailing spaces
        // included.
        while (i < s.size() && s[i] != ',' && s[i] != '}' && s[i] != ']')
            ++i;
        return true;
    }
    // Walks the members of the object at the cursor; `visit` returns true to stop.
    template <typename F> bool members(F visit) {
        ws();
        if (i >= s.size() || s[i] != '{')
            return false;
        ++i;
        for (;;) {
            ws();
            if (i < s.size() && s[i] == '}')
                return true;
            QByteArray key;
            if (!string(&key))
                return false;
            ws();
            if (i >= s.size() || s[i] != ':')
                return false;
            ++i;
            ws();
            // The key's raw text, quotes and escapes included, is decoded by parsing it as a
            // one-element JSON array.
            const QString name = QJsonDocument::fromJson("[" + key + "]").array().at(0).toString();
            if (visit(name))
                return true;
            if (!skipValue())
                return false;
            ws();
            if (i < s.size() && s[i] == ',')
                ++i;
        }
    }
};
} // namespace

QList<QPair<QString, QByteArray>> membersAsWritten(const QByteArray& json) {
    Scanner sc{json};
    QList<QPair<QString, QByteArray>> out;
    sc.members([&](const QString& name) {
        const qsizetype start = sc.i;
        // A second scanner measures the value from the current cursor, leaving sc untouched;
        // members then skips the same value itself.
        Scanner value{json, start};
        if (value.skipValue())
            out.append({name, json.mid(start, value.i - start).trimmed()});
        return false;
    });
    return out;
}

QStringList memberKeysInOrder(const QByteArray& json, const QString& member) {
    Scanner sc{json};
    QStringList keys;
    sc.members([&](const QString& name) {
        if (name != member)
            return false;
        // Returning true stops the walk, so only the first member with that name is read.
        Scanner inner{json, sc.i};
        inner.members([&](const QString& key) {
            keys.append(key);
            return false;
        });
        return true;
    });
    return keys;
}

} // namespace kivora
